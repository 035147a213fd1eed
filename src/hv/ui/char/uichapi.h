// Character selection and the characters standing in the pre-game scene: the character
// summary the login server keeps beside each character, the information panel, the card
// selector and the select screen. A character model has no figure yet: it keeps its
// placement and reports no size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/frame/frameapi.h"

constexpr uint32_t UI_CHAR_NAME_CHARS = 20;
constexpr uint32_t UI_CHAR_SUMMARY_BYTES = 64;
constexpr uint32_t UI_CHAR_SUMMARY_ITEMS = 5;

// The login client's character record (132 bytes) as the selection hands it on: the
// offsets of the fields the screens read.
constexpr unsigned UI_CHAR_RECORD_BYTES = 132;
constexpr unsigned UI_CHAR_RECORD_HIDDEN = 0;
constexpr unsigned UI_CHAR_RECORD_SUMMARY_BYTES = 4;
constexpr unsigned UI_CHAR_RECORD_KEY = 8;
constexpr unsigned UI_CHAR_RECORD_NAME = 24;
constexpr unsigned UI_CHAR_RECORD_SUMMARY = 64;
constexpr unsigned UI_CHAR_RECORD_NAME_STATUS = 128;

struct UiCharSummaryItem {
    uint32_t componentId;
    uint32_t color;
    uint32_t colorMode;
    bool operator==(const UiCharSummaryItem&) const = default;
};

// What the pre-game screens know of a character without entering the game.
struct UiCharSummary {
    uint32_t appearance = 0; // packed appearance; slot 3 the primary profession
    uint32_t chapter = 1;
    uint32_t districtKey[4] = {};
    std::vector<UiCharSummaryItem> items; // at most UI_CHAR_SUMMARY_ITEMS
    uint32_t level = 0;
    uint32_t mission = 0;
    uint32_t district = 0x6E657762;
    uint32_t pvp = 0;
    uint32_t secondary = 0;
    uint32_t visibility = 0;
};

// An entry of the select screen's list: a character, or a free slot with a zero record.
constexpr uint32_t UI_CHAR_NO_INDEX = 0xFFFFFFFF;
constexpr uint32_t UI_CHAR_SLOTS_MAX = 255; // the slot order keeps one byte per slot
struct UiCharListEntry {
    uint32_t index; // the slot-order position; UI_CHAR_NO_INDEX while unassigned
    bool character;
    uint8_t record[UI_CHAR_RECORD_BYTES];
};

// The information panel: the shown character's facts (out: uint32_t each) and showing another.
constexpr uint32_t UI_CHARINFO_MSG_CHAPTER = 70; // -1 unknown
constexpr uint32_t UI_CHARINFO_MSG_PVP = 71;
constexpr uint32_t UI_CHARINFO_MSG_PRIMARY = 72;   // 11 unknown
constexpr uint32_t UI_CHARINFO_MSG_SECONDARY = 73; // 11 unknown
constexpr uint32_t UI_CHARINFO_MSG_VALID = 74;
constexpr uint32_t UI_CHARINFO_MSG_SHOW = 75; // arg: the character's name

// The character selector: one carousel card per slot.
constexpr uint32_t UI_CHARSELECTOR_MSG_ADD = 70; // arg: const UiCharSelectorAdd*
constexpr uint32_t UI_CHARSELECTOR_MSG_CLEAR = 71;
constexpr uint32_t UI_CHARSELECTOR_MSG_SELECT = 72;       // arg: a name or null; silent
constexpr uint32_t UI_CHARSELECTOR_MSG_GET_SELECTED = 73; // out: int32_t, -1 none
constexpr uint32_t UI_CHARSELECTOR_MSG_REMOVE = 74;       // arg: a name; its card becomes empty
constexpr uint32_t UI_CHARSELECTOR_MSG_RENAME = 75;       // arg: old name, new name (20 each)
constexpr uint32_t UI_CHARSELECTOR_NOTIFY_SELECT = 7;     // param1: const UiCharSelectorNotice*

class UiChModel;
struct UiCharSelectorAdd {
    const uint8_t* record; // null: an empty slot
    UiChModel* model;
};
struct UiCharSelectorNotice {
    const char16_t* name; // null: an empty slot
    uint32_t activate;
    uint32_t index;
};

// Reference counted; the last release deletes it.
class UiChModel {
public:
    UiChModel() = default;
    virtual ~UiChModel() = default;
    void AddRef() { ++m_refs; }
    void Release();

    float m_position[3] = {};
    float m_facing[3] = {0, 1, 0};

private:
    uint32_t m_refs = 0;
};

// clang-format off
void     UiCharRecordGetName(const uint8_t* record, char16_t name[UI_CHAR_NAME_CHARS + 1]);
// The summary record: the empty summary; read from stored bytes (1 known, 0 not; update set
// when an older format was converted); compared with the character's state and taken over
// when it differs (1 changed; the location only when located); written as record bytes.
void     UiCharSummaryInit(UiCharSummary* summary);
int      UiCharSummarySet(UiCharSummary* summary, uint32_t byteCount, const uint8_t* data, int* update);
int      UiCharSummaryUpdate(UiCharSummary* summary, const UiCharSummary& now, bool located);
void     UiCharSummaryWrite(const UiCharSummary& summary, TArray<uint8_t>* bytes);
int      UiCharSummaryGetItem(const UiCharSummary& summary, unsigned index, uint32_t* componentId,
                              uint32_t* color, uint32_t* colorMode);
uint32_t UiCharSummaryGetProfession(const UiCharSummary& summary);
bool     UiCharSummaryHasKey(const UiCharSummary& summary);

// The list: 2 + the extra slots the account owns (at most 255, logged); the listed characters
// by name with free slots up to the count; the by-type order; the slot order applied from
// its string (one unit per character: 1 + its position), which is rewritten when stale
// (true).
uint32_t UiCharSlotCount(uint32_t extraSlots);
void     UiCharListBuild(const std::vector<const uint8_t*>& records, uint32_t slots,
                         std::vector<UiCharListEntry>* list);
void     UiCharListSortByType(std::vector<UiCharListEntry>* list);
bool     UiCharListApplySlotOrder(std::vector<UiCharListEntry>* list, std::u16string* slotOrder);

uint32_t UiCharInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the name
uint32_t UiCharSelectorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharCardRegion(const uint8_t* record);  // the card's region: 7 when unknown
uint32_t UiCharCardRegionFile(uint32_t region);    // the region picture's art file

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out); // page
void     UiChModelSetPlacement(UiChModel* model, const float position[3], const float facing[3]);
void     UiChModelUpdate(UiChModel* model, float seconds);
// Size {f32, f32} and height; (0, 0) and 0 while there is no figure.
void     UiChModelMeasure(UiChModel* model, float size[2], float* height);
// clang-format on
