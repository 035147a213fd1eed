// Who and where: the computer's and the user's names, new GUIDs, opening a file to every
// user and the Media Center shell at exit.
#pragma once

#include <cstdint>

// clang-format off

void OsGetComputerName(unsigned chars, char16_t* dst); // up to 15 chars; empty when unknown
void OsGetUserName(unsigned chars, char16_t* dst);     // up to 256 chars; empty when unknown
bool OsCreateGuid(uint8_t guid[16]);                   // random GUID; zeros and false on failure
void OsGrantEveryoneAccess(const char16_t* path);      // every user may read (never write) it
void OsStartMediaCenterShell();                        // no Media Center on this host: nothing

// Pure step: the computer name a host name gives, into 16 chars; false (empty) when it is
// longer than 15 chars.
bool OsComputerNameFromHost(const char* host, char dst[16]);
// clang-format on
