// Skill and equipment templates on the playing screen: the checks that decide whether a
// template may be applied to a character or hero and the requests that apply it, the summary
// and list controls, the code, load, save and management dialogs and the storage menu that
// asks the game view to open them.
//
// The rule a reader must know: everything a template holds came from a file, a chat line or the
// server, so a template that fails its check is never applied (nothing is sent, it is logged),
// and records taken from a character are cut to what a code can hold before they are written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "hv/account/accttemplate.h"

struct ItemCliEquipSpec;

// Can-apply flags.
constexpr uint32_t TEMPLATES_ERROR_MAP = 0x1;         // observer, or not an outpost
constexpr uint32_t TEMPLATES_ERROR_SECONDARY = 0x2;   // not a secondary the target may take
constexpr uint32_t TEMPLATES_ERROR_CHAPTER_A = 0x4;   // chapter missing from content mask A
constexpr uint32_t TEMPLATES_ERROR_CHAPTER_B = 0x8;   // chapter missing from content mask B
constexpr uint32_t TEMPLATES_ERROR_PROFESSION = 0x10; // primary profession mismatch
constexpr uint32_t TEMPLATES_PROFESSION_NONE = 11;    // "none" in the PvP tables, "unknown" agent
constexpr uint32_t TEMPLATES_TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
constexpr uint32_t TEMPLATES_PVP_CREATE_MODE = 255; // the PvP item creation's last argument
constexpr uint32_t TEMPLATES_SKILL_SEALED = 411;    // stored for its sealed-deck version 3068
constexpr uint32_t TEMPLATES_SKILL_SEALED_VERSION = 3068;
constexpr uint32_t TEMPLATES_CODE_LINK_CHARS = 120; // what the chat input line takes

// Texts.
constexpr uint32_t TEMPLATES_TEXT_NO_NAME = 3;
constexpr uint32_t TEMPLATES_TEXT_JOIN = 9;
constexpr uint32_t TEMPLATES_TEXT_LITERAL = 8;
constexpr uint32_t TEMPLATES_TEXT_ATTRIB_RANK = 47348;
constexpr uint32_t TEMPLATES_TEXT_BAD_CODE = 47349;
constexpr uint32_t TEMPLATES_TEXT_BAD_OTHER = 47350;
constexpr uint32_t TEMPLATES_TEXT_BAD_FILE = 47351;
constexpr uint32_t TEMPLATES_TEXT_SECONDARY = 47352;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER_BOTH = 47353;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER_A = 47354;
constexpr uint32_t TEMPLATES_TEXT_CHAPTER_B = 47355;
constexpr uint32_t TEMPLATES_TEXT_PROFESSION = 47356;
constexpr uint32_t TEMPLATES_TEXT_TYPE_EQUIP = 54245;
constexpr uint32_t TEMPLATES_TEXT_TYPE_SKILL = 54246;
constexpr uint32_t TEMPLATES_TEXT_PROFESSIONS = 767; // primary / secondary
constexpr uint32_t TEMPLATES_TEXT_CODE = 59953;      // the code button and menu entry

// Game events the template windows follow or send.
constexpr uint32_t TEMPLATES_EVENT_CHAT_INPUT = 0x10000189; // the text for the input line
constexpr uint32_t TEMPLATES_REQUEST_CLOSE = 0x100001B4;    // the dialog as the value
constexpr uint32_t TEMPLATES_REQUEST_QUERY = 0x100001B5;    // the dialog as the value; out: flag
constexpr uint32_t TEMPLATES_REQUEST_LOAD = 0x100001B6;     // TemplatesLoadRequest
constexpr uint32_t TEMPLATES_REQUEST_MANAGE = 0x100001B7;   // {initial type}
constexpr uint32_t TEMPLATES_REQUEST_SAVE = 0x100001B8;     // TemplatesSaveRequest
constexpr uint32_t TEMPLATES_REQUEST_CODE = 0x100001B9;     // TemplatesCodeRequest

// Template dialog numbers (the game view's dialog row is 46 + n).
constexpr uint32_t TEMPLATES_DIALOG_CODE_EQUIP = 0;
constexpr uint32_t TEMPLATES_DIALOG_CODE_SKILL = 1;
constexpr uint32_t TEMPLATES_DIALOG_LOAD_EQUIP = 2;
constexpr uint32_t TEMPLATES_DIALOG_LOAD_SKILL = 3;
constexpr uint32_t TEMPLATES_DIALOG_MANAGE = 4;
constexpr uint32_t TEMPLATES_DIALOG_SAVE_EQUIP = 5;
constexpr uint32_t TEMPLATES_DIALOG_SAVE_SKILL = 6;
constexpr uint32_t TEMPLATES_DIALOGS = 7;

