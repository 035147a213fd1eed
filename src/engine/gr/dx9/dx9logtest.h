// Tests: the log lines written since the queue opened, as 8-bit text.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"

// Each line, with "<severity> " in front when `withSeverity` is set.
inline std::vector<std::string> DxTestDrainLog(LogQueue* queue, bool withSeverity = false) {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        char text[LOG_LINE_CHARS * 3];
        StrToUtf8(text, line, sizeof text);
        lines.push_back(withSeverity ? std::to_string(severity) + " " + text : text);
    }
    return lines;
}
