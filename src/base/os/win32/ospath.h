// Path parts and the program's own file. The pure functions keep the system's grammar:
// both / and \ separate on input, built paths use \ only, a drive is a letter and a colon
// or a UNC prefix (\\server\share). Host paths (UTF-8, '/') appear only in the Os... calls.
#pragma once

#include <cstdint>

constexpr unsigned MAX_PATH = 260;        // chars of every path buffer, terminator included
constexpr unsigned PATH_PART_CHARS = 256; // chars of each split part, terminator included

// Position after the UNC prefix (server and share), or path itself when it has none.
const char16_t* PathSkipUncPrefix(const char16_t* path);
// Splits path into drive, dir (through the last slash), fname and ext (from the last dot of
// the name, dot included); any output may be null, each holds PATH_PART_CHARS.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname,
               char16_t* ext);
// Builds drive + dir (with a closing \) + fname + ext (with a leading dot); parts may be null
// or empty, / becomes \, the result is cut to dstChars - 1 chars.
void PathMake(char16_t* dst, unsigned dstChars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext);

// Position after the next slash, or the end of the string.
const char16_t* PathSkipComponent(const char16_t* path);
// Position after the last \, / or : (a UNC prefix is skipped first).
const char16_t* PathFindName(const char16_t* path);
// The last dot of the name, or the end of the string.
const char16_t* PathFindExt(const char16_t* path);
// True for the empty path; false when it begins with a slash or its second char is a colon.
bool PathIsRelative(const char16_t* path);

// Full paths and folders. Each fails with an empty dst (logged, except PathGetTempDir).

// The full path: relative paths are taken from the current folder, . and .. are resolved,
// separators become \; false when the result is empty or does not fit. dst may be src.
bool PathFromString(char16_t* dst, const char16_t* src, unsigned dstChars);
// As PathFromString, with relative paths taken from baseDir (which must be a folder).
bool PathFromStringInDir(char16_t* dst, const char16_t* src, unsigned dstChars,
                         const char16_t* baseDir);
// Modules: the program is the only one; module 0 and OsGetInstance() both name it.
uintptr_t OsGetInstance(); // the program's instance, as stored at start-up
// The module's file as the host names it, converted; the chars written, 0 on failure (and
// for any other module).
unsigned OsGetModuleFileName(uintptr_t module, char16_t* dst, unsigned chars);
// Full path of a module's file.
bool PathGetModuleFile(uintptr_t module, char16_t* dst, unsigned dstChars);
// Full path of the running program.
bool PathGetProgramFile(char16_t* dst, unsigned dstChars);
bool PathGetInstanceFile(char16_t* dst, unsigned dstChars); // the module of OsGetInstance
bool PathGetPersonalDir(char16_t* dst, unsigned dstChars);  // documents folder, created if missing
bool OsGetPersonalDir(char16_t* dst, unsigned chars);       // the same; chars >= MAX_PATH
void PathGetTempDir(char16_t* dst, unsigned dstChars);      // ends with \; "C:\temp\" failing that
bool PathGetCurrentDir(char16_t* dst, unsigned dstChars);   // the process's current folder
bool PathSetCurrentToProgramDir();                          // the program's folder becomes current

// Path flags of PathMakeRelative.
constexpr unsigned PATH_IS_FOLDER = 2; // that side names a folder, else its folder is taken
// The relative path from one side to the other (..\c\d.txt, .\x); false when they share no
// component (another drive) or the result does not fit.
bool PathMakeRelative(char16_t* dst, unsigned fromFlags, const char16_t* from, unsigned toFlags,
                      const char16_t* to, unsigned dstChars);

constexpr unsigned OS_HOST_PATH_BYTES = 1024; // a MAX_PATH path in UTF-8, with room to spare

// The host form of a path (UTF-8, a drive letter dropped, \ becomes /); false and an empty
// dst when it does not fit.
bool OsPathToPosix(char* dst, unsigned dstBytes, const char16_t* path);
// A host path in the program's grammar (/ becomes \); false and an empty dst when it does not
// fit.
bool OsPathFromPosix(char16_t* dst, unsigned dstChars, const char* path);
// The host form of a path in the program's own text, for whatever a person reads (messages,
// logs, a folder field), cut to dst.
void OsPathForDisplay(char16_t* dst, unsigned dstChars, const char16_t* path);
