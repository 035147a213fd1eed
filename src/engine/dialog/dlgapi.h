// The engine's message dialog: a popup with a scrollable message, one to three push buttons
// chosen by style and an optional check box. It tells its parent which button was used and
// then closes itself, unless the parent destroyed it first or its style keeps it open.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t DLG_MSG_STYLE_BTN_OK = 0x1000;
constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr uint32_t DLG_MSG_STYLE_BTN_YES = 0x4000;
constexpr uint32_t DLG_MSG_STYLE_BTN_LEFT = 0x8000;
constexpr uint32_t DLG_MSG_STYLE_BTN_THIRD = 0x10000;
constexpr uint32_t DLG_MSG_STYLE_ICON_WARNING = 0x20000;  // image 2 of the shared list
constexpr uint32_t DLG_MSG_STYLE_ICON_QUESTION = 0x40000; // image 1
constexpr uint32_t DLG_MSG_STYLE_ICON_INFO = 0x80000;     // image 0
constexpr uint32_t DLG_MSG_STYLE_STAY_OPEN = 0x100000;
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

constexpr uint32_t DLG_MSG_SKIN_QUERY = 70; // out: DlgMsgSkin, answered by a class above
constexpr uint32_t DLG_MSG_IS_CHECKED = 71;
constexpr uint32_t DLG_MSG_SET_TEXT = 72;
constexpr uint32_t DLG_MSG_SET_BTN2_TEXT = 73;
constexpr uint32_t DLG_MSG_SET_CHECKED = 74;
constexpr uint32_t DLG_MSG_SET_CHECK_TEXT = 75;
constexpr uint32_t DLG_MSG_SET_BTN4_TEXT = 76;
constexpr uint32_t DLG_MSG_SET_BTN5_TEXT = 77;
constexpr uint32_t DLG_MSG_SET_BTN6_TEXT = 78;
constexpr uint32_t DLG_MSG_SET_ICON = 79; // arg: const CtlImageProps*

constexpr uint32_t DLG_MSG_NOTIFY_LINK = 6; // param1: the link's value
constexpr uint32_t DLG_MSG_NOTIFY_BTN2 = 7;
constexpr uint32_t DLG_MSG_NOTIFY_CHECK = 8; // param1: 1 checked, 0 unchecked
constexpr uint32_t DLG_MSG_NOTIFY_BTN4 = 9;
constexpr uint32_t DLG_MSG_NOTIFY_BTN5 = 10;
constexpr uint32_t DLG_MSG_NOTIFY_BTN6 = 11;

struct DlgMsgSkin {
    FrameProc buttonClass;
    FrameProc textClass;
};

// clang-format off
uint32_t DlgMsgProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {coded text} record or null
uint32_t DlgMsgIsChecked(uint32_t frameId);
void     DlgMsgSetChecked(uint32_t frameId, uint32_t checked);
void     DlgMsgSetText(uint32_t frameId, const char16_t* codedText);
// The icons of every message dialog; released when the event context quits.
void     DlgMsgSetImageList(HFrameImageList imageList);
void     IDlgMsgKeepImageList(HFrameImageList imageList); // the shared reference alone
void     IDlgMsgReleaseImageList();
// clang-format on
