#include "platform/module/osmodule.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct OsModule {
    std::string fileName;
    std::vector<OsModuleEntry> entries;
};

namespace {

struct Registry {
    std::mutex lock;
    std::vector<OsModule> modules;
};

Registry& Modules() {
    static Registry s_registry;
    return s_registry;
}

bool SameName(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

const char* FilePart(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':')
            name = c + 1;
    }
    return name;
}

} // namespace

void OsModuleRegister(const char* fileName, const OsModuleEntry* entries, unsigned count) {
    OsModuleUnregister(fileName);
    Registry& registry = Modules();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.modules.push_back({fileName, std::vector<OsModuleEntry>(entries, entries + count)});
}

void OsModuleUnregister(const char* fileName) {
    Registry& registry = Modules();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.modules.begin(); it != registry.modules.end(); ++it) {
        if (SameName(it->fileName, fileName)) {
            registry.modules.erase(it);
            return;
        }
    }
}

OsModule* OsModuleLoad(const char* path) {
    if (!path)
        return nullptr;
    const char* name = FilePart(path);
    Registry& registry = Modules();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const OsModule& module : registry.modules) {
        if (SameName(module.fileName, name))
            return new OsModule(module); // a snapshot: unregistering leaves it usable
    }
    return nullptr;
}

void* OsModuleGetProc(OsModule* module, const char* name) {
    for (const OsModuleEntry& entry : module->entries) {
        if (!std::strcmp(entry.name, name))
            return entry.proc;
    }
    return nullptr;
}

void OsModuleFree(OsModule* module) {
    delete module;
}
