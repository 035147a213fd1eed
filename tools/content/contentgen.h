// The demo content archive: synthetic, well-formed files under the ids the program asks for,
// so that the interface comes up without the original content. It holds the form file with
// the screen, root and pre-game forms, and language 0's string files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CONTENT_FORM_FILE = 96337;

// clang-format off
std::u16string              ContentFormText();                 // the form file as profile text
std::vector<std::u16string> ContentStringTexts(unsigned fileIndex); // the texts of one string file
bool                        ContentWriteArchive(const char16_t* archivePath, std::string* error);
// clang-format on
