// Path parts and the program's own file. The pure functions keep the system's grammar:
// both / and \ separate on input, built paths use \ only, a drive is a letter and a colon
// or a UNC prefix (\\server\share). Host paths (UTF-8, '/') appear only in the Os... calls.
#pragma once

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

// Full path of the running program; false and an empty dst on failure (logged).
bool PathGetProgramFile(char16_t* dst, unsigned dstChars);

// The host form of a path (UTF-8, a drive letter dropped, \ becomes /); false and an empty
// dst when it does not fit.
bool OsPathToPosix(char* dst, unsigned dstBytes, const char16_t* path);
// A host path in the program's grammar (/ becomes \); false and an empty dst when it does not
// fit.
bool OsPathFromPosix(char16_t* dst, unsigned dstChars, const char* path);
