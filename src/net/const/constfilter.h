// The built-in chat filter: words of a built-in tree, at three strictness levels, have
// their letters replaced by '-' in place; the text keeps its length.
#pragma once

// clang-format off
void ConstChatFilterApply(char16_t* text, unsigned level); // level 1-3; 0 or above 3 changes nothing
// clang-format on
