// Character selection and the characters standing in the pre-game scene: the character
// summary the login server keeps beside each character, the information panel, the card
// selector and the select screen, which never enters the game itself: it tells the scene
// what to play, where to create and how the slots changed. A character model has no figure yet: it
// keeps its placement and reports no size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/frame/frameapi.h"

struct HandleRec;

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
// The grammatical gender markers the character panel appends to its lines: empty in languages
// without them.
constexpr uint32_t UI_CHAR_TEXT_GENDER_OTHER = 10; // appearance's gender slot not 0
constexpr uint32_t UI_CHAR_TEXT_GENDER_FIRST = 11; // appearance's gender slot 0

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
struct UiCtlBandVertex;
struct UiCharSelectorAdd {
    const uint8_t* record; // null: an empty slot
    UiChModel* model;
};
struct UiCharSelectorNotice {
    const char16_t* name; // null: an empty slot
    uint32_t activate;
    uint32_t index;
};

// The play record the screen hands the scene (notification 14): key, name, summary count,
// summary bytes and the online status to play with.
constexpr unsigned UI_CHAR_PLAY_KEY = 0;
constexpr unsigned UI_CHAR_PLAY_NAME = 16;
constexpr unsigned UI_CHAR_PLAY_SUMMARY_BYTES = 56;
constexpr unsigned UI_CHAR_PLAY_SUMMARY = 60;
constexpr unsigned UI_CHAR_PLAY_STATUS = 124;
constexpr unsigned UI_CHAR_PLAY_BYTES = 128;

// The select screen's messages and its notifications to the scene.
constexpr uint32_t UI_CHARSELECT_MSG_GET_SLOT = 70;      // out: uint32_t
constexpr uint32_t UI_CHARSELECT_MSG_PLAY = 71;          // arg: a name
constexpr uint32_t UI_CHARSELECT_MSG_SELECT = 72;        // arg: a name or null; silent
constexpr uint32_t UI_CHARSELECT_MSG_OFFER = 0x1000017F; // out: uint32_t[3]
constexpr uint32_t UI_CHARSELECT_NOTIFY_EDIT_ACCOUNT = 6;
constexpr uint32_t UI_CHARSELECT_NOTIFY_SLOT = 7;   // param1: const UiCharSelectorAdd*
constexpr uint32_t UI_CHARSELECT_NOTIFY_CREATE = 8; // param1: slot index
constexpr uint32_t UI_CHARSELECT_NOTIFY_REBUILD = 9;
constexpr uint32_t UI_CHARSELECT_NOTIFY_GONE = 10; // param1: the name
constexpr uint32_t UI_CHARSELECT_NOTIFY_LOGOUT = 11;
constexpr uint32_t UI_CHARSELECT_NOTIFY_RENAMED = 13;  // param1: old and new name, 20 each
constexpr uint32_t UI_CHARSELECT_NOTIFY_PLAY = 14;     // param1: the play record
constexpr uint32_t UI_CHARSELECT_NOTIFY_SELECTED = 15; // param1: the name or null
constexpr uint32_t UI_CHAR_SORT_SLOTS = 0;
constexpr uint32_t UI_CHAR_SORT_NAME = 1;
constexpr uint32_t UI_CHAR_SORT_TYPE = 2;
constexpr uint32_t UI_CHAR_NAME_STATUS_RENAME = 107;

// What the select screen asks of the login client and keeps in the account's preferences; a
// null entry calls the network client or the preferences.
struct UiCharAccountOps {
    bool (*getCharacter)(unsigned index, uint8_t out[UI_CHAR_RECORD_BYTES]);
    void (*findCharacter)(const char16_t* name, uint8_t out[UI_CHAR_RECORD_BYTES]); // null: current
    uint32_t (*productCount)(uint32_t product);
    int32_t (*accountTerritory)();
    uint64_t (*accountContent)();
    uint32_t (*paidRenamesUsed)();
    void (*play)(const char16_t* name);
    void (*deleteCharacter)(const char16_t* name);
    void (*cancel)(uint32_t kind);
    void (*queryOffer)();
    uint32_t (*contentMaskA)();
    uint32_t (*contentMaskB)();
    uint32_t (*sortOrder)();
    void (*setSortOrder)(uint32_t mode);
    std::u16string (*slotOrder)();
    void (*setSlotOrder)(const std::u16string& slotOrder);
};

// The store offer panel.
constexpr uint32_t UI_CHAROFFER_NONE = 100;
constexpr uint32_t UI_CHAROFFER_MSG_FLAGS = 70; // arg: the offer flags
struct UiCharOfferAccount {
    uint64_t contentA; // the account's content sets as received
    uint64_t contentB;
    uint32_t (*productCount)(uint32_t product);
};
struct UiCharOfferTexts {
    const char16_t* title;
    const char16_t* subtitle;
};
struct UiCharOfferPicture {
    uint32_t file;
    FramePoint artSize;
    FramePoint origin;
    FramePoint size;
};
struct UiCharOfferPlacement {
    float left, right, top; // insets of the margins
    uint32_t place;         // the texts' placement flags
    bool titleFirst;
};

