// The quest and mission completion display: a banner model over the game with a notes text
// near the top and a rewards text near the bottom, both fading in and out and posted to the
// chat. The game view makes it as its child 8 on the first completion event; it removes
// itself once the model has played and both texts have faded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_QUEST_COMPLETE_NOTES = 0; // child codes
constexpr uint32_t GM_QUEST_COMPLETE_REWARDS = 1;
constexpr uint32_t GM_QUEST_COMPLETE_TIMER_MODEL = 0;
constexpr uint32_t GM_QUEST_COMPLETE_TIMER_NOTES = 1;
constexpr uint32_t GM_QUEST_COMPLETE_TIMER_REWARDS = 2;
constexpr uint32_t GM_QUEST_COMPLETE_TIMER_CHECK = 3;
constexpr float GM_QUEST_COMPLETE_TEXT_SECONDS = 7.0f;
constexpr uint32_t GM_QUEST_COMPLETE_CHANNEL = 10;
constexpr uint32_t GM_QUEST_COMPLETE_SIMPLE = 4;  // a reward's kind; others are medals 1-3
constexpr uint32_t GM_QUEST_COMPLETE_MEDALS = 4;  // medals below this
constexpr uint32_t GM_QUEST_COMPLETE_PRIMARY = 1; // completion flags
constexpr uint32_t GM_QUEST_COMPLETE_SECONDARY = 2;

// What one completion event says, whichever of the five it was.
struct GmQuestCompleteReward {
    uint32_t kind, a, b, c;
};
struct GmQuestCompletion {
    uint32_t event = 0;
    const char16_t* notes = nullptr; // coded; null: none
    std::vector<GmQuestCompleteReward> rewards;
    uint32_t medal = 0;           // 0x10000152
    uint32_t had = 0, gained = 0; // 0x10000153: completion flags
};

struct GmQuestCompleteModel {
    uint32_t file;     // archive file id
    uint32_t sequence; // animation sequence id
};

// clang-format off
uint32_t GmQuestCompleteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool     GmQuestCompleteRead(uint32_t event, const void* record, GmQuestCompletion* out); // false: not one
bool     GmQuestCompleteChooseModel(const GmQuestCompletion& completion, GmQuestCompleteModel* out); // false: none
std::u16string GmQuestCompleteRewardsText(const std::vector<GmQuestCompleteReward>& rewards); // coded; empty: none
std::vector<std::u16string> GmQuestCompleteRewardPosts(const std::vector<GmQuestCompleteReward>& rewards);
// clang-format on
