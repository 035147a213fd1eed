// The quest log: the character's quests grouped under headings with the current mission's
// objectives, the selected entry's objectives, location and description, the active quest and
// abandoning. The groups' open states last as long as the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

// What an entry stands for.
constexpr uint32_t QUEST_TYPE_CHALLENGE = 0; // a quest; challengeCode = its id
constexpr uint32_t QUEST_TYPE_MISSION = 1;   // the mission's objectives; challengeCode -1
constexpr uint32_t QUEST_TYPE_NONE = 2;
constexpr uint32_t QUEST_NO_CODE = 0xFFFFFFFF;

struct QuestTag {
    uint32_t questType;
    uint32_t challengeCode;
    bool operator==(const QuestTag& other) const {
        return questType == other.questType && challengeCode == other.challengeCode;
    }
};
constexpr QuestTag QUEST_TAG_NONE = {QUEST_TYPE_NONE, QUEST_NO_CODE};
constexpr QuestTag QUEST_TAG_MISSION = {QUEST_TYPE_MISSION, QUEST_NO_CODE};

// Item codes inside a group's list.
constexpr uint32_t ITEM_CODE_MISSION = 0;
constexpr uint32_t ITEM_CODE_CHALLENGE_FIRST = 0x80000000;
constexpr uint32_t ITEM_CODE_CHALLENGE_TERM = 0xFFFFFFFF;

// Quest flags the log reads.
constexpr uint32_t QUEST_FLAG_MARKER = 0x2;
constexpr uint32_t QUEST_FLAG_GUIDE = 0x4;
constexpr uint32_t QUEST_FLAG_NO_ABANDON = 0x8;
constexpr uint32_t QUEST_FLAG_PRIMARY = 0x10;
constexpr uint32_t QUEST_FLAG_GROUP_20 = 0x20;
constexpr uint32_t QUEST_FLAG_GROUP_40 = 0x40;

// Quest list messages (QuestListProc) and notifications to the log.
constexpr uint32_t QUEST_LIST_MSG_ADD = 70;      // arg: const QuestTag*
constexpr uint32_t QUEST_LIST_MSG_SELECTED = 71; // out: QuestTag
constexpr uint32_t QUEST_LIST_MSG_REMOVE = 72;   // arg: const QuestTag*
constexpr uint32_t QUEST_LIST_MSG_SELECT = 73;   // arg: const QuestTag*; type 2 clears
constexpr uint32_t QUEST_LIST_NOTIFY_LOST = 6;   // param1: const QuestTag*
constexpr uint32_t QUEST_LIST_NOTIFY_CHOSEN = 7; // param1: const QuestTag*
// Group messages (QuestEntryGroupProc).
constexpr uint32_t QUEST_GROUP_MSG_CLEAR = 70;
constexpr uint32_t QUEST_GROUP_MSG_SELECT_FIRST = 71;
constexpr uint32_t QUEST_GROUP_MSG_ADD = 72;       // arg: const QuestTag*
constexpr uint32_t QUEST_GROUP_MSG_IS_EMPTY = 73;  // out: uint32_t
constexpr uint32_t QUEST_GROUP_MSG_HEADING = 74;   // out: std::u16string (decoded)
constexpr uint32_t QUEST_GROUP_MSG_SELECTED = 75;  // out: QuestTag
constexpr uint32_t QUEST_GROUP_MSG_SORT_CODE = 76; // out: uint32_t
constexpr uint32_t QUEST_GROUP_MSG_REMOVE = 77;    // arg: const QuestTag*
constexpr uint32_t QUEST_GROUP_MSG_SELECT = 78;    // arg: const QuestTag*
// Entry messages.
constexpr uint32_t QUEST_ENTRY_MSG_UNSELECTED = 70;
constexpr uint32_t QUEST_ENTRY_MSG_SELECTED = 71;
constexpr uint32_t QUEST_ENTRY_MSG_GUIDE = 72; // out: uint32_t
constexpr uint32_t QUEST_ENTRY_MSG_NAME = 73;  // out: std::u16string (decoded)
constexpr uint32_t QUEST_ENTRY_MSG_TAG = 74;   // out: QuestTag
constexpr uint32_t QUEST_ENTRY_MSG_REFRESH = 75;
constexpr uint32_t QUEST_ENTRY_MSG_CODED_NAME = 76; // out: std::u16string
// Details pages and task lines.
constexpr uint32_t QUEST_PAGE_MSG_TAG = 70; // out: QuestTag
constexpr uint32_t QUEST_PAGE_TASKS = 0;
constexpr uint32_t QUEST_PAGE_DESCRIPTION = 1;
constexpr uint32_t QUEST_PAGE_LOCATION = 2;
constexpr uint32_t QUEST_MISSION_VIEW = 0;
constexpr uint32_t QUEST_TASK_BULLET = 0;
constexpr uint32_t QUEST_TASK_TEXT = 1;
constexpr uint32_t QUEST_TASK_MSG_DONE = 70; // arg: flag
constexpr uint32_t QUEST_TASK_MSG_TEXT = 71; // arg: coded text, not empty
constexpr uint32_t QUEST_TASK_STYLE_NO_BULLET = 0x1000;
// Log children.
constexpr uint32_t QUEST_LOG_ABANDON = 0;
constexpr uint32_t QUEST_LOG_CONFIRM = 1;
constexpr uint32_t QUEST_LOG_LIST = 3;
constexpr uint32_t QUEST_LOG_LIST_TITLE = 4;
constexpr uint32_t QUEST_LOG_DETAILS_TITLE = 5;
constexpr uint32_t QUEST_LOG_DETAILS = 6;
constexpr uint32_t QUEST_CONFIRM_MSG_GET_TAG = 80; // out: QuestTag
constexpr uint32_t QUEST_CONFIRM_MSG_SET_TAG = 81; // arg: const QuestTag*

// A task line's create record.
struct QuestTaskParams {
    const char16_t* codedText; // not empty
    uint32_t done;
};

// One task of a quest's objectives.
struct QuestTaskSpec {
    std::u16string text;
    bool done;
};

// A quest's group in the list.
struct QuestGroupDef {
    uint32_t code;
    uint32_t sortCode;
    std::u16string heading; // coded
};

// clang-format off
uint32_t Quest(const FrameMsgHdr* hdr, const void* arg, void* out);                   // row "Quest"
uint32_t QuestListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: const QuestGroupDef*
uint32_t QuestChallengeEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const QuestTag*
uint32_t QuestMissionEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const QuestTag*
uint32_t QuestChallengePageProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: const QuestTag*
uint32_t QuestMissionPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: const QuestTag*
uint32_t QuestTaskProc(const FrameMsgHdr* hdr, const void* arg, void* out);           // create: const QuestTaskParams*
uint32_t QuestAbandonDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out);

QuestGroupDef QuestGroupOf(const QuestTag& tag);          // the group a quest or the mission joins
uint32_t QuestItemCode(const QuestTag& tag);              // its code inside a group's list
// The decoded objectives as tasks: "{s}" opens an open task, "{sc}" a done one (any case);
// text before the first token is an open task; a token at the very end adds none.
std::vector<QuestTaskSpec> QuestObjectivesSplit(const std::u16string& decoded);
const char16_t* QuestLiteral(const std::u16string& text); // plain text as coded text 8
// A coded text from the server, or the empty text when it is empty or not well formed (the
// encoder and decoder may only ever see well-formed coded text).
std::u16string QuestCoded(const char16_t* text);
void     QuestGroupStatesClear();                         // tests: every heading opens again
// clang-format on
