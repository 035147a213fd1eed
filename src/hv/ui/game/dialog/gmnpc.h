// The NPC interaction dialog ("NPCInteract"): the speaker's name, the server's dialog text and
// the answers the player may choose, each a button with an icon. The rule a reader must know:
// a conversation page sends one answer in its life, whatever the player clicks.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The interaction record (the dialog's and the page's create parameter).
struct GmNpcInteraction {
    uint32_t kind; // 0 a gadget, 1 an agent
    uint32_t agent;
    const char16_t* codedText; // not empty
};

// The answer record: the character client's answer event and the answer button's parameter.
struct GmNpcAnswer {
    uint32_t iconKind;
    const char16_t* codedText;
    uint32_t value;
    uint32_t extra; // a skill id (icon kind 27) or a web page (28)
};

// Dialog children; page children: the text, then answers by their source.
constexpr uint32_t GM_NPC_TITLE = 0;
constexpr uint32_t GM_NPC_BOTTOM_BUTTON = 1;
constexpr uint32_t GM_NPC_VIEW = 2;
constexpr uint32_t GM_NPC_PAGE_TEXT = 0;
constexpr uint32_t GM_NPC_SERVER_ANSWER = 1;
constexpr uint32_t GM_NPC_LINK_ANSWER = 2;

constexpr uint32_t GM_NPC_VALUE_CLOSE = 128; // an answer that closes the dialog
constexpr uint32_t GM_NPC_ICON_BOTTOM = 12;  // the answer asks for a bottom button
constexpr uint32_t GM_NPC_ICON_SKILL = 27;   // the extra is a skill id
constexpr uint32_t GM_NPC_ICON_WEB = 28;     // the extra is a web page
constexpr uint32_t GM_NPC_ICON_NONE = 29;
constexpr uint32_t GM_NPC_MSG_ANSWER = 70;   // the page sends this value as its answer
constexpr uint32_t GM_NPC_NOTIFY_CLOSE = 6;  // the page asks the dialog to close
constexpr uint32_t GM_NPC_NOTIFY_BOTTOM = 7; // param1: const GmNpcAnswer*

// Where an icon kind's image comes from.
enum class GmNpcIconList : uint32_t { None, Large, Small, Skill };
struct GmNpcIcon {
    GmNpcIconList list;
    uint32_t image;
};

// A link of the dialog text.
struct GmNpcLink {
    uint32_t value;
    const char16_t* text;
};

// clang-format off
uint32_t  GmNpcDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t  GmNpcPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t  GmNpcAnswerProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmNpcIcon GmNpcIconOf(uint32_t iconKind, uint32_t extra);
uint32_t  GmNpcLinkIconKind(uint32_t value);  // the icon of a link button
// clang-format on
