// The chat module's pieces as they call each other, and the hooks that stand between the
// module and its outside world.
#pragma once

#include <cstdint>
#include <string>

#include "hv/chat/ctapi.h"

// clang-format off
uint32_t ChatNowMs();
uint32_t ChatPrefFlag(unsigned pref);
unsigned ChatFilterLevel();
int32_t  ChatFilterSwitch();
void     ChatPlaySound(uint32_t fileId);
void     ChatBroadcast(uint32_t msg, const void* record);

void     ChatEditClear();                     // history, whisper names and fragments emptied
void     ChatWhisperReceive(const char16_t* sender, const char16_t* text);

// Chat-log files: 0 a free name in path, 1 no folder, 2 every number taken.
unsigned ChatLogMakeFileName(char16_t* path, unsigned chars);
void     ChatLogWrite(const char16_t* text);  // decoded text to the next file, reported
// UTF-16 little-endian, each line feed as CR LF, one zero character at the end.
std::string ChatLogFileBytes(const char16_t* text);
void     ChatFilterResetForTest();            // word lists, stamp and tries forgotten
// clang-format on
