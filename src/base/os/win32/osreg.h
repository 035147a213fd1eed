// The registry as the program uses it: keys opened under the machine or the user root,
// string and 32-bit values. Failures are plain (a null key, an empty string, false) and
// never logged. The store behind it keeps its files in the settings folder; outside
// input read from it (strings) is bounded and always terminated.
//
// The 8-bit registry variants of pre-NT systems have no place here: this host is never one.
#pragma once

#include <cstdint>

struct OsRegKey;

// Roots. The numbers match the installer's scope bits: 1 machine-wide, 2 per-user.
enum OsRegRoot : unsigned { OS_REG_ROOT_NONE = 0, OS_REG_ROOT_MACHINE = 1, OS_REG_ROOT_USER = 2 };

// Access rights, numbered as the system numbers them; any write right asks for writing.
constexpr uint32_t OS_KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t OS_KEY_SET_VALUE = 0x0002;
constexpr uint32_t OS_KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t OS_KEY_READ = 0x20019;
constexpr uint32_t OS_KEY_WRITE = 0x20006;
constexpr uint32_t OS_KEY_ALL_ACCESS = 0xF003F;

// clang-format off

OsRegKey* OsRegOpenKey(OsRegRoot root, const char16_t* keyName, uint32_t access);   // null on failure
OsRegKey* OsRegCreateKey(OsRegRoot root, const char16_t* keyName, uint32_t access); // opens or creates
void      OsRegCloseKey(OsRegKey* key);                               // null is ignored
int       OsRegDeleteKey(OsRegRoot root, const char16_t* keyName);    // system result; 0 for a null root
void      OsRegDeleteValue(OsRegKey* key, const char16_t* value);     // nothing for a null key
// Only a string value counts; dst is empty otherwise, and when the string does not fit.
void      OsRegReadString(OsRegKey* key, const char16_t* value, unsigned chars, char16_t* result);
bool      OsRegReadDword(OsRegKey* key, const char16_t* value, uint32_t* result); // 4-byte only
void      OsRegWriteString(OsRegKey* key, const char16_t* value, const char16_t* string);
void      OsRegWriteDword(OsRegKey* key, const char16_t* value, uint32_t number);
// "Software\<program>" read under the machine root, else under the user root.
void      OsRegReadProgramString(const char16_t* program, const char16_t* value,
                                 char16_t* result, unsigned chars);
inline void OsRegGetProgramString(const char16_t* program, const char16_t* value, char16_t* result,
                                  unsigned chars) { // the sound layer's name
    OsRegReadProgramString(program, value, result, chars);
}

// The store's folder: the settings folder, fixed on first use. Tests may point it elsewhere
// (a host path); OsRegUseSettingsDir goes back to the settings folder.
void      OsRegSetStoreFolder(const char* hostFolder);
void      OsRegUseSettingsDir();
// clang-format on
