// Upgrade steps of the server blocks: each turns a block of version v into version v + 1.
// Old blocks come from the servers as older clients left them, so every step checks that
// each section fits and fails on anything it does not know.
#include "hv/pref/prefint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/services/convchain.h"

namespace {

// Account windows whose visible bit version 4 dropped.
constexpr unsigned HIDDEN_FIRST = 44;
constexpr unsigned HIDDEN_LAST = 72;

// Character version 2 flag bits and the stored keys they became.
constexpr uint8_t CHAR2_FLAG_BITS[] = {0x01, 0x02, 0x04};
constexpr uint16_t CHAR2_FLAG_KEYS[] = {0x08, 0x10, 0x20};

struct Input {
    const uint8_t* pos;
    const uint8_t* end;
    size_t Left() const { return size_t(end - pos); }
};

// The sections after the version, or false when the block has no version.
bool Begin(unsigned bytes, const void* data, TArray<uint8_t>* output, Input* input) {
    if (bytes < 2)
        return false;
    const uint8_t* block = static_cast<const uint8_t*>(data);
    StoreU16(output->Grow(2), uint16_t(LoadU16(block) + 1));
    *input = {block + 2, block + bytes};
    return true;
}

void Put(TArray<uint8_t>* output, uint8_t value) {
    output->Add(value);
}

void Put16(TArray<uint8_t>* output, uint16_t value) {
    StoreU16(output->Grow(2), value);
}

void Copy(TArray<uint8_t>* output, Input* input, size_t bytes) {
    output->Append(input->pos, unsigned(bytes));
    input->pos += bytes;
}

// 'k' without a length: byte count, count two-byte entries.
bool CopyNarrowKeys(TArray<uint8_t>* output, Input* input) {
    if (input->Left() < 1 || input->Left() < 1 + 2 * size_t(*input->pos))
        return false;
    Put(output, PREF_TAG_KEYS_NARROW);
    Copy(output, input, 1 + 2 * size_t(*input->pos));
    return true;
}

bool SkipNarrowKeys(Input* input) {
    if (input->Left() < 1 || input->Left() < 1 + 2 * size_t(*input->pos))
        return false;
    input->pos += 1 + 2 * size_t(*input->pos);
    return true;
}

// Account 1 -> 2: one flag word becomes present and value words.
bool Acct1To2(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    while (input.Left()) {
        const uint8_t tag = *input.pos++;
        if (tag == PREF_TAG_FLAGS) {
            if (input.Left() < 2)
                return false;
            const uint16_t a = LoadU16(input.pos);
            input.pos += 2;
            Put(output, PREF_TAG_FLAGS);
            Put16(output, 0x0078);
            // Version 1 kept the flag of key 6 inverted.
            Put16(output, uint16_t((a & 0x38) | (~a & 0x40)));
        } else if (tag == PREF_TAG_KEYS_NARROW) {
            if (!CopyNarrowKeys(output, &input))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Account 2 -> 3: flag words become byte masks with their size in front.
bool Acct2To3(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    while (input.Left()) {
        const uint8_t tag = *input.pos++;
        if (tag == PREF_TAG_FLAGS) {
            if (input.Left() < 4)
                return false;
            Put(output, PREF_TAG_FLAGS);
            Put(output, 2);
            Copy(output, &input, 4);
        } else if (tag == PREF_TAG_KEYS_NARROW) {
            if (!CopyNarrowKeys(output, &input))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Bytes of a version 3 window section after its tag; false when it does not fit.
bool MeasureWindows(const Input& input, size_t* bytes) {
    if (input.Left() < 1)
        return false;
    const unsigned n = *input.pos;
    if (input.Left() < 1 + size_t(n))
        return false;
    const uint8_t* mask = input.pos + 1;
    size_t size = 1 + n;
    for (unsigned key = 0; key < 8 * n; ++key) {
        if (!((mask[key / 8] >> (key % 8)) & 1))
            continue;
        if (input.Left() < size + 1 || input.Left() < size + PrefWindowEntryBytes(input.pos[size]))
            return false;
        size += PrefWindowEntryBytes(input.pos[size]);
    }
    *bytes = size;
    return true;
}

// Account 3 -> 4: every section gains its payload length; some windows start hidden.
bool Acct3To4(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    while (input.Left()) {
        const uint8_t tag = *input.pos++;
        size_t payload;
        switch (tag) {
        case PREF_TAG_FLAGS:
        case PREF_TAG_KEYS_NARROW:
        case PREF_TAG_STRINGS: {
            // A count byte, then two bytes per count: both flag masks, key entries or units.
            if (input.Left() < 1)
                return false;
            payload = 1 + 2 * size_t(*input.pos);
            if (input.Left() < payload)
                return false;
            break;
        }
        case PREF_TAG_WINDOWS:
            if (!MeasureWindows(input, &payload))
                return false;
            break;
        default:
            return false;
        }
        Put(output, tag);
        Put16(output, uint16_t(payload));
        const unsigned start = output->Count();
        Copy(output, &input, payload);
        if (tag != PREF_TAG_WINDOWS)
            continue;
        uint8_t* section = output->Ptr() + start;
        const unsigned n = section[0];
        const uint8_t* mask = section + 1;
        uint8_t* entry = section + 1 + n;
        for (unsigned key = 0; key < 8 * n; ++key) {
            if (!((mask[key / 8] >> (key % 8)) & 1))
                continue;
            unsigned pref;
            const PrefWindowInfo* info;
            if (PrefFindWindowByKey(key, &pref, &info) && pref >= HIDDEN_FIRST &&
                pref <= HIDDEN_LAST)
                *entry &= uint8_t(~PREF_ENTRY_VISIBLE);
            entry += PrefWindowEntryBytes(*entry);
        }
    }
    return true;
}

// Account 4 -> 5 and on: only the version changed.
bool AcctVersionOnly(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    Copy(output, &input, input.Left());
    return true;
}

// Character 2 -> 3: three flag bits and key pairs without tags become sections.
bool Char2To3(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    if (input.Left() < 1)
        return false;
    const uint8_t oldFlags = *input.pos++;
    const size_t pairs = input.Left() / 2;
    if (input.Left() % 2 || pairs > 0xFF)
        return false;
    uint16_t flags = 0;
    for (unsigned i = 0; i < sizeof(CHAR2_FLAG_BITS); ++i) {
        if (oldFlags & CHAR2_FLAG_BITS[i])
            flags |= CHAR2_FLAG_KEYS[i];
    }
    Put(output, PREF_TAG_FLAGS);
    Put16(output, flags);
    if (pairs) {
        Put(output, PREF_TAG_KEYS_NARROW);
        Put(output, uint8_t(pairs));
        Copy(output, &input, 2 * pairs);
    }
    return true;
}

// Character 3 -> 4: the flag word is both the present and the value word.
bool Char3To4(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    while (input.Left()) {
        const uint8_t tag = *input.pos++;
        if (tag == PREF_TAG_FLAGS) {
            if (input.Left() < 2)
                return false;
            const uint16_t flags = LoadU16(input.pos);
            input.pos += 2;
            Put(output, PREF_TAG_FLAGS);
            Put16(output, flags);
            Put16(output, flags);
        } else if (tag == PREF_TAG_KEYS_NARROW) {
            if (!CopyNarrowKeys(output, &input))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Character 4 -> 5: flags become a current section; bindings and windows are dropped.
bool Char4To5(unsigned bytes, const void* data, void* param, TArray<uint8_t>* output) {
    (void)param;
    Input input;
    if (!Begin(bytes, data, output, &input))
        return false;
    while (input.Left()) {
        const uint8_t tag = *input.pos++;
        if (tag == PREF_TAG_FLAGS) {
            if (input.Left() < 4)
                return false;
            Put(output, PREF_TAG_FLAGS);
            Put16(output, 5);
            Put(output, 2);
            Copy(output, &input, 4);
        } else if (tag == PREF_TAG_KEYS_NARROW) {
            if (!SkipNarrowKeys(&input))
                return false;
        } else if (tag == PREF_TAG_WINDOWS) {
            // byte count, then per window: byte key, then a window entry.
            if (input.Left() < 1)
                return false;
            unsigned count = *input.pos++;
            for (; count; --count) {
                if (input.Left() < 2 || input.Left() < 1 + PrefWindowEntryBytes(input.pos[1]))
                    return false;
                input.pos += 1 + PrefWindowEntryBytes(input.pos[1]);
            }
        } else {
            return false;
        }
    }
    return true;
}

// Indexed by the version a step starts from.
constexpr ConvertProc s_acctSteps[PREF_VERSION_ACCT] = {
    nullptr,         Acct1To2,        Acct2To3,        Acct3To4,
    AcctVersionOnly, AcctVersionOnly, AcctVersionOnly, AcctVersionOnly,
};

// Version 1 character blocks are not read.
constexpr ConvertProc s_charSteps[PREF_VERSION_CHAR] = {
    nullptr, nullptr, Char2To3, Char3To4, Char4To5,
};

} // namespace

unsigned PrefDataUpgrade(unsigned location, uint32_t bytes, const void* data,
                         TArray<uint8_t>* upgraded) {
    ASSERTMSG(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
              "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    ASSERT(bytes >= 2);
    const unsigned version = LoadU16(data);
    const bool acct = location == PREF_LOCATION_ACCT;
    const unsigned current = acct ? PREF_VERSION_ACCT : PREF_VERSION_CHAR;
    if (version >= current) {
        upgraded->SetCount(0);
        upgraded->Append(static_cast<const uint8_t*>(data), bytes);
        return version;
    }
    return ConvertChainRun(bytes, data, version, current, acct ? s_acctSteps : s_charSteps, nullptr,
                           upgraded);
}
