// The account and character blocks: a u16 version, then tagged sections. Blocks come from
// the servers, so every read is checked against the block's end; a section that does not
// fit ends decoding and keeps what was applied before it.
#include "hv/pref/prefint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "base/services/bitio.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefservices.h"

#include <cstring>

namespace {

// Stored keys are below 104, so masks never need more than this.
constexpr unsigned MASK_BYTES_MAX = 32;

// A block stores at most 254 characters of a string: its length byte counts the terminator.
constexpr unsigned BLOCK_STRING_CHARS_MAX = 254;

// Read position in a block. pos must not pass end, because Left would then wrap to a huge size and
// let the later checks succeed; decoders therefore test Left before they advance.
struct Cursor {
    const uint8_t* pos;
    const uint8_t* end;
    size_t Left() const { return size_t(end - pos); }
};

uint32_t CurrentVersion(unsigned location) {
    return location == PREF_LOCATION_ACCT ? PREF_VERSION_ACCT : PREF_VERSION_CHAR;
}

// Bits run from the lowest of each byte: bit 10 is bit 2 of byte 1. The caller keeps bit below
// eight times the mask's length.
bool MaskBit(const uint8_t* mask, unsigned bit) {
    return (mask[bit / 8] >> (bit % 8)) & 1;
}

// Decoding

bool DecodeFlags(unsigned location, Cursor* cursor) {
    if (cursor->Left() < 1)
        return false;
    const unsigned n = *cursor->pos++;
    if (!n)
        return true;
    if (cursor->Left() < 2 * size_t(n))
        return false;
    // The first mask tells which keys the block holds, the second their values. A flag stored as 0
    // thus differs from one the block never had, which keeps its current value.
    const uint8_t* present = cursor->pos;
    const uint8_t* values = present + n;
    cursor->pos += 2 * n;
    for (unsigned key = 0; key < 8 * n; ++key) {
        unsigned pref;
        const PrefFlagInfo* info;
        if (MaskBit(present, key) && PrefFindFlagByKey(key, &pref, &info) &&
            info->location == location)
            PrefSetFlagInner(pref, MaskBit(values, key), false);
    }
    return true;
}

// Reads a count and then index and value pairs, as 16-bit numbers in the wide form and single
// bytes in the narrow one. EncodeKeys writes the wide form only.
bool DecodeKeys(unsigned location, bool wide, Cursor* cursor) {
    const unsigned countBytes = wide ? 2 : 1;
    const unsigned entryBytes = wide ? 4 : 2;
    if (cursor->Left() < countBytes)
        return false;
    const unsigned count = wide ? LoadU16(cursor->pos) : *cursor->pos;
    cursor->pos += countBytes;
    uint32_t keys[KEYS];
    // The block need not list every binding, so the others keep what the table holds now.
    std::memcpy(keys, PrefGetState().keys, sizeof(keys));
    unsigned read = 0;
    // Stops early on a short block or an index outside the table. The account still gets the
    // entries read so far, and the mismatch of read and count then makes the section fail.
    for (; read < count && cursor->Left() >= entryBytes; ++read) {
        const unsigned index = wide ? LoadU16(cursor->pos) : cursor->pos[0];
        const unsigned value = wide ? LoadU16(cursor->pos + 2) : cursor->pos[1];
        if (index >= KEYS)
            break;
        keys[index] = value;
        cursor->pos += entryBytes;
    }
    // Character blocks of old clients carried bindings too; only the account keeps them.
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeysInner(keys, false);
    return read == count;
}

// Strings carry no key: the entries follow the rows of this store one by one, so the order in
// which PrefNextString walks them is part of the block's format.
bool DecodeStrings(unsigned location, Cursor* cursor) {
    const PrefStringInfo* info;
    for (unsigned pref = 0; PrefNextString(location, &pref, &info); ++pref) {
        if (cursor->Left() < 1)
            return false;
        const unsigned length = *cursor->pos++;
        // Zero leaves the string as it is. An empty string arrives as length 1, just its
        // terminator, and does clear the old text.
        if (!length)
            continue;
        if (cursor->Left() < 2 * size_t(length))
            return false;
        // A length byte stays below the string's capacity; the terminator is ours, not the block's.
        char16_t text[PREF_STRING_CHARS];
        static_assert(PREF_STRING_CHARS > 255);
        for (unsigned i = 0; i < length; ++i)
            text[i] = LoadU16(cursor->pos + 2 * i);
        text[length] = 0;
        cursor->pos += 2 * length;
        PrefSetStringInner(pref, text, false);
    }
    return true;
}

// Behind the mask the values are packed as bits, in ascending key order: a 2-bit width code, then
// 4, 8, 16 or 32 bits.
bool DecodeValues(unsigned location, Cursor* cursor) {
    if (cursor->Left() < 1)
        return false;
    const unsigned n = *cursor->pos++;
    if (!n)
        return true;
    if (cursor->Left() < n)
        return false;
    const uint8_t* mask = cursor->pos;
    cursor->pos += n;
    CBitReader reader;
    reader.SetSource(cursor->pos, cursor->Left());
    for (unsigned key = 0; key < 8 * n; ++key) {
        if (!MaskBit(mask, key))
            continue;
        const unsigned widthCode = reader.Read(2);
        const uint32_t storedValue = reader.Read(4u << widthCode);
        if (reader.Eof())
            return false;
        unsigned pref;
        const PrefValueInfo* info;
        // Looked up only after reading, since the bits of an unknown key must be passed over to
        // reach the next value.
        if (PrefFindValueByKey(key, &pref, &info) && info->location == location)
            PrefSetValueFromStoredInner(pref, storedValue, false);
    }
    // Only the reader knows how far the variable widths reached; its count takes the cursor to the
    // next section's tag.
    cursor->pos += reader.BytesConsumed();
    return true;
}

// Undoes EncodePair and must keep to the same three cases. Position 10 and size 100 give 10 and
// 110 with the start bit, 110 and 10 with the end bit, and 10 and 90 with neither. It has no end
// to check against, so the caller must make sure that the two or four bytes are there.
void DecodePair(const uint8_t** pos, bool byteForm, uint32_t flags, uint32_t startBit,
                uint32_t endBit, float* first, float* second) {
    int32_t position;
    int32_t size;
    if (byteForm) {
        position = int8_t((*pos)[0]);
        size = (*pos)[1];
        *pos += 2;
    } else {
        position = LoadI16(*pos);
        size = LoadU16(*pos + 2);
        *pos += 4;
    }
    if (flags & startBit) {
        *first = float(position);
        *second = float(position + size);
    } else if (flags & endBit) {
        *second = float(position);
        *first = float(position + size);
    } else {
        *first = float(position);
        *second = float(size - position);
    }
}

bool DecodeWindowEntry(Cursor* cursor, PrefWindow* record) {
    // The flag byte decides the entry's length, so it is looked at before it is consumed. The
    // whole entry is checked once here, which is what lets DecodePair read without checks.
    if (cursor->Left() < 1 || cursor->Left() < PrefWindowEntryBytes(*cursor->pos))
        return false;
    const uint8_t entryFlags = *cursor->pos++;
    // Window bit 1 is not stored.
    record->flags = (entryFlags & PREF_ENTRY_VISIBLE) | (uint32_t((entryFlags >> 1) & 0xF) << 2);
    DecodePair(&cursor->pos, entryFlags & PREF_ENTRY_BYTE_A, record->flags, 0x04, 0x10,
               &record->place[0], &record->place[2]);
    DecodePair(&cursor->pos, entryFlags & PREF_ENTRY_BYTE_B, record->flags, 0x08, 0x20,
               &record->place[1], &record->place[3]);
    return true;
}

bool DecodeWindows(unsigned location, Cursor* cursor) {
    if (cursor->Left() < 1)
        return false;
    const unsigned n = *cursor->pos++;
    if (!n)
        return true;
    if (cursor->Left() < n)
        return false;
    const uint8_t* mask = cursor->pos;
    cursor->pos += n;
    for (unsigned key = 0; key < 8 * n; ++key) {
        if (!MaskBit(mask, key))
            continue;
        PrefWindow record;
        // Entries have no key or length of their own, so each is decoded even if no row here wants
        // it; otherwise the next one would be read from the wrong place.
        if (!DecodeWindowEntry(cursor, &record))
            return false;
        unsigned pref;
        const PrefWindowInfo* info;
        if (PrefFindWindowByKey(key, &pref, &info) && info->location == location)
            PrefSetWindowInner(pref, record, false);
    }
    return true;
}

// True when the block decoded to its end.
bool DecodeSections(unsigned location, Cursor cursor) {
    while (cursor.Left()) {
        if (cursor.Left() < PREF_SECTION_HEADER_BYTES)
            return false;
        const uint8_t tag = cursor.pos[0];
        // Used only to step over unknown tags. The known sections find their end from their own
        // counts and masks.
        const unsigned length = LoadU16(cursor.pos + 1);
        cursor.pos += PREF_SECTION_HEADER_BYTES;
        bool decoded;
        switch (tag) {
        case PREF_TAG_FLAGS:
            decoded = DecodeFlags(location, &cursor);
            break;
        case PREF_TAG_KEYS_WIDE:
        case PREF_TAG_KEYS_NARROW:
            decoded = DecodeKeys(location, tag == PREF_TAG_KEYS_WIDE, &cursor);
            break;
        case PREF_TAG_STRINGS:
            decoded = DecodeStrings(location, &cursor);
            break;
        case PREF_TAG_VALUES:
            decoded = DecodeValues(location, &cursor);
            break;
        case PREF_TAG_WINDOWS:
            decoded = DecodeWindows(location, &cursor);
            break;
        default:
            // A section of a newer client; one claiming more than the block holds is damage.
            decoded = cursor.Left() >= length;
            if (decoded)
                cursor.pos += length;
            break;
        }
        if (!decoded)
            return false;
    }
    return true;
}

// Windows that later clients changed go back to their defaults for blocks older than that.
void ResetChangedWindows(uint32_t arrivedVersion) {
    static constexpr struct {
        uint32_t version;
        uint8_t windows[2];
        unsigned count;
    } s_changes[] = {{4, {18, 56}, 2}, {5, {7}, 1}, {6, {73}, 1}, {7, {55}, 1}};
    for (const auto& change : s_changes) {
        if (change.version != arrivedVersion)
            continue;
        // Rows with one window leave the second slot at 0, which is a valid window number, so the
        // count has to bound the loop.
        for (unsigned i = 0; i < change.count; ++i) {
            PrefWindow defaults;
            PrefGetDefaultWindow(change.windows[i], &defaults);
            PrefSetWindowInner(change.windows[i], defaults, false);
        }
    }
}

// Encoding

void AppendU8(TArray<uint8_t>* block, uint8_t value) {
    block->Add(value);
}

void AppendU16(TArray<uint8_t>* block, uint16_t value) {
    StoreU16(block->Grow(2), value);
}

// Writes the tag and an empty length, and returns where that length lies. An offset stays right
// when the array grows, which a pointer might not.
unsigned BeginSection(TArray<uint8_t>* block, uint8_t tag) {
    AppendU8(block, tag);
    const unsigned lengthOffset = block->Count();
    AppendU16(block, 0);
    return lengthOffset;
}

void EndSection(TArray<uint8_t>* block, unsigned lengthOffset) {
    const unsigned payload = block->Count() - lengthOffset - 2;
    ASSERT(payload <= 0xFFFF);
    StoreU16(block->Ptr() + lengthOffset, uint16_t(payload));
}

// A key mask in whole 32-bit words covering its highest key.
struct Mask {
    uint8_t bytes[MASK_BYTES_MAX] = {};
    unsigned highest = 0;
    bool any = false;

