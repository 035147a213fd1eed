// Test helper: the lines a log queue collected, as 8-bit text (the tests' strings are ASCII).
#pragma once

#include <string>
#include <vector>

#include "base/rtl/log.h"

inline std::vector<std::string> LogTestDrain(LogQueue* queue, int onlySeverity = -1) {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        std::string text;
        for (const char16_t* c = line; *c; ++c)
            text += char(*c);
        if (onlySeverity < 0 || severity == onlySeverity)
            lines.push_back(text);
    }
    return lines;
}
