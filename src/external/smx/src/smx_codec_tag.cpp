// The tag reader: collects ID3v1 and ID3v2 tags at both ends of the file, moves the file's
// start offset past the leading ones and then declines the file, so the next codec sees
// the audio from offset 0 and the sound keeps the tags.
#include "external/smx/src/smx_codec.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_memory.h"

#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

constexpr uint32_t ID3V1_BYTES = 128;
constexpr uint32_t ID3V2_HEADER = 10;
constexpr uint32_t FRAME_MAX = 1048575; // larger frames are skipped unread

uint32_t Tell(CodecState* state) {
    uint32_t at = 0;
    state->file->tell(&at);
    return at;
}

uint32_t Synchsafe(const unsigned char* bytes) {
    return uint32_t(bytes[0] & 0x7F) << 21 | uint32_t(bytes[1] & 0x7F) << 14 |
           uint32_t(bytes[2] & 0x7F) << 7 | uint32_t(bytes[3] & 0x7F);
}

void AddText(CodecState* state, const char* name, const unsigned char* field, uint32_t bytes) {
    uint32_t length = 0;
    while (length < bytes && field[length])
        ++length;
    if (length)
        state->metadata(state, TAG_ID3V1, name, field, length, TAGDATA_STRING, false);
}

// The 125 bytes behind "TAG"; the file stands just behind the marker.
Result ReadId3v1(CodecState* state) {
    unsigned char block[125];
    if (!CodecReadExact(state, block, sizeof(block)))
        return ResultLockFailed;
    AddText(state, "TITLE", block, 30);
    AddText(state, "ARTIST", block + 30, 30);
    AddText(state, "ALBUM", block + 60, 30);
    AddText(state, "YEAR", block + 90, 4);
    const unsigned char* comment = block + 94;
    AddText(state, "COMMENT", comment, 30);
    char number[8];
    if (!comment[28] && comment[29]) {
        std::snprintf(number, sizeof(number), "%u", comment[29]);
        state->metadata(state, TAG_ID3V1, "TRACK", number, uint32_t(std::strlen(number)),
                        TAGDATA_STRING, false);
    }
    std::snprintf(number, sizeof(number), "%u", block[124]);
    state->metadata(state, TAG_ID3V1, "GENRE", number, uint32_t(std::strlen(number)),
                    TAGDATA_STRING, false);
    return ResultOk;
}

bool Printable(const unsigned char* id, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        if (id[i] && (id[i] < 32 || id[i] > 127))
            return false;
    return true;
}

void AddFrame(CodecState* state, const unsigned char* id, uint32_t idBytes,
              const unsigned char* data, uint32_t size) {
    char name[5] = {};
    std::memcpy(name, id, idBytes);
    if (id[0] != 'T') {
        state->metadata(state, TAG_ID3V2, name, data, size, TAGDATA_BINARY, false);
        return;
    }
    static const uint32_t s_types[] = {TAGDATA_STRING, TAGDATA_STRING_UTF16, TAGDATA_STRING_UTF16BE,
                                       TAGDATA_STRING_UTF8};
    const uint32_t type = data[0] < 4 ? s_types[data[0]] : TAGDATA_BINARY;
    state->metadata(state, TAG_ID3V2, name, data + 1, size - 1, type, false);
}

// A whole ID3v2 tag whose header starts at tagStart; leaves the file behind the tag.
Result ReadId3v2(CodecState* state, uint32_t tagStart) {
    unsigned char header[ID3V2_HEADER];
    if (state->seek(state, tagStart) != ResultOk || !CodecReadExact(state, header, ID3V2_HEADER) ||
        std::memcmp(header, "ID3", 3))
        return ResultLockFailed;
    const uint32_t version = header[3];
    uint32_t size = Synchsafe(header + 6);
    if (header[5] & 0x10)
        size += 10;
    const uint32_t headerBytes = version < 3 ? 6 : 10;
    const uint32_t idBytes = version < 3 ? 3 : 4;
    uint64_t offset = 0;
    while (offset + headerBytes <= size) {
        unsigned char frame[10];
        if (!CodecReadExact(state, frame, headerBytes))
            break;
        const uint32_t frameSize =
            version < 3 ? uint32_t(frame[3]) << 16 | uint32_t(frame[4]) << 8 | frame[5]
                        : uint32_t(frame[4]) << 24 | uint32_t(frame[5]) << 16 |
                              uint32_t(frame[6]) << 8 | frame[7];
        if (Printable(frame, idBytes) && frameSize >= 1 && frameSize <= FRAME_MAX) {
            unsigned char* data = static_cast<unsigned char*>(Pool().Alloc(frameSize));
            if (!data)
                return ResultMemory;
            const bool whole = CodecReadExact(state, data, frameSize);
            if (whole)
                AddFrame(state, frame, idBytes, data, frameSize);
            Pool().Free(data);
            if (!whole)
                break;
        } else {
            state->seek(state,
                        uint32_t(tagStart + ID3V2_HEADER + offset + headerBytes + frameSize));
        }
        offset += uint64_t(frameSize) + headerBytes;
        if (tagStart + ID3V2_HEADER + offset > UINT32_MAX)
            break;
    }
    const uint64_t behind = uint64_t(tagStart) + ID3V2_HEADER + size;
    return state->seek(state, behind > UINT32_MAX ? UINT32_MAX : uint32_t(behind));
}

