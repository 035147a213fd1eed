// What the IME tests share: a device window whose procedure feeds the input layer, the
// reset of every stand-in involved, and the records read back with their payloads decoded
// (and freed, as the event layer would).
#pragma once

#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/osinputint.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "platform/os/osime.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"
#include "platform/os/ostsf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imetest {

// The equality operator lets a test compare a whole clause vector with its expected value in one
// check.
struct Clause {
    uint32_t start;
    uint32_t end;
    uint32_t attr;
    bool operator==(const Clause&) const = default;
};

// The count field is the length of the whole list, strings only the number of texts in this block.
// blockBytes is the size of the heap block itself, not a header field.
struct Page {
    uint32_t show, count, style, selection, pageStart, pageSize, strings, bytes;
    std::vector<std::u16string> texts;
    size_t blockBytes;
};

struct Reading {
    uint32_t horizontal, count, cursor, bytes;
    std::u16string text;
};

// The fifth header word has no name here; the tests only compare its value.
struct Snapshot {
    uint32_t start, end, cursor, composing, fifth, clauseCount;
    std::u16string text; // without the terminator
    std::vector<Clause> clauses;
};

// At most one of the three decoded parts is filled, chosen by the record type; the others stay
// zero or empty.
struct Record {
    uint32_t type;
    int32_t x;
    uint32_t value;
    uint32_t flag;
    bool hasPayload;
    Page page;
    Reading reading;
    Snapshot snapshot;
};

inline unsigned s_dispatched = 0; // messages the device window's procedure saw

// Counts before forwarding, so a test can tell a message that was consumed ahead of the window
// from one that reached it.
inline intptr_t DeviceProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    ++s_dispatched;
    return OsInputWindowMsg(window, message, wParam, lParam);
}

// Reads the eight header words, then as many zero-terminated UTF-16 strings as the header
// announces. They lie back to back, so each one has to be walked to find the next.
inline Page DecodePage(const uint8_t* block) {
    Page page;
    page.show = LoadU32(block);
    page.count = LoadU32(block + 4);
    page.style = LoadU32(block + 8);
    page.selection = LoadU32(block + 12);
    page.pageStart = LoadU32(block + 16);
    page.pageSize = LoadU32(block + 20);
    page.strings = LoadU32(block + 24);
    page.bytes = LoadU32(block + 28);
    page.blockBytes = MemSize(block);
    const uint8_t* at = block + IME_CANDIDATE_HEADER_BYTES;
    for (uint32_t i = 0; i < page.strings; ++i) {
        std::u16string text;
        for (; LoadU16(at); at += 2)
            text += char16_t(LoadU16(at));
        // Steps over the terminator: "tA" takes six bytes, and an empty string still takes two.
        at += 2;
        page.texts.push_back(text);
    }
    return page;
}

// Each character has a slot of four bytes, of which the low two are read; the second character is
// thus at header + 4.
inline Reading DecodeReading(const uint8_t* block) {
    Reading reading;
    reading.horizontal = LoadU32(block);
    reading.count = LoadU32(block + 4);
    reading.cursor = LoadU32(block + 8);
    reading.bytes = LoadU32(block + 12);
    for (uint32_t i = 0; i < reading.count; ++i)
        reading.text += char16_t(LoadU16(block + IME_READING_HEADER_BYTES + 4 * i));
    return reading;
}

// The text follows the header and the clauses follow the text, with both lengths given in bytes.
// Five characters and a terminator make 12 bytes, so the clauses then start at header + 12, each
// three words long.
inline Snapshot DecodeSnapshot(const uint8_t* block) {
    Snapshot snapshot;
    snapshot.start = LoadU32(block);
    snapshot.end = LoadU32(block + 4);
    snapshot.cursor = LoadU32(block + 8);
    snapshot.composing = LoadU32(block + 12);
    snapshot.fifth = LoadU32(block + 16);
    snapshot.clauseCount = LoadU32(block + 20);
    uint32_t textBytes = LoadU32(block + 24);
    uint32_t clauseBytes = LoadU32(block + 28);
    const uint8_t* at = block + IME_SNAPSHOT_HEADER_BYTES;
    for (uint32_t i = 0; i < textBytes / 2; ++i)
        snapshot.text += char16_t(LoadU16(at + 2 * i));
    // Drops one terminator if there is one; text stored without it is kept whole.
    if (!snapshot.text.empty() && snapshot.text.back() == 0)
        snapshot.text.pop_back();
    at += textBytes;
    for (uint32_t i = 0; i < clauseBytes / 12; ++i)
        snapshot.clauses.push_back(
            {LoadU32(at + 12 * i), LoadU32(at + 12 * i + 4), LoadU32(at + 12 * i + 8)});
    return snapshot;
}

