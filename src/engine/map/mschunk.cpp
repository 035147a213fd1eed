// Tagged record headers of map layer bodies.
#include "engine/map/mschunk.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"

namespace {

constexpr uint32_t LONG_HEADER_BYTES = 5;

// Reads a stage 0 or 2 header; false when the header or its content passes the end.
bool ReadLongHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* length) {
    const uint8_t* at = *cursor;
    // A cut header sends the cursor to the end, so later reads fail too; tag and length are left
    // unset.
    if (size_t(end - at) < LONG_HEADER_BYTES) {
        *cursor = end;
        return false;
    }
    *tag = at[0];
    *length = LoadU32(at + 1);
    *cursor = at + LONG_HEADER_BYTES;
    // Compared with the bytes left rather than added to the cursor, so a huge length cannot
    // overflow the pointer.
    return *length <= size_t(end - *cursor);
}

} // namespace

bool MsChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                 uint32_t* length) {
    ASSERT(tag < 256);
    uint32_t found = 0;
    if (!MsChunkReadTag(stage, cursor, end, &found, length))
        return false;
    // A wrong tag has been consumed as well, so the caller cannot try another tag from the same
    // cursor.
    return found == tag;
}

bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                    uint32_t* length) {
    if (stage == MAP_STAGE_STRIP) {
        ASSERTMSG(length == nullptr, "bytes == NULL");
        if (*cursor >= end)
            return false;
        *tag = *(*cursor)++;
        return true;
    }
    uint32_t contentLength = 0;
    bool fits = ReadLongHeader(cursor, end, tag, &contentLength);
    // Set even when the content does not fit; it is 0 when the header itself was cut.
    if (length)
        *length = contentLength;
    return fits;
}

bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    // Stripped records carry no length to skip by.
    ASSERT(stage != MAP_STAGE_STRIP);
    uint32_t tag = 0;
    uint32_t length = 0;
    if (!ReadLongHeader(cursor, end, &tag, &length))
        return false;
    *cursor += length;
    return true;
}

void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPos,
                  TArray<uint8_t>* array) {
    ASSERT(tag < 256);
    if (stage == MAP_STAGE_STRIP) {
        array->Add(uint8_t(tag));
        return;
    }
    // An offset, not a pointer, because the array may move while content is added.
    if (lengthPos)
        *lengthPos = array->Count() + 1;
    uint8_t* header = array->Grow(LONG_HEADER_BYTES);
    header[0] = uint8_t(tag);
    StoreU32(header + 1, length);
}

void MsChunkEnd(uint32_t stage, uint32_t lengthPos, TArray<uint8_t>* array) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(lengthPos + 4 <= array->Count());
    // Everything appended since the header counts, nested records included: with lengthPos 1 and 8
    // bytes in the array, the length is 8 - 1 - 4 = 3.
    StoreU32(array->Ptr() + lengthPos, array->Count() - lengthPos - 4);
}