// Request records (the opened dialog's create parameter).
struct TemplatesLoadRequest {
    uint32_t type;
    uint32_t agent;
};
struct TemplatesSaveRequest {
    uint32_t type;
    uint32_t agent;
    union {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
    } record; // read only without an agent
};
struct TemplatesCodeRequest {
    uint32_t agent; // 0: the code and name below
    uint32_t type;
    const char16_t* code;
    const char16_t* name;
};

// What the templates ask of the game view, installed at start-up; absent until then (no
// inventory is known, no skill tooltip is shown).
struct TemplatesServices {
    uint32_t (*agentInventory)(uint32_t agent); // 0: none
    // Gives a frame the skill tooltip of a skill at a rank; null: no tooltip.
    void (*setSkillTip)(uint32_t frame, uint32_t skill, uint32_t rank);
};

// Summary control.
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_TOOLTIP = 0x2000;
constexpr uint32_t TEMPLATES_SUMMARY_MSG_HEADING = 70; // arg: coded text or null
constexpr uint32_t TEMPLATES_SUMMARY_MSG_NAME = 71;    // arg: plain text
constexpr uint32_t TEMPLATES_SUMMARY_MSG_TARGET = 72;  // arg: agent
constexpr uint32_t TEMPLATES_SUMMARY_MSG_EQUIP = 73;   // arg: const AccountTemplateDataEquip*
constexpr uint32_t TEMPLATES_SUMMARY_MSG_STORED = 74;  // arg: template id or 0
constexpr uint32_t TEMPLATES_SUMMARY_MSG_SKILL = 75;   // arg: const AccountTemplateDataSkill*
constexpr uint32_t TEMPLATES_SUMMARY_CODE_BUTTON = 0;
constexpr uint32_t TEMPLATES_SUMMARY_SKILL_PART = 1;
constexpr uint32_t TEMPLATES_SUMMARY_EQUIP_PART = 2;
constexpr uint32_t TEMPLATES_SUMMARY_ERROR = 4;
constexpr uint32_t TEMPLATES_SUMMARY_HEADING = 5;
constexpr uint32_t TEMPLATES_PART_MSG_TARGET = 70;
constexpr uint32_t TEMPLATES_PART_MSG_RECORD = 71;
constexpr uint32_t TEMPLATES_SKILL_PART_ATTRIBS = 9;
constexpr uint32_t TEMPLATES_SKILL_PART_PROFESSIONS = 10;
constexpr uint32_t TEMPLATES_EQUIP_PART_PROFESSION = 0;
constexpr uint32_t TEMPLATES_EQUIP_PART_ITEM_FIRST = 1;     // item j: 1 + j
constexpr uint32_t TEMPLATES_EQUIP_PART_UPGRADE_FIRST = 11; // upgrade u of item j: 11 + 10u + j
constexpr float TEMPLATES_EQUIP_CELL_WIDTH = 29.25f;
constexpr float TEMPLATES_EQUIP_CELL_HEIGHT = 36;
constexpr float TEMPLATES_EQUIP_MEASURE_WIDTH = 36;

// List control.
constexpr uint32_t TEMPLATES_LIST_MSG_GET_PATH = 70;  // out: char16_t[260]
constexpr uint32_t TEMPLATES_LIST_MSG_SELECTION = 71; // out: TemplatesListSelection
constexpr uint32_t TEMPLATES_LIST_MSG_ENTER = 72;
constexpr uint32_t TEMPLATES_LIST_MSG_RELOAD = 73;
constexpr uint32_t TEMPLATES_LIST_MSG_SELECT = 74;       // arg: const TemplatesListSelection*
constexpr uint32_t TEMPLATES_LIST_MSG_TARGET = 75;       // arg: agent
constexpr uint32_t TEMPLATES_LIST_MSG_TYPE = 76;         // arg: type (2: none)
constexpr uint32_t TEMPLATES_LIST_NOTIFY_DESELECTED = 6; // param1: template id; 0: a folder entered
constexpr uint32_t TEMPLATES_LIST_NOTIFY_ACTIVATED = 7;  // param1: the template's item code
constexpr uint32_t TEMPLATES_LIST_NOTIFY_SELECTED = 8;   // param1: const TemplatesListSelection*
constexpr uint32_t TEMPLATES_LIST_VIEW = 0;
constexpr uint32_t TEMPLATES_LIST_PATH = 1;
constexpr uint32_t TEMPLATES_LIST_WAIT = 2;
constexpr uint32_t TEMPLATES_LIST_PATH_CHARS = 260;
constexpr float TEMPLATES_TIP_WIDE = 250; // an entry this wide places its tooltip at this offset
constexpr uint32_t TEMPLATES_WAIT_TYPES = 1;
// Entry messages.
constexpr uint32_t TEMPLATES_ENTRY_MSG_UNSELECT = 70;
constexpr uint32_t TEMPLATES_ENTRY_MSG_SELECT = 71;
constexpr uint32_t TEMPLATES_ENTRY_MSG_IS_FOLDER = 72; // out: uint32_t
constexpr uint32_t TEMPLATES_ENTRY_MSG_NAME = 73;      // out: std::u16string*
constexpr uint32_t TEMPLATES_ENTRY_MSG_VALUE = 74;     // out: folder id, or the error flag
constexpr uint32_t TEMPLATES_ENTRY_MSG_TARGET = 75;    // arg: agent
constexpr uint32_t TEMPLATES_ENTRY_NOTIFY_SELECT = 7;
constexpr uint32_t TEMPLATES_ENTRY_NOTIFY_ACTIVATE = 8;
constexpr uint32_t TEMPLATES_ENTRY_NOTIFY_STATE = 9;
constexpr uint32_t TEMPLATES_ENTRY_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEMPLATES_ENTRY_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t TEMPLATES_ENTRY_COLOR_GREY = 0xFFA0A0A0;
constexpr uint32_t TEMPLATES_ENTRY_COLOR_GREY_SELECTED = 0xFFB4B4B4;
constexpr uint32_t TEMPLATES_ICON_FOLDER = 0;
constexpr uint32_t TEMPLATES_ICON_PARENT = 1;
constexpr uint32_t TEMPLATES_ICON_TEMPLATE = 2;

