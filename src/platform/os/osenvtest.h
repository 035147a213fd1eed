// Tests' environment: variables set for one scope, the first-seen values put back at its end.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const char* name, const char* value) { Set(name, value); } // null unsets
    EnvScope(const char* name, const std::string& value) { Set(name, value.c_str()); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

    void Set(const char* name, const char* value) { // null unsets
        const char* old = getenv(name);
        m_saved.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> m_saved;
};
