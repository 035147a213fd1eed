// Outside text inside marked-up text: a name, an e-mail or a server's reason put into a text
// that the tag language reads would add its own links and images. UiMarkupLiteral makes such
// a text plain: every '<' in it is shown as it stands.
#pragma once

#include <string>

// clang-format off
std::u16string UiMarkupLiteral(const char16_t* text); // the text in a quote range of its length
// clang-format on