// Every record waiting, payloads decoded and freed.
inline std::vector<Record> Drain() {
    // Returns copies that own their data, so the results stay valid after the payload blocks are
    // gone.
    std::vector<Record> records;
    OsInputRecord raw;
    while (OsInputGetRecord(&raw)) {
        Record record = {};
        record.type = raw.type;
        record.x = raw.x;
        record.value = raw.value;
        record.flag = raw.flag;
        record.hasPayload = raw.payload != nullptr;
        const uint8_t* block = static_cast<const uint8_t*>(raw.payload);
        if (block &&
            (raw.type == OS_INPUT_IME_CANDIDATE_OPEN || raw.type == OS_INPUT_IME_CANDIDATE_CHANGE))
            record.page = DecodePage(block);
        else if (block && raw.type == OS_INPUT_IME_READING)
            record.reading = DecodeReading(block);
        else if (block && raw.type == OS_INPUT_IME_COMPOSITION)
            record.snapshot = DecodeSnapshot(block);
        // Payloads of the other types are freed here too, without being decoded.
        MemFree(raw.payload);
        records.push_back(record);
    }
    return records;
}

// Only the records of the IME layer (types 4-12), in order.
inline std::vector<Record> DrainIme() {
    // Empties the whole queue: records outside the range are dropped, not left for a later call.
    std::vector<Record> ime;
    for (const Record& record : Drain()) {
        if (record.type >= OS_INPUT_IME_CANDIDATE_CHANGE && record.type <= OS_INPUT_IME_COMPOSITION)
            ime.push_back(record);
    }
    return ime;
}

inline std::vector<uint32_t> Types(const std::vector<Record>& records) {
    std::vector<uint32_t> types;
    for (const Record& record : records)
        types.push_back(record.type);
    return types;
}

// The pointer leads into the caller's vector and is valid only as long as that lives unchanged;
// null means no record of the type. Don't pass a temporary.
inline const Record* Last(const std::vector<Record>& records, uint32_t type) {
    const Record* found = nullptr;
    for (const Record& record : records) {
        if (record.type == type)
            found = &record;
    }
    return found;
}

// The scripts keep their state in globals, so without this one test would see the layout, windows
// or counts of another.
inline void ResetStandIns() {
    OsWinReset();
    OsInputReset();
    OsImeScriptReset();
    OsTsfScriptReset();
    OsKeyResetLayout();
    s_dispatched = 0;
}

// A device window with the keyboard focus; the IME layer is shut down and every stand-in
// reset around each test.
class ImeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStandIns();
        m_window = OsWinCreate(DeviceProc, {100, 50, 740, 530});
        OsWinSetFocus(m_window);
        // Drops whatever creating and focusing the window queued, so a test sees only its own
        // records.
        Drain();
    }
    void TearDown() override {
        // The layer must let go while the scripted libraries and the window still exist; the drain
        // then frees payloads the test left unread.
        ImeShutdown(m_window);
        Drain();
        ResetStandIns();
    }

    // IMM with the given IME as the current layout, the window bound and input enabled.
    void StartImm(const OsImeScriptIme& ime, bool enable = true) {
        // The library, the IME and its layout must be in place before ImeInitialize, which reads
        // them through the scripted system.
        OsImeScriptInstallImm(true);
        OsImeScriptAddIme(ime);
        OsImeScriptSetLayout(ime.layout);
        ImeInitialize();
        ImeSetWindow(m_window);
        if (enable)
            ImeEnable(m_window);
        OsImeScriptActivate(true);
    }

    uint32_t m_window = 0;
};

// IMEs of the tests: layout handle, file, version, exports.
constexpr OsImeScriptIme JAPANESE = {0xE0010411, "IMJP10.IME", 0x000A0000, 0, false};
constexpr OsImeScriptIme KOREAN = {0xE0010412, "IMEKR.IME", 0x00080001, 0, false};
// The handle carries device id 8 (0xE008 & 0x1FFF) and the version is 5.1. Name and version are
// both listed, so this IME is recognised without the reading export.
constexpr OsImeScriptIme TRADITIONAL = {0xE0080404, "MSTCIPHA.IME", 0x00050001, 0, false};
// Device id 14 and version 5.3, recognised by its name and version as well.
constexpr OsImeScriptIme SIMPLIFIED = {0xE00E0804, "MSSCIPYA.IME", 0x00050003, 0, false};
// None of the top three bits is set, so this is not an IMM layout.
constexpr OsImeScriptIme PLAIN_US = {0x04090409, "", 0, 0, false};

} // namespace imetest
