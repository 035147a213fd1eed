/*
 * Reads the name and the summary out of a raw character record by fixed byte offsets.
 */
#include "hv/ui/char/uichapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"

#include <algorithm>

// The record's name may fill all 20 units with no terminator, so the output needs a 21st for the
// closing zero.
void UiCharRecordGetName(const uint8_t* record, char16_t name[UI_CHAR_NAME_CHARS + 1]) {
    ASSERTMSG(record && name, "record");
    for (unsigned i = 0; i < UI_CHAR_NAME_CHARS; ++i)
        name[i] = char16_t(LoadU16(record + UI_CHAR_RECORD_NAME + 2 * i));
    name[UI_CHAR_NAME_CHARS] = 0;
}

int UiCharRecordGetSummary(const uint8_t* record, UiCharSummary* summary) {
    ASSERTMSG(record && summary, "record");
    UiCharSummaryInit(summary);
    int update = 0;
    // The stored size comes from the server: never past the record's summary field.
    const uint32_t bytes =
        std::min<uint32_t>(LoadU32(record + UI_CHAR_RECORD_SUMMARY_BYTES), UI_CHAR_SUMMARY_BYTES);
    return UiCharSummarySet(summary, bytes, record + UI_CHAR_RECORD_SUMMARY, &update);
}
