// The name creator: the control in which a player types a character's, a guild's name or a
// guild's tag. It offers the writing systems of the account's territory, checks the text after
// every change, marks the offending characters, shows one line per rule with a pass or fail
// icon and tells its parent (notification 6) whenever the name or its validity may have
// changed; the parent then asks message 72. A name that breaks rules is not an error.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t NAME_CREATOR_CHARACTER = 0;
constexpr uint32_t NAME_CREATOR_GUILD = 1;
constexpr uint32_t NAME_CREATOR_TAG = 2;
constexpr uint32_t NAME_CREATOR_TYPES = 3;
constexpr uint32_t RULE_CHECKS = 6;

// Children of the name creator; rule line n is child NAME_CREATOR_CHILD_RULES + n.
constexpr uint32_t NAME_CREATOR_CHILD_MODES = 0;
constexpr uint32_t NAME_CREATOR_CHILD_EDIT = 1;
constexpr uint32_t NAME_CREATOR_CHILD_HELP = 2;
constexpr uint32_t NAME_CREATOR_CHILD_MODE_LABEL = 3;
constexpr uint32_t NAME_CREATOR_CHILD_RESULT = 4;
constexpr uint32_t NAME_CREATOR_CHILD_RULES = 5;

constexpr uint32_t NAME_CREATOR_MSG_GET_TEXT = 70;   // arg: character limit; out: char16_t buffer
constexpr uint32_t NAME_CREATOR_MSG_GET_LENGTH = 71; // returns the edit's text length
constexpr uint32_t NAME_CREATOR_MSG_IS_VALID = 72;   // returns the valid flag
constexpr uint32_t NAME_CREATOR_NOTIFY_CHANGED = 6;

constexpr uint32_t NAME_RULE_MSG_SET_MODE = 70;   // arg: name mode, at most NAME_MODES
constexpr uint32_t NAME_RULE_MSG_SET_PASSED = 71; // arg: passed flag
constexpr uint32_t NAME_RULE_IMAGE_PASSED = 1;
constexpr uint32_t NAME_RULE_IMAGE_FAILED = 3;

// Create parameter of a rule line.
struct UiNameRuleCreate {
    uint32_t ruleCheck;
    uint32_t creatorType;
};

// clang-format off
uint32_t UiNameCreatorProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: creator type
uint32_t UiNameCreatorRuleProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiNameRuleCreate*
void     UiNameCreatorGetText(uint32_t frameId, uint32_t capacity, char16_t* buffer);
uint32_t UiNameCreatorIsValid(uint32_t frameId);
// Tests: the territory whose modes are offered in place of the account's; -1 ends it.
void     UiNameCreatorSetTerritoryForTest(int32_t territory);
// clang-format on
