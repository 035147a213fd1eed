// The vote window: the player picks one of six reasons to vote against a party member and sends
// it; the reason picked last is kept in a preference. The rule a reader must know: the vote
// carries the reason the window shows checked, so a stored reason the window cannot offer
// (leech where it is not allowed, or a value past the reasons) is sent as reason 2.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliproto.h" // CHAR_VOTES

constexpr uint32_t CHAR_VOTE_LEECH = 3;
constexpr uint32_t GM_VOTE_FALLBACK = 2; // the reason shown for one that cannot be offered
constexpr uint32_t GM_VOTE_NAME_CHARS = 32;

// Children.
constexpr uint32_t GM_VOTE_BTN_FIRST = 0; // 0..5 the reason buttons, by button order
constexpr uint32_t GM_VOTE_BTN_CANCEL = 6;
constexpr uint32_t GM_VOTE_BTN_VOTE = 7;
constexpr uint32_t GM_VOTE_PICTURE = 8;
constexpr uint32_t GM_VOTE_DESCRIPTION = 9;
constexpr uint32_t GM_VOTE_PROMPT = 10;

// The create parameter: the character client's name notice as it arrives.
struct GmVoteCreate {
    uint32_t leechAllowed;
    const char16_t* name;
};

// clang-format off
uint32_t GmVoteProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmVoteReasonButton(uint32_t reason);   // the child code of a reason's button
uint32_t GmVoteButtonReason(uint32_t button);   // the reason of a button; 6 for none
uint32_t GmVoteShownReason(uint32_t stored, bool leechAllowed); // the reason checked for a stored one
// clang-format on
