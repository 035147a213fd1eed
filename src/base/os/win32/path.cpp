#include "base/os/win32/path.h"

#include "base/os/win32/ospath.h"
#include "base/rtl/rtlassert.h"

namespace {

struct PathParts {
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t fname[PATH_PART_CHARS];
    char16_t ext[PATH_PART_CHARS];
};

void CheckArgs(const char16_t* dst, const char16_t* src, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(src, "src");
    ASSERTMSG(dstChars, "dstChars");
}

// The parts are copies, so dst may be the source itself.
void Split(const char16_t* src, PathParts* parts) {
    PathSplit(src, parts->drive, parts->dir, parts->fname, parts->ext);
}

void CopyCut(char16_t* dst, const char16_t* src, unsigned dstChars) {
    unsigned n = 0;
    for (; src[n] && n + 1 < dstChars; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

} // namespace

void PathJoin(char16_t* dst, const char16_t* dir, const char16_t* name, unsigned dstChars) {
    CheckArgs(dst, dir, dstChars);
    ASSERTMSG(name, "src");
    char16_t dirCopy[MAX_PATH];
    char16_t nameCopy[MAX_PATH];
    CopyCut(dirCopy, dir, MAX_PATH);
    CopyCut(nameCopy, name, MAX_PATH);
    PathMake(dst, dstChars, nullptr, dirCopy, nameCopy, nullptr);
}

void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars) {
    CheckArgs(dst, src, dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathGetFileName(char16_t* dst, const char16_t* src, unsigned dstChars) {
    CheckArgs(dst, src, dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

void PathStripExt(char16_t* dst, const char16_t* src, unsigned dstChars) {
    CheckArgs(dst, src, dstChars);
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    CheckArgs(dst, src, dstChars);
    ASSERTMSG(dst != ext, "dst != ext");
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars) {
    CheckArgs(dst, src, dstChars);
    ASSERTMSG(dst != ext, "dst != ext");
    PathParts parts;
    Split(src, &parts);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}

void PathGetProgramDir(char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(dstChars, "dstChars");
    char16_t program[MAX_PATH];
    if (!PathGetProgramFile(program, MAX_PATH)) {
        dst[0] = 0;
        return;
    }
    PathGetDir(dst, program, dstChars);
}