    void Set(unsigned key) {
        ASSERT(key < 8 * MASK_BYTES_MAX);
        bytes[key / 8] |= uint8_t(1u << (key % 8));
        if (!any || key > highest)
            highest = key;
        any = true;
    }
    // Key 31 fits in 4 bytes and key 40 needs 8. The largest key Set accepts, 255, gives 32, the
    // size of the array, so the result also fits the single byte that holds it in a block.
    unsigned Size() const { return any ? (highest / 32 + 1) * 4 : 0; }
};

void AppendMask(TArray<uint8_t>* block, const Mask& mask, unsigned bytes) {
    block->Append(mask.bytes, bytes);
}

void EncodeFlags(unsigned location, TArray<uint8_t>* block) {
    const PrefState& state = PrefGetState();
    Mask present;
    Mask values;
    const PrefFlagInfo* info;
    for (unsigned pref = 0; PrefNextFlag(location, &pref, &info); ++pref) {
        present.Set(info->storedKey);
        if (state.flags[pref])
            values.Set(info->storedKey);
    }
    const unsigned n = present.Size();
    const unsigned lengthOffset = BeginSection(block, PREF_TAG_FLAGS);
    AppendU8(block, uint8_t(n));
    AppendMask(block, present, n);
    // Written at the length of the present mask, even when its own highest key is lower, because
    // the decoder looks for it exactly n bytes after the first.
    AppendMask(block, values, n);
    EndSection(block, lengthOffset);
}

// Saves only bindings that differ from the defaults, so a table with one changed key has a count
// of 1 and a single 4-byte entry.
void EncodeKeys(TArray<uint8_t>* block) {
    const uint32_t* keys = PrefGetState().keys;
    uint32_t defaults[KEYS];
    PrefGetDefaultKeys(defaults);
    const unsigned lengthOffset = BeginSection(block, PREF_TAG_KEYS_WIDE);
    const unsigned countOffset = block->Count();
    AppendU16(block, 0);
    unsigned count = 0;
    for (unsigned index = 0; index < KEYS; ++index) {
        if (keys[index] == defaults[index])
            continue;
        const uint32_t* keyPtr = &keys[index];
        ASSERTMSG(*keyPtr <= uint16_t(-1), "*keyPtr <= (word)-1");
        AppendU16(block, uint16_t(index));
        AppendU16(block, uint16_t(*keyPtr));
        ++count;
    }
    StoreU16(block->Ptr() + countOffset, uint16_t(count));
    EndSection(block, lengthOffset);
}

void EncodeStrings(unsigned location, TArray<uint8_t>* block) {
    const PrefState& state = PrefGetState();
    const unsigned lengthOffset = BeginSection(block, PREF_TAG_STRINGS);
    const PrefStringInfo* info;
    for (unsigned pref = 0; PrefNextString(location, &pref, &info); ++pref) {
        const char16_t* text = state.strings[pref];
        unsigned chars = StrLen(text);
        // 254 characters and the terminator make 255, the most the length byte can hold. Longer
        // text is cut in the block, while the stored string stays whole.
        if (chars > BLOCK_STRING_CHARS_MAX)
            chars = BLOCK_STRING_CHARS_MAX;
        AppendU8(block, uint8_t(chars + 1));
        for (unsigned i = 0; i < chars; ++i)
            AppendU16(block, text[i]);
        AppendU16(block, 0);
    }
    EndSection(block, lengthOffset);
}

void EncodeValues(unsigned location, TArray<uint8_t>* block) {
    Mask mask;
    const PrefValueInfo* info;
    for (unsigned pref = 0; PrefNextValue(location, &pref, &info); ++pref)
        mask.Set(info->storedKey);
    const unsigned n = mask.Size();
    const unsigned lengthOffset = BeginSection(block, PREF_TAG_VALUES);
    AppendU8(block, uint8_t(n));
    AppendMask(block, mask, n);
    CBitWriter writer;
    writer.SetTarget(block);
    // Walks by key and not by row, because the decoder takes the values in the order of the mask
    // bits.
    for (unsigned key = 0; key < 8 * n; ++key) {
        unsigned pref;
        if (!MaskBit(mask.bytes, key) || !PrefFindValueByKey(key, &pref, &info))
            continue;
        const uint32_t storedValue = PrefGetStoredValue(pref);
        // Picks the narrowest field whose top bit stays clear: 7 takes 4 bits, 8 already takes 8,
        // 1024 takes 16, and anything from 32768 on takes 32.
        const unsigned widthCode = storedValue < 8       ? 0
                                   : storedValue < 128   ? 1
                                   : storedValue < 32768 ? 2
                                                         : 3;
        writer.Write(widthCode, 2);
        writer.Write(storedValue, 4u << widthCode);
    }
    // Writes out the bits still held back. This must come before EndSection, which measures the
    // length from the block's size.
    writer.Flush();
    EndSection(block, lengthOffset);
}

struct Pair {
    int32_t position;
    int32_t size;
    bool byteForm;
};

Pair EncodePair(uint32_t flags, uint32_t startBit, uint32_t endBit, float first, float second) {
    const int32_t a = MathRoundToInt(first);
    const int32_t b = MathRoundToInt(second);
    Pair pair;
    if (flags & startBit) {
        pair.position = a;
        pair.size = b - a;
    } else if (flags & endBit) {
        pair.position = b;
        pair.size = a - b;
    } else {
        pair.position = a;
        pair.size = a + b;
    }
    // Saturate rather than wrap: a wrapped position would put the window somewhere else.
    if (pair.position < INT16_MIN)
        pair.position = INT16_MIN;
    if (pair.position > INT16_MAX)
        pair.position = INT16_MAX;
    // Edges that have crossed give a negative size. With an anchor bit set, the 0 stored for it
    // loads back with both edges at the anchor.
    if (pair.size < 0)
        pair.size = 0;
    if (pair.size > UINT16_MAX)
        pair.size = UINT16_MAX;
    // One number beyond its limit sends the whole pair to the wide form: position 127 takes four
    // bytes in place of two.
    pair.byteForm = pair.size <= 254 && pair.position >= -126 && pair.position <= 126;
    return pair;
}

void AppendPair(TArray<uint8_t>* block, const Pair& pair) {
    if (pair.byteForm) {
        AppendU8(block, uint8_t(int8_t(pair.position)));
        AppendU8(block, uint8_t(pair.size));
    } else {
        AppendU16(block, uint16_t(int16_t(pair.position)));
        AppendU16(block, uint16_t(pair.size));
    }
}

// A window with flags 0x0D at 10, 20, 110, 60 gives positions 10 and 20 with sizes 100 and 40.
// Both pairs fit the byte form, so the entry takes five bytes, its flag byte included.
void EncodeWindowEntry(const PrefWindow& record, TArray<uint8_t>* block) {
    const Pair horizontal = EncodePair(record.flags, 0x04, 0x10, record.place[0], record.place[2]);
    const Pair vertical = EncodePair(record.flags, 0x08, 0x20, record.place[1], record.place[3]);
    // Record bits 2 to 5 move down to entry bits 1 to 4. Record bit 1 has no place in the entry,
    // so it loads back as 0.
    uint8_t entryFlags =
        uint8_t((record.flags & PREF_WINDOW_VISIBLE) | (((record.flags >> 2) & 0xF) << 1));
    if (horizontal.byteForm)
        entryFlags |= PREF_ENTRY_BYTE_A;
    if (vertical.byteForm)
        entryFlags |= PREF_ENTRY_BYTE_B;
    AppendU8(block, entryFlags);
    AppendPair(block, horizontal);
    AppendPair(block, vertical);
}

// Visible windows still holding placement bit 1 are not stored: a load leaves them as they are.
bool IsWindowStored(const PrefWindow& record) {
    // An untouched visible window has flags 3 and is left out, while a hidden one with flags 2 is
    // stored.
    return (record.flags & 3) != 3;
}

void EncodeWindows(unsigned location, TArray<uint8_t>* block) {
    const PrefState& state = PrefGetState();
    Mask mask;
    const PrefWindowInfo* info;
    for (unsigned pref = 0; PrefNextWindow(location, &pref, &info); ++pref) {
        if (IsWindowStored(state.windows[pref]))
            mask.Set(info->storedKey);
    }
    const unsigned n = mask.Size();
    const unsigned lengthOffset = BeginSection(block, PREF_TAG_WINDOWS);
    AppendU8(block, uint8_t(n));
    AppendMask(block, mask, n);
    for (unsigned key = 0; key < 8 * n; ++key) {
        unsigned pref;
        if (MaskBit(mask.bytes, key) && PrefFindWindowByKey(key, &pref, &info))
            EncodeWindowEntry(state.windows[pref], block);
    }
    EndSection(block, lengthOffset);
}

} // namespace