// What the select screen uses of the interface above it, handed over at start-up.
struct UiCharServices {
    uint32_t (*showCodeError)(uint32_t parent, uint32_t childCode, uint32_t code);
    uint32_t (*showKindError)(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code);
    void (*openUrlById)(unsigned urlId);
    void (*drawStrip)(uint32_t frameId, const FrameRectF& rect, uint32_t layer);
    void (*playSound)(uint32_t fileId);
    uint32_t (*showCodeParamError)(uint32_t parent, uint32_t childCode, uint32_t code,
                                   const char16_t* param); // the code's text names param
    FrameProc panelClass = nullptr; // the shell's panel art class; null: panels are left plain
};

// The figure of a character outside the world: a player composite and the model it makes,
// playing random sequences of seven lists. Reference counted; the last release deletes it.
// While no composite results from its appearance the figure stays empty:
// it measures 0 and draws nothing.
constexpr uint32_t UI_CHMODEL_SEQUENCE_LISTS = 7;
constexpr uint32_t UI_CHMODEL_SLOTS = 9;
class UiChModel {
public:
    UiChModel();
    virtual ~UiChModel();
    void AddRef() { ++m_refs; }
    void Release();

    uint32_t m_appearance = 0;
    HandleRec* m_composite = nullptr;
    uint32_t m_flags = 0; // 1: the next update starts at a random time
    std::vector<HandleRec*> m_drawn;
    uint32_t m_effect = 0;
    uint32_t m_slotItems[UI_CHMODEL_SLOTS] = {};
    HandleRec* m_linked = nullptr;
    HandleRec* m_model = nullptr;
    float m_opacityTarget = 1;
    float m_opacity = 1;
    float m_position[3] = {};
    float m_facing[3] = {0, 1, 0};
    std::vector<uint32_t> m_sequence[UI_CHMODEL_SEQUENCE_LISTS];
    float m_sequenceTime = 0;
    float m_sequenceLength = 0;
    uint32_t m_sequenceIndex = 0;

private:
    uint32_t m_refs = 0;
};

// Interface character models: the shared light rig, one equipment slot with the hiding and
// two-handed rules, and the idle stance of the weapon in hand.
constexpr uint32_t UI_CHARMODEL_SLOTS = 9;
constexpr uint32_t UI_CHARMODEL_HIDE_HEAD = 1;      // slot 4
constexpr uint32_t UI_CHARMODEL_RESTART_STANCE = 2; // play flags 18, else 16
constexpr uint32_t UI_CHARMODEL_HIDE_SLOT7 = 4;
constexpr uint32_t UI_CHARMODEL_HIDE_SLOT8 = 8;
struct ItemCliData;
using UiCharModelItemLookup = const ItemCliData* (*)(uint32_t item); // null: not known
struct UiCharModelSlotPlan {
    uint32_t count; // slot settings, in order
    uint32_t slots[2];
    uint32_t items[2];
    uint32_t dyes[2];
    bool stance; // the hands changed: the stance follows stanceItem
    uint32_t stanceItem;
};

// clang-format off
void     UiCharRecordGetName(const uint8_t* record, char16_t name[UI_CHAR_NAME_CHARS + 1]);
int      UiCharRecordGetSummary(const uint8_t* record, UiCharSummary* summary); // 0: not readable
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
// The same in steps: positions from the string (true when stale), the string from the
// positions of the characters up to the first free slot, and the list by position.
bool     UiCharListAssignSlots(std::vector<UiCharListEntry>* list, const std::u16string& slotOrder);
void     UiCharListWriteSlotOrder(const std::vector<UiCharListEntry>& list, std::u16string* slotOrder);
void     UiCharListSortBySlot(std::vector<UiCharListEntry>* list);

uint32_t UiCharInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the name
uint32_t UiCharSelectorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The selector's band along its top edge, 256 units high, for a frame of that size: the
// band's 8 vertices.
void     UiCharSelectorStripVertices(FramePoint size, UiCtlBandVertex* out);
// A quad that fills a render target with the material whatever the camera, at depth z (a new
// model; null without a material). A device must exist.
HandleRec* UiCharTargetQuad(HandleRec* material, float z);
// Whether a selector shows character cards and each of them shows its figure, not its region
// picture (figures show once loaded, on devices with render targets).
bool     UiCharSelectorFiguresShown();
uint32_t UiCharCardRegion(const uint8_t* record);  // the card's region: 7 when unknown
uint32_t UiCharCardRegionFile(uint32_t region);    // the region picture's art file

