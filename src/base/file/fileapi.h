// The one interface through which the program reads and writes files: archive files by
// numeric id and stream, and operating-system files by path. An archive id can travel inside
// an ordinary path string (two wide characters, three with a stream), so every interface
// that takes a file name takes an archive id as well. Files are read and written whole.
// Errors come through an optional out parameter beside a null or false result.
#pragma once

#include <cstdint>

#include "base/rtl/exefileexit.h" // FileMarkAbnormalExit, FileIsAbnormalExit
#include "base/rtl/handle.h"

using HFile = HandleRec*;    // kind "HFile": an open archive stream or file-system file
using HArchive = HandleRec*; // kind "HArchive": an open archive

constexpr uint32_t FILE_HANDLE_KEY = HandleKey("file"); // 0x66696C65, both handle kinds

// Open flags.
constexpr unsigned FILE_OPEN_READ = 1;
constexpr unsigned FILE_OPEN_WRITE = 2;
constexpr unsigned FILE_OPEN_SAFE_EXTEND = 4; // file-system files: grow without losing data
constexpr unsigned FILE_OPEN_SHARED_READ = 8; // shared read-only, without trying read-write

// Error codes.
constexpr unsigned FILE_SUCCESS = 0;
constexpr unsigned FILE_ERROR_BAD_ARGUMENT = 1; // null path, id 0 or no default archive
constexpr unsigned FILE_ERROR_NOT_FOUND = 2;
constexpr unsigned FILE_ERROR_PATH_NOT_FOUND = 3; // also: the path cannot be resolved
constexpr unsigned FILE_ERROR_ACCESS_DENIED = 4;  // also: already exists
constexpr unsigned FILE_ERROR_IN_USE = 5;         // sharing violation, or open as the other kind
constexpr unsigned FILE_ERROR_ARCHIVE = 6;        // the archive could not be opened or created

// Archive ids in path strings.
constexpr uint32_t FILE_ID_MAX = 65280u * 65280u; // 4,261,478,400: the largest id a path holds
constexpr unsigned FILE_ID_PATH_CHARS = 4;        // id, stream and terminator

// Progress of an archive repair scan.
using FileProgressProc = void (*)(uint32_t numerator, uint32_t denominator);

// clang-format off

// Id encoding. Ids run from 1 to FILE_ID_MAX; 0 and larger ids are contract violations.
void FileIdToPath(uint32_t id, char16_t path[FILE_ID_PATH_CHARS]);          // stream-0 form
void FileIdStreamToPath(uint32_t id, unsigned stream, char16_t path[FILE_ID_PATH_CHARS]);
uint32_t ExtractArchiveFileId(const char16_t path[]);                      // 0: ordinary path
bool FilePathToIdStream(const char16_t path[], uint32_t* id, unsigned* stream); // id-shaped?
// clang-format on

// A file name as messages show it: the path, or "%#08x" of an archive id.
constexpr unsigned FILE_NAME_CHARS = 260;
struct FileName {
    char16_t text[FILE_NAME_CHARS];
};
// clang-format off
void FileNameInit(FileName* holder, const char16_t path[]); // null path: empty; cut to fit

// Opening; error may be null.
HArchive FileOpenArchive(const char16_t path[], unsigned flags, unsigned* error,
                         FileProgressProc progress);      // path must not be id-shaped
void FileSetDefaultArchive(HArchive archive);             // default-context threads only
HFile FileOpenId(uint32_t id, unsigned flags, unsigned* error); // stream 0, default archive
HFile FileOpenIdStream(HArchive archive, uint32_t id, unsigned stream, unsigned flags,
                       unsigned* error);                  // null archive: the default
HFile FileOpen(const char16_t path[], unsigned flags, unsigned* error); // id-shaped or a path
bool  FileArchiveIsWritable(HArchive archive);            // null: the default; false without one

// An open HFile.
bool FileIsReady(HFile file);                             // false while its bytes are read in
const uint8_t* FileLock(HFile file, uint32_t* bytes);     // whole content; waits for the read
const char16_t* FileLockText(HFile file, uint32_t* bytes); // UTF-16 from the mark 0xFEFF
void FileUnlock(HFile file, const void* data);            // returns a lock
uint32_t FileGetSize(HFile file);                         // bytes; 0 while no data is stored
void FileWrite(HFile file, const void* data, uint32_t bytes); // replaces the whole content
// As FileWrite, but an archive stream keeps the bytes uncompressed: for data the program
// writes for itself and can make again, where writing fast matters more than the space.
void FileWriteRaw(HFile file, const void* data, uint32_t bytes);
uint64_t FileGetTime(HandleRec* fileOrArchive);           // OS last-write time at open
void* FileGetObject(HandleRec* fileOrArchive);            // its ExeArchive or ExeStandaloneFile
bool FileIsArchiveObject(HandleRec* fileOrArchive);       // FileGetObject gives an ExeArchive
// Flushes what was written to a file-system file and waits for it; false with the error of
// the first write or flush that failed since the file was opened.
bool FileCommit(HFile file, unsigned* error);

// Archive maintenance; a null archive means the default one.
bool FileIdStreamExists(HArchive archive, uint32_t id, unsigned stream);
bool FilePathStreamExists(HArchive archive, const char16_t path[]); // id-shaped path
bool FileGetIdRange(HArchive archive, uint32_t id, uint32_t* lowest, uint32_t* highest);
bool FileDeleteId(HArchive archive, uint32_t id);
void FileSetAutoCommit(HArchive archive, bool on);
bool FileDelete(const char16_t path[], unsigned* error); // an id: the whole id, every stream

// clang-format on