void PrefDataLoad(unsigned location, uint32_t bytes, const void* data) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    ASSERT(data || !bytes);
    // Too short to hold a version, an empty block included: nothing is applied and the store keeps
    // its values.
    if (bytes < 2)
        return;
    const uint32_t current = CurrentVersion(location);
    const uint32_t version = LoadU16(data);
    if (version > current)
        return;
    const uint8_t* block = static_cast<const uint8_t*>(data);
    TArray<uint8_t> upgraded;
    if (version < current) {
        // An upgrade that does not reach the current version leaves the store as it is, so the
        // decoders below see only the current layout.
        if (PrefDataUpgrade(location, bytes, data, &upgraded) != current)
            return;
        const uint8_t* filteredVersionPtr = upgraded.Count() >= 2 ? upgraded.Ptr() : nullptr;
        ASSERTMSG(filteredVersionPtr, "filteredVersionPtr");
        ASSERTMSG(LoadU16(filteredVersionPtr) == current, "*filteredVersionPtr == version");
        block = filteredVersionPtr;
        bytes = upgraded.Count();
    }
    const bool complete = DecodeSections(location, {block + 2, block + bytes});
    // Runs after decoding, since the block's own windows would otherwise replace the defaults. It
    // takes the version that arrived, because an upgraded block already carries the current one.
    if (complete && location == PREF_LOCATION_ACCT)
        ResetChangedWindows(version);
}

void PrefDataBuild(unsigned location, TArray<uint8_t>* block) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    ASSERT(block);
    // Drops what the array held, so the version lands at offset 0, where PrefDataLoad reads it.
    block->SetCount(0);
    AppendU16(block, uint16_t(CurrentVersion(location)));
    EncodeFlags(location, block);
    if (location == PREF_LOCATION_ACCT)
        EncodeKeys(block);
    EncodeStrings(location, block);
    EncodeValues(location, block);
    EncodeWindows(location, block);
}

void PrefDataSend(unsigned location) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    // Built from the live state at the time of sending, so several changes made during one flush
    // delay go out together in one block.
    TArray<uint8_t> block;
    PrefDataBuild(location, &block);
    // A block that cannot go out now goes out with the next change of its store.
    if (location == PREF_LOCATION_ACCT)
        NetCliSetAccountData(block.Count(), block.Ptr());
    else
        PrefCharGet().sendPrefs(block.Count(), block.Ptr());
}
