// The root frame "Root": the one top frame of the interface. It owns the window's caption
// buttons, the top game frame "Game", the global hot keys, the confirmations for web pages
// and for leaving the world, the rating and play-time notices, the chat log feed, the
// per-frame pumps that run while no game view exists and the window's size and mode in the
// preferences. Web addresses from content never open unasked unless their host is one of
// the configured sites.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/uiapi.h"

// Child codes of the root frame.
constexpr uint32_t UI_ROOT_OPTIONS = 0;
constexpr uint32_t UI_ROOT_QUIT = 1;
constexpr uint32_t UI_ROOT_GAME = 2;
constexpr uint32_t UI_ROOT_BTN_EXIT = 3;
constexpr uint32_t UI_ROOT_BTN_RESTORE = 4;
constexpr uint32_t UI_ROOT_BTN_MIN = 5;
constexpr uint32_t UI_ROOT_RATING = 6;
constexpr uint32_t UI_ROOT_URL_CONFIRM = 8;
constexpr uint32_t UI_ROOT_LEAVE_CONFIRM = 9;

// Broadcasts the root answers.
constexpr uint32_t UI_MSG_OPEN_URL_ASK =
    UI_MSG_OPEN_URL; // the same broadcast; arg: the UTF-8 address
constexpr uint32_t UI_MSG_URL_DECLINED = 0x1000017C;
constexpr uint32_t UI_MSG_URL_LAUNCHED = 0x1000017D;
constexpr uint32_t UI_MSG_LEAVE_ASK = 0x1000017E;       // arg: the value as a value
constexpr uint32_t UI_MSG_LEAVE_CONFIRMED = 0x10000180; // out: the value

// Where the root reads the client state its hot keys and notices follow; tests replace it.
struct UiRootSource {
    bool (*isGameMaster)();        // the ping graph joins the traffic graph
    uint32_t (*accountKind)();     // kind 1: the server statistics graph joins too
    int32_t (*accountTerritory)(); // territory 1 shows the hourly rating notice
};

// clang-format off
uint32_t UiRootProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiRatingNoticeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     UiLaunchUrl(const char* url);           // minimises a full-screen window first
bool     UiUrlIsConfiguredSite(const char* url); // its host is one of the configured sites
bool     UiRootIsInterfaceHidden();
uint32_t UiRootGetNetGraphs();                   // performance graphs open: 0 to 3
void     UiRootSetSource(const UiRootSource* source); // null: the mission and network clients
// clang-format on