void     UiCharSetAccount(const UiCharAccountOps* ops);     // null: the network client
void     UiCharSetServices(const UiCharServices* services); // null: none
const UiCharServices* UiCharGetServices();                  // null until set
uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out); // page
uint32_t UiCharSortProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // its sort box
// The screen's offer panel ("Purchase"): message UI_CHAROFFER_MSG_FLAGS with the server's
// offer flags; notification 6 on a click. Its rules: the table's offer for an account
// (UI_CHAROFFER_NONE when no row applies), an offer's title and subtitle, and by offer and
// flags (FLAGS -1: none yet) the picture, the placement of its children and its size. The
// delete, rename and paid-rename dialogs are in uichdelete.h, uichrename.h and uichpaidrename.h.
uint32_t UiCharOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCharOfferPick(const UiCharOfferAccount& account);
UiCharOfferTexts UiCharOfferTextsOf(uint32_t offer);     // coded, scratch
UiCharOfferPicture UiCharOfferPictureOf(uint32_t offer, uint32_t flags, uint32_t secondSetLow);
UiCharOfferPlacement UiCharOfferPlacementOf(uint32_t offer, uint32_t flags, uint32_t secondSetLow);
FramePoint UiCharOfferSize(uint32_t offer, uint32_t flags, uint32_t secondSetLow);
void     UiCharOfferSetSource(UiCharOfferAccount (*source)()); // null: the network client
// The figure: appearance (the composite's answer; 0 with no figure), slot items, placement,
// sequence lists and random play, the per-frame update (drawn models appended to out when
// given), drawn models, scale, a linked prop, the default composite.
int      UiChModelSetAppearance(UiChModel* model, uint32_t appearance);
// Components: one added, the chapter's starter outfit (the colour kept when it is one of
// the dye table's leading entries, else one of them at random), all cleared; nothing on an
// empty figure. The effect flag's model effect put on or taken off the model.
void     UiChModelAddComponent(UiChModel* model, uint32_t fileId, uint16_t color, uint8_t colorMode);
void     UiChModelDressStarter(UiChModel* model, uint32_t chapter, uint32_t color);
void     UiChModelClearComponents(UiChModel* model);
uint16_t UiChModelStarterColor(uint32_t color, uint32_t random);
void     UiChModelApplyEffect(UiChModel* model);
void     UiChModelSetSlotItem(UiChModel* model, uint32_t item, uint32_t slot);
void     UiChModelSetPlacement(UiChModel* model, const float position[3], const float facing[3]);
void     UiChModelSetSequences(UiChModel* model, uint32_t list, uint32_t count, const uint32_t* hashes);
void     UiChModelPlay(UiChModel* model, uint32_t list, uint32_t playFlags);
void     UiChModelRandomStart(UiChModel* model);
void     UiChModelUpdate(UiChModel* model, float seconds, std::vector<HandleRec*>* out = nullptr);
void     UiChModelGetModels(UiChModel* model, std::vector<HandleRec*>* models);
// World positions and directions (3 floats each) of the figure's points with the key; none
// while the figure is empty.
void     UiChModelGetAttachPoints(UiChModel* model, uint32_t key, std::vector<float>* positions,
                                  std::vector<float>* directions);
float    UiChModelGetScale(UiChModel* model);
bool     UiChModelIsLoaded(UiChModel* model); // false until its model has loaded: nothing to show
void     UiChModelLinkProp(UiChModel* model, uint32_t fileId);
void     UiChModelMakeDefault(UiChModel* model);
// The first update after a random start begins this far into the sequence: 0 to 49
// hundredths of its length.
float    UiChModelRandomStartTime(uint32_t random, float length);
// Size {f32, f32} and height; (0, 0) and 0 while there is no figure.
void     UiChModelMeasure(UiChModel* model, float size[2], float* height);

void     UiCharModelLightAcquire();
void     UiCharModelLightRelease();
void     UiCharModelLightApply(uint32_t count, HandleRec* const* models); // the rig must be held
HandleRec* UiCharModelLightZone();                                      // null while not held
// Draws the models into the texture over a cleared depth buffer, then closes them.
void     UiCharModelRenderInto(HandleRec* texture, uint32_t count, HandleRec* const* models);
const char* UiCharModelStanceLetters(uint32_t itemType);  // tried in order
uint32_t UiCharModelStanceId(char letter);                // a sequence id; any other: the default
uint32_t UiCharModelIdleSequence(HandleRec* model, uint32_t itemType);
void     UiCharModelPlanSlot(const uint32_t items[UI_CHARMODEL_SLOTS], const uint32_t* dyes,
                             uint32_t slot, uint32_t flags, UiCharModelItemLookup lookup,
                             UiCharModelSlotPlan* plan);
void     UiCharModelSetSlotItem(HandleRec* composite, HandleRec* model,
                                const uint32_t items[UI_CHARMODEL_SLOTS], const uint32_t* dyes,
                                uint32_t slot, uint32_t flags);
void     UiCharModelPlayIdle(HandleRec* model, uint32_t weaponItem, uint32_t restart);
// clang-format on

// The names the creation pages use.
inline constexpr auto& UiCharModelSetSlot = UiCharModelSetSlotItem;
