// Shared pieces of the coded-text tests: a fresh text context per test, coded strings from
// word lists, readable word dumps and the log lines a test produced.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/textint.h"

namespace texttest {

inline std::u16string Words(std::initializer_list<unsigned> words) {
    std::u16string s;
    for (unsigned w : words)
        s += char16_t(w);
    return s;
}

// A coded string up to and including its TERM_FINAL.
inline std::u16string Coded(const char16_t* coded) {
    return std::u16string(coded, StrLen(coded) + 1);
}

inline std::string Hex(const std::u16string& words) {
    std::string out;
    char buf[8];
    for (char16_t w : words) {
        std::snprintf(buf, sizeof(buf), "%04x ", unsigned(w));
        out += buf;
    }
    return out;
}

inline std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(StrToUtf8(out.data(), text.c_str(), unsigned(out.size())));
    return out;
}

// Every test runs in a context of its own, so settings and caches never leak between tests.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
        PropContextSet(m_context);
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Lines logged since the last call.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> lines;
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_log, &severity))
            lines.push_back(Utf8(line));
        return lines;
    }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace texttest
