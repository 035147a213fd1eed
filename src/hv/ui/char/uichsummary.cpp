// The character summary the login server keeps beside each character: read from its stored
// bytes, compared with the character's current state and written back. The bytes are the
// mission client's versioned character record; which record word holds which field is
// decided here, once, in SummaryFromRecord and RecordFromSummary.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/charrecord.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/char/uichapi.h"

namespace {

// The district of a summary without a location. RecordFromSummary writes the district word
// unmasked, so this value survives being stored and read back.
constexpr uint32_t EMPTY_DISTRICT = 0x6E657762;
constexpr uint32_t MISSION_FLAG_NO_LOCATION = 0x400;
constexpr unsigned MISSION_WORD_FLAGS = CONST_MISSION_WORD_FLAGS;
constexpr unsigned APPEARANCE_SLOT_PROFESSION = 3;

// Record words of the summary's fields.
enum : unsigned {
    W_APPEARANCE = 0,
    W_SECONDARY = 1,
    W_KEY = 2, // 2-5
    W_ITEM_COUNT = 6,
    // Ids, colours and modes are three parallel arrays of five words, 7-11, 12-16 and 17-21, so
    // item 2 uses words 9, 14 and 19. A UI_CHAR_SUMMARY_ITEMS above 5 would make them overlap.
    W_ITEM_ID = 7,
    W_ITEM_COLOR = 12,
    W_ITEM_MODE = 17,
    W_LEVEL = 22,
    W_MISSION = 23,
    W_DISTRICT = 24,
    W_PVP = 25,
    W_CHAPTER = 26,
    W_VISIBILITY = 27,
};

// Puts the summary at no location: mission 0, the empty district and a zero key. The other fields
// keep their values.
void Located(UiCharSummary* summary) {
    summary->mission = 0;
    summary->district = EMPTY_DISTRICT;
    std::memset(summary->districtKey, 0, sizeof(summary->districtKey));
}

void SummaryFromRecord(const CharRecord& r, UiCharSummary* s) {
    s->appearance = r.words[W_APPEARANCE];
    s->secondary = r.words[W_SECONDARY];
    for (unsigned i = 0; i < 4; ++i)
        s->districtKey[i] = r.words[W_KEY + i];
    s->items.clear();
    // The count comes from stored bytes, so it is also held to UI_CHAR_SUMMARY_ITEMS; items beyond
    // that are ignored.
    for (unsigned i = 0; i < r.words[W_ITEM_COUNT] && i < UI_CHAR_SUMMARY_ITEMS; ++i)
        s->items.push_back(
            {r.words[W_ITEM_ID + i], r.words[W_ITEM_COLOR + i], r.words[W_ITEM_MODE + i]});
    s->level = r.words[W_LEVEL];
    s->mission = r.words[W_MISSION];
    s->district = r.words[W_DISTRICT];
    s->pvp = r.words[W_PVP];
    s->chapter = r.words[W_CHAPTER];
    s->visibility = r.words[W_VISIBILITY];
}

// The reverse of SummaryFromRecord, with most fields cut to a fixed number of low bits. A larger
// value wraps instead of saturating: level 20 stays 20, but 33 & 0x1F gives 1. Item words past the
// count stay zero.
CharRecord RecordFromSummary(const UiCharSummary& s) {
    CharRecord r = {};
    r.words[W_APPEARANCE] = s.appearance;
    r.words[W_SECONDARY] = s.secondary & 0xF;
    for (unsigned i = 0; i < 4; ++i)
        r.words[W_KEY + i] = s.districtKey[i];
    const unsigned count = unsigned(std::min<size_t>(s.items.size(), UI_CHAR_SUMMARY_ITEMS));
    r.words[W_ITEM_COUNT] = count;
    for (unsigned i = 0; i < count; ++i) {
        r.words[W_ITEM_ID + i] = s.items[i].componentId & 0xFFFF;
        r.words[W_ITEM_COLOR + i] = s.items[i].color & 0xFFFF;
        r.words[W_ITEM_MODE + i] = s.items[i].colorMode & 0xFF;
    }
    r.words[W_LEVEL] = s.level & 0x1F;
    r.words[W_MISSION] = s.mission & 0xFFFF;
    r.words[W_DISTRICT] = s.district;
    r.words[W_PVP] = s.pvp & 1;
    r.words[W_CHAPTER] = s.chapter & 0xF;
    r.words[W_VISIBILITY] = s.visibility & 1;
    return r;
}

} // namespace

void UiCharSummaryInit(UiCharSummary* summary) {
    ASSERTMSG(summary, "summary");
    *summary = UiCharSummary();
    summary->chapter = 1;
    Located(summary);
}

