// The chat log: the "Log" child of the chat window, a scroll view of at most 512 chat lines in
// arrival order. Each line shows in its channel's colours with an optional time stamp; lines
// of filtered channels hide; in the passive state (the log over the playing screen) a line
// fades out 18.5 seconds after it came. The sender's name and template references are links:
// a sender click asks the chat window to whisper (or, with the chat-link key, targets the
// player), a template click asks for the template to open.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t CHAT_LOG_SIZE = 512;
constexpr float GM_CHAT_LINE_SECONDS = 18.5f; // before a line expires
constexpr float GM_CHAT_LINE_FADE_SECONDS = 2.5f;

// Messages of the log and of its lines.
constexpr uint32_t GM_CHAT_LOG_MSG_SET_ACTIVE = 70;   // arg: flag (by value)
constexpr uint32_t GM_CHAT_LOG_MSG_ADD_LINE = 71;     // arg: const GmChatLogLine*
constexpr uint32_t GM_CHAT_LOG_MSG_GET_COUNT = 72;    // out: uint32_t
constexpr uint32_t GM_CHAT_LINE_MSG_SET_EXPIRED = 72; // arg: flag (by value)
constexpr uint32_t GM_CHAT_LINE_MSG_SET_TEXT = 73;    // arg: const GmChatLineText*
constexpr uint32_t GM_CHAT_LINE_MSG_GET_STATE = 74;   // out: GmChatLineState

// Notifications: the log's to the chat window, the lines' to the log.
constexpr uint32_t GM_CHAT_LOG_NOTIFY_WHISPER = 6; // param1: const char16_t* name
// param2: const std::u16string** out, the log's disclaimers, one a template type.
constexpr uint32_t GM_CHAT_LINE_NOTIFY_DISCLAIMER = 46;
constexpr uint32_t GM_CHAT_LINE_NOTIFY_NAME = 47;  // param1: const char16_t* name
constexpr uint32_t GM_CHAT_LINE_NOTIFY_EMPTY = 48; // param1: the item code

// Game events of the log.
constexpr uint32_t GM_EVENT_TEMPLATE_OPEN = 0x100001B9; // GmChatTemplateOpen

// Texts.
constexpr uint32_t GM_CHAT_TEXT_LINE = 1643; // {sender, message}
constexpr uint32_t GM_CHAT_TEXT_OBSERVER_LINE = 1644;
constexpr uint32_t GM_CHAT_TEXT_TEAM_LINE = 36304;
constexpr uint32_t GM_CHAT_TEXT_TAGGED_NAME = 2067; // {name, tag}
constexpr uint32_t GM_CHAT_TEXT_STAMP = 100270;     // {colour, clock}
constexpr uint32_t GM_CHAT_TEXT_MAIL_MARK = 57736;
constexpr uint32_t GM_CHAT_TEXT_DISCLAIMER_SKILL = 75648;
constexpr uint32_t GM_CHAT_TEXT_DISCLAIMER_EQUIP = 75647;
constexpr uint32_t GM_CHAT_PREF_TIME_STAMPS = 86;
constexpr uint32_t GM_CHAT_PREF_FILTER_FIRST = 4; // channel filters: flag preferences 4-10
constexpr uint32_t GM_CHAT_PREF_FILTER_LAST = 10;
constexpr uint32_t GM_CHAT_CHANNEL_NOT_SHOWN = 7;
constexpr uint32_t GM_CHAT_CHANNEL_MAIL = 13;

struct GmChatLogLine {
    uint32_t channel;
    const char16_t* coded;
    uint64_t fileTime;
    uint32_t expired;
};

struct GmChatLineText {
    const char16_t* coded;
    uint32_t channel;
    uint64_t fileTime;
};

// What a line shows, for the log and its tests.
struct GmChatLineState {
    uint32_t channel;
    uint32_t expired;
    uint32_t empty;
    uint32_t links; // template links
};

struct GmChatTemplateOpen {
    uint32_t zero;
    uint32_t type;
    const char16_t* code;
    const char16_t* name;
};

// clang-format off
uint32_t GmChatLogProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmChatLineProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// A line in the log: the oldest is reused at 512; expired lines come in faded.
void     GmChatLogAddLine(uint32_t log, uint32_t channel, const char16_t* coded, uint64_t fileTime,
                          bool expired);
uint32_t GmChatLogGetCount(uint32_t log);
uint32_t GmChatLogGetPage(uint32_t log);                   // the frame list of the lines
// The coded line of a chat event of the character client or the chat client; null when the
// event is not shown (channel 7, no text).
const char16_t* GmChatLogEncodeEvent(uint32_t msgId, const void* record, uint32_t* channel);
// clang-format on