struct TemplatesListSelection {
    uint32_t id;
    uint32_t isTemplate;
};

// Storage menu.
constexpr uint32_t TEMPLATES_MENU_MSG_TARGET = 70;
constexpr uint32_t TEMPLATES_MENU_MSG_TYPE = 71;
constexpr uint32_t TEMPLATES_MENU_DROP = 0;
constexpr uint32_t TEMPLATES_MENU_ENTRY_CODE = 0;
constexpr uint32_t TEMPLATES_MENU_ENTRY_LOAD = 1;
constexpr uint32_t TEMPLATES_MENU_ENTRY_MANAGE = 2;
constexpr uint32_t TEMPLATES_MENU_ENTRY_SAVE = 3;
constexpr uint32_t TEMPLATES_STORAGE_ICONS = 5;
constexpr float TEMPLATES_MENU_ENTRY_SIZE = 23;

// Art of ours (the content generator's archive ids).
constexpr uint32_t TEMPLATES_ART_ENTRY_ICONS = 898840;    // 3 images of 16 x 16
constexpr uint32_t TEMPLATES_ART_MENU_BACK = 898841;      // 2 images of 24 x 24
constexpr uint32_t TEMPLATES_ART_MENU_ICONS = 898842;     // 10 images of 24 x 24
constexpr uint32_t TEMPLATES_ART_MENU_HIGHLIGHT = 898843; // 1 image of 32 x 32

// Code dialog children.
constexpr uint32_t TEMPLATES_CODE_CLOSE = 0;
constexpr uint32_t TEMPLATES_CODE_APPLY = 1;
constexpr uint32_t TEMPLATES_CODE_SAVE = 2;
constexpr uint32_t TEMPLATES_CODE_CHAT = 3;
constexpr uint32_t TEMPLATES_CODE_BOX = 4;
constexpr uint32_t TEMPLATES_CODE_NAME = 5;
constexpr uint32_t TEMPLATES_CODE_SUMMARY = 6;
constexpr uint32_t TEMPLATES_CODE_BOX_LABEL = 8;
constexpr uint32_t TEMPLATES_CODE_NAME_LABEL = 9;
// Load dialog children.
constexpr uint32_t TEMPLATES_LOAD_CLOSE = 0;
constexpr uint32_t TEMPLATES_LOAD_LOAD = 1;
constexpr uint32_t TEMPLATES_LOAD_OPEN = 2;
constexpr uint32_t TEMPLATES_LOAD_RELOAD = 3;
constexpr uint32_t TEMPLATES_LOAD_LIST = 4;
constexpr uint32_t TEMPLATES_LOAD_SUMMARY = 5;
constexpr uint32_t TEMPLATES_LOAD_NOTICE = 6;
// Save dialog children.
constexpr uint32_t TEMPLATES_SAVE_CLOSE = 0;
constexpr uint32_t TEMPLATES_SAVE_OPEN = 1;
constexpr uint32_t TEMPLATES_SAVE_SAVE = 2;
constexpr uint32_t TEMPLATES_SAVE_RELOAD = 3;
constexpr uint32_t TEMPLATES_SAVE_NAME = 4;
constexpr uint32_t TEMPLATES_SAVE_LIST = 5;
constexpr uint32_t TEMPLATES_SAVE_SUMMARY = 6;
constexpr uint32_t TEMPLATES_SAVE_NOTICE = 7;
constexpr uint32_t TEMPLATES_SAVE_NAME_LABEL = 8;
// Management dialog: the page control, and each page's children.
constexpr uint32_t TEMPLATES_MANAGE_PAGES = 0;
constexpr uint32_t TEMPLATES_PAGE_CLOSE = 0;
constexpr uint32_t TEMPLATES_PAGE_DELETE = 1;
constexpr uint32_t TEMPLATES_PAGE_OPEN = 2;
constexpr uint32_t TEMPLATES_PAGE_RELOAD = 3;
constexpr uint32_t TEMPLATES_PAGE_RENAME = 4;
constexpr uint32_t TEMPLATES_PAGE_LIST = 5;
constexpr uint32_t TEMPLATES_PAGE_RENAME_DIALOG = 6;
constexpr uint32_t TEMPLATES_RENAME_CANCEL = 0;
constexpr uint32_t TEMPLATES_RENAME_OK = 1;
constexpr uint32_t TEMPLATES_RENAME_BOX = 2;
constexpr uint32_t TEMPLATES_RENAME_LABEL = 3;
constexpr uint32_t TEMPLATES_RENAME_NOTIFY_PATH = 6; // param1: char16_t[260] to fill
constexpr uint32_t TEMPLATES_RENAME_NOTIFY_TYPE = 7; // param1: uint32_t* to fill
constexpr uint32_t TEMPLATES_CHAT_CHANNEL = 10;      // outcomes go to the local chat here