// Returns 1 when the bytes were understood and 0 when not. update becomes 1 only if the unpacker
// reported that it converted the record.
int UiCharSummarySet(UiCharSummary* summary, uint32_t byteCount, const uint8_t* data, int* update) {
    ASSERTMSG(summary && update, "summary");
    *update = 0;
    // A bare appearance word is a known character with no items and no location: a summary
    // carried forward must not keep the items of the one before.
    if (byteCount == 8) {
        // Takes the appearance from the first four bytes. Level, chapter, secondary and the flags
        // stay as they were.
        summary->appearance = LoadU32(data);
        summary->items.clear();
        Located(summary);
        return 1;
    }
    if (byteCount == 1 && data[0] == 0) {
        summary->appearance = 0;
        summary->items.clear();
        Located(summary);
        return 1;
    }
    CharRecord record = {};
    bool converted = false;
    if (!data || !MissionCliUnpackCharRecord(byteCount, data, &record, &converted)) {
        // Unreadable bytes reset the summary to its initial state, but the items are moved out
        // first and put back, so they outlive the reset.
        std::vector<UiCharSummaryItem> items = std::move(summary->items);
        UiCharSummaryInit(summary);
        summary->items = std::move(items);
        return 0;
    }
    *update = converted ? 1 : 0;
    SummaryFromRecord(record, summary);
    return 1;
}

// Returns 0 and changes nothing when now brings no difference, otherwise copies it and returns 1.
// Without located the place is neither compared nor copied. Visibility takes no part in the
// comparison but is copied along with any other change.
int UiCharSummaryUpdate(UiCharSummary* summary, const UiCharSummary& now, bool located) {
    ASSERTMSG(summary, "summary");
    bool same = summary->pvp == now.pvp && summary->appearance == now.appearance &&
                summary->level == now.level && summary->chapter == now.chapter &&
                summary->secondary == now.secondary && summary->items == now.items;
    if (located)
        same = same &&
               !std::memcmp(summary->districtKey, now.districtKey, sizeof(now.districtKey)) &&
               summary->mission == now.mission && summary->district == now.district;
    if (same)
        return 0;
    if (located) {
        const ConstMissionClientData* data =
            now.mission < MISSIONS ? ConstMissionGetClientData(now.mission) : nullptr;
        // An out-of-range mission has null data, so the range test must come first. A mission
        // flagged as having no location leaves the earlier place standing, while the fields below
        // are still copied.
        if (now.mission >= MISSIONS ||
            !(data->words[MISSION_WORD_FLAGS] & MISSION_FLAG_NO_LOCATION)) {
            std::memcpy(summary->districtKey, now.districtKey, sizeof(now.districtKey));
            summary->mission = now.mission;
            summary->district = now.district;
        }
    }
    summary->appearance = now.appearance;
    summary->level = now.level;
    summary->secondary = now.secondary;
    // A PvP character in chapter 1 is stored with chapter 0; PvP with chapter 2 keeps 2, and
    // chapter 1 without PvP keeps 1.
    summary->chapter = now.pvp && now.chapter == 1 ? 0 : now.chapter;
    summary->pvp = now.pvp;
    summary->visibility = now.visibility;
    summary->items = now.items;
    return 1;
}

void UiCharSummaryWrite(const UiCharSummary& summary, TArray<uint8_t>* bytes) {
    MissionCliPackCharRecord(RecordFromSummary(summary), bytes);
}

// An index past the last item gives zeros and returns 0, so the outputs are set either way.
// colorMode may be null, the other two may not.
int UiCharSummaryGetItem(const UiCharSummary& summary, unsigned index, uint32_t* componentId,
                         uint32_t* color, uint32_t* colorMode) {
    ASSERTMSG(componentId, "compositeId");
    ASSERTMSG(color, "color");
    if (index >= summary.items.size()) {
        *componentId = *color = 0;
        if (colorMode)
            *colorMode = 0;
        return 0;
    }
    *componentId = summary.items[index].componentId;
    *color = summary.items[index].color;
    if (colorMode)
        *colorMode = summary.items[index].colorMode;
    return 1;
}

uint32_t UiCharSummaryGetProfession(const UiCharSummary& summary) {
    return CharCliAppearanceUnpack(APPEARANCE_SLOT_PROFESSION, summary.appearance);
}

// A key counts as present when one of its four words is nonzero, so a summary reset by Located has
// none.
bool UiCharSummaryHasKey(const UiCharSummary& summary) {
    return summary.districtKey[0] || summary.districtKey[1] || summary.districtKey[2] ||
           summary.districtKey[3];
}
