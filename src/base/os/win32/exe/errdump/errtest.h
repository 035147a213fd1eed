// For death tests: what the report of a failed assertion prints first.
#pragma once

#include <string>

// The pattern of the "Assertion: " line for the expression text, its regex characters escaped.
inline std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\n";
}