// clang-format off
// Checks and application.
bool     TemplatesSkillsCanApply(uint32_t target, const AccountTemplateDataSkill& data, uint32_t* flags);
bool     TemplatesEquipmentCanApply(uint32_t target, const AccountTemplateDataEquip& data,
                                    uint32_t* flags, uint32_t* profession);
bool     TemplatesSkillsApply(uint32_t target, const AccountTemplateDataSkill& data);    // false: refused, nothing sent
bool     TemplatesEquipmentApply(uint32_t target, const AccountTemplateDataEquip& data); // false: refused, nothing sent
// The refusal as one coded sentence; empty when the flags have none (the map alone).
std::u16string TemplatesGetCanApplyErrorText(uint32_t target, uint32_t flags, uint32_t primary,
                                             uint32_t secondary);
uint32_t TemplatesGetTypeName(uint32_t store, uint32_t type);          // text id; store must be 0
void     TemplatesSkillDataFromAgent(uint32_t agent, AccountTemplateDataSkill* data);
// The entries of an equipment description a code can hold, slots 7 and 8 left out.
void     TemplatesEquipDataFromSpec(const ItemCliEquipSpec& spec, AccountTemplateDataEquip* data);
std::u16string TemplatesWrapWarning(const char16_t* coded);           // coded, in the warning colour
std::u16string TemplatesLiteral(const char16_t* text);                // plain text as coded text
// Chat form "[name;code]" and its recogniser: the type of a well-formed link, else 2.
std::u16string TemplatesFormatChatLink(const char16_t* name, const char16_t* code);
uint32_t TemplatesParseChatLink(const std::u16string& text, std::u16string* name, std::u16string* code);
// The dialog number of a request kind for a type.
uint32_t TemplatesDialogFor(uint32_t request, uint32_t type);

void     TemplatesServicesInstall(const TemplatesServices* services); // null: the absent ones
const TemplatesServices& TemplatesGetServices();

// Frames.
uint32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TemplatesSkillSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TemplatesEquipSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TemplatesListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TemplatesListFolderEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: folder id
uint32_t TemplatesListTemplateEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: template id
int      TemplatesListCompare(uint32_t itemA, uint32_t itemB);      // nonzero: a sorts after b
uint32_t TemplatesTipProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: {template id, agent}
uint32_t TemplatesWaitProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {type, kind}
uint32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t TemplatesStorageMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The dialogs (rows of the game view's dialog table).
uint32_t TempltCodeEquip(const FrameMsgHdr* hdr, const void* arg, void* out); // create: TemplatesCodeRequest*
uint32_t TempltLoadEquip(const FrameMsgHdr* hdr, const void* arg, void* out); // create: TemplatesLoadRequest*
uint32_t TempltSaveEquip(const FrameMsgHdr* hdr, const void* arg, void* out); // create: TemplatesSaveRequest*
uint32_t TempltManage(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: {initial type}*
uint32_t TemplatesManagePageProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the type
uint32_t TemplatesRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: template id
// clang-format on
