// Inside self-patching: the patch record kept in the settings folder, the command line of
// a started step, and the entry points with the running program's path given, which the
// tests use to play each process of a patch in turn.
//
// The record file "OsPatch.rec", all fields little-endian:
//   u32 magic OS_PATCH_RECORD_MAGIC, u32 version 1, u32 flags (bit 0: a step is pending),
//   u32 image bytes, 32 bytes SHA-256 of the image,
//   path of the written image, path of the program it replaces,
//   u32 count of owned paths, then each path;
//   a path is u32 chars (below MAX_PATH, no terminator) and that many UTF-16 units.
#pragma once

#include <cstdint>

#include "base/crypt/crypt.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"

constexpr uint32_t OS_PATCH_RECORD_MAGIC = 0x4352504F; // "OPRC"
constexpr uint32_t OS_PATCH_RECORD_VERSION = 1;
constexpr unsigned OS_PATCH_OWNED_MAX = 256;            // owned paths a record keeps
constexpr unsigned OS_PATCH_RECORD_MAX_BYTES = 0x40000; // larger record files are damaged

struct OsPatchPath {
    char16_t path[MAX_PATH];
};

struct OsPatchRecord {
    bool pending = false; // an image was written and not yet taken over
    uint32_t size = 0;
    uint8_t digest[CRYPT_SHA256_BYTES] = {};
    char16_t image[MAX_PATH] = {};
    char16_t target[MAX_PATH] = {};
    TArray<OsPatchPath> owned; // files the patcher made and may delete again
};

// clang-format off

// The record
void IOsPatchRecordEncode(const OsPatchRecord& record, TArray<uint8_t>* bytes);
bool IOsPatchRecordDecode(const uint8_t* bytes, unsigned count, OsPatchRecord* record); // false: damaged
void IOsPatchRecordLoad(OsPatchRecord* record);       // empty when missing or damaged
bool IOsPatchRecordSave(const OsPatchRecord& record); // replaces the file in one step
bool IOsPatchRecordPath(char16_t* dst, unsigned chars);
bool IOsPatchOwns(const OsPatchRecord& record, const char16_t* path);
void IOsPatchClaim(OsPatchRecord* record, const char16_t* path);  // once; the oldest drop out
void IOsPatchDisown(OsPatchRecord* record, const char16_t* path);
bool IOsPatchSamePath(const char16_t* a, const char16_t* b);      // this host's paths are case-true

// Command lines. The arguments of a command line: from the first space after its program
// token (a quoted token ends after its closing quote), or its end.
const char16_t* IOsPatchArguments(const char16_t* commandLine);
// "program" + arguments of ownCommandLine + " -image"; false (dst empty) when it does not
// fit or the program path holds a double quote.
bool IOsPatchBuildCommandLine(char16_t* dst, unsigned chars, const char16_t* programPath,
                              const char16_t* ownCommandLine, bool imageFlag);
// Blank-separated arguments, double quotes grouping and dropped, each as UTF-8.
void IOsPatchSplitArguments(const char16_t* text, TArray<TArray<char>>* arguments);

// The steps with the running program's file given.
void IOsPatchRunAs(const void* image, unsigned size, const char16_t* path, bool imageFlag,
                   const char16_t* runningProgram);
bool IOsPatchFinishAs(const char16_t* runningProgram);
bool IOsPatchIsProgramFile(const char16_t* path); // the program's own file, no patch name

int  IOsPatchLastProcess();  // the process the last real launch started, or -1
void IOsPatchReset();        // lets go of the lock and the hook (tests)
// clang-format on