// Tags at the end: ID3v1 blocks and ID3v2 tags found by their footer, from the last back.
Result ReadTrailingTags(CodecState* state) {
    uint32_t end = state->file->length();
    for (;;) {
        unsigned char marker[ID3V2_HEADER];
        if (end >= ID3V1_BYTES && state->seek(state, end - ID3V1_BYTES) == ResultOk &&
            CodecReadExact(state, marker, 3) && !std::memcmp(marker, "TAG", 3)) {
            const Result result = ReadId3v1(state);
            if (result != ResultOk)
                return result;
            if (end <= ID3V1_BYTES)
                return ResultOk;
            end -= ID3V1_BYTES;
            continue;
        }
        if (end < ID3V2_HEADER || state->seek(state, end - ID3V2_HEADER) != ResultOk ||
            !CodecReadExact(state, marker, ID3V2_HEADER) || std::memcmp(marker, "3DI", 3))
            return ResultOk;
        // Header, body and footer lie before the end point; the search goes on before the tag.
        const uint64_t whole = uint64_t(Synchsafe(marker + 6)) + 2 * ID3V2_HEADER;
        if (whole > end)
            return ResultOk;
        const uint32_t tagStart = uint32_t(end - whole);
        const Result result = ReadId3v2(state, tagStart);
        if (result != ResultOk)
            return result;
        end = tagStart;
    }
}

// Tags at the start, one behind the other; leaves the file behind the last.
Result ReadLeadingTags(CodecState* state) {
    uint32_t at = 0;
    for (;;) {
        unsigned char marker[16];
        if (state->seek(state, at) != ResultOk || !CodecReadExact(state, marker, 3))
            break;
        Result result;
        if (!std::memcmp(marker, "TAG", 3))
            result = ReadId3v1(state);
        else if (!std::memcmp(marker, "ID3", 3))
            result = ReadId3v2(state, at);
        else
            break;
        if (result != ResultOk)
            return result;
        const uint32_t behind = Tell(state);
        if (behind <= at)
            break;
        at = behind;
    }
    return state->seek(state, at);
}

Result TagOpen(CodecState* state, uint32_t mode, const SoundCreateInfo*) {
    state->type = CODEC_TAG;
    if (mode & MODE_IGNORE_TAGS)
        return ResultFormat;
    state->seek(state, 0);
    if (ReadTrailingTags(state) == ResultOk && ReadLeadingTags(state) == ResultOk) {
        const uint32_t behind = Tell(state);
        if (behind)
            state->file->setStartOffset(state->file->getStartOffset() + behind);
    }
    state->seek(state, 0);
    return ResultFormat;
}

Result TagRead(CodecState*, void*, uint32_t, uint32_t* read) {
    if (read)
        *read = 0;
    return ResultOk;
}

Result TagSetPosition(CodecState*, int, uint32_t, uint32_t) {
    return ResultOk;
}

} // namespace

const CodecDescription* CodecTagDescription() {
    static const CodecDescription s_tag = {"SMX Tag Reader Codec",
                                           0x00010100,
                                           0,
                                           UNIT_PCM,
                                           TagOpen,
                                           nullptr,
                                           TagRead,
                                           nullptr,
                                           TagSetPosition,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           CODEC_TAG,
                                           232,
                                           nullptr,
                                           nullptr,
                                           nullptr};
    return &s_tag;
}

} // namespace Smx
