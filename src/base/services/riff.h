// Chunk container files: a 5-byte header {"ffto", type 1-8} followed by chunks {u32 id,
// u32 size, size bytes}, little-endian, no padding. A container is parsed from memory, read
// and rewritten chunk by chunk and serialised back; what a chunk holds is its reader's
// business. Container bytes usually come from outside: RiffOpen refuses a bad header with
// null and ignores a chunk that runs past the end together with everything after it.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

using HRiff = HandleRec*; // kind "HRiff", access key 0

constexpr uint32_t RIFF_SIGNATURE = 0x6F746666; // the bytes "ffto"
constexpr unsigned RIFF_HEADER_BYTES = 5;       // signature and type
constexpr unsigned RIFF_CHUNK_HEADER_BYTES = 8; // ChunkHdr: id and size
constexpr unsigned RIFF_TYPE_INVALID = 0;
constexpr unsigned RIFF_TYPES = 9; // valid types are 1-8

// Container flags.
constexpr unsigned RIFF_OPEN_BORROW = 1;   // parse in place; the caller's buffer must outlive it
constexpr unsigned RIFF_CREATE_WRITE = 2;  // chunks may be written and rewritten
constexpr unsigned RIFF_CREATE_APPEND = 4; // chunks may only be added

// clang-format off

unsigned RiffGetType(uint32_t bytes, const void* data);    // type 1-8 of a well-formed header, else 0
HRiff RiffOpen(unsigned flags, uint32_t bytes, const void* data); // null for a bad header
HRiff RiffCreate(unsigned type);                           // empty and writable; null unless 1-8

// Chunk data belongs to the container; a locked chunk cannot be rewritten, and a pointer from
// RiffChunkLock dies when its chunk's rewrite begins.
const uint8_t* RiffChunkLock(HRiff riff, uint32_t id, uint32_t* bytes); // null: absent, empty or being written
void RiffChunkUnlock(HRiff riff, uint32_t id);             // returns one read lock
TArray<uint8_t>* RiffChunkBeginWrite(HRiff riff, uint32_t id); // emptied array for the new data
void RiffChunkEndWrite(HRiff riff, uint32_t id);           // the array becomes the chunk's data
void RiffSave(HRiff riff, TArray<uint8_t>* dest);          // appends the serialised container

// Zero-terminated string lists inside chunk data, which may lie at any address: the next
// string at *cursor, which then moves past its terminator; null when no terminator comes
// before end. Wide units are read bytewise and never across end; a wide string at an odd
// address must be read bytewise by its caller too.
const char16_t* StrListNext(const void** cursor, const void* end);
const char* StrListNextA(const void** cursor, const void* end);

// clang-format on
