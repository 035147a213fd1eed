// The account screens: the login frame of the pre-game scene, account creation and settings,
// and the concise skill text offer shown after a login. None is built yet: each stands in as
// a frame that draws nothing (the dialogs decline at once), and an automatic login reaches no
// login frame.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t UiLoginFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // screen
uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // dialog
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // dialog
uint32_t UiConciseSkillOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out); // dialog
// Logs in with the given account data as if typed; the texts are not kept.
void     UiLoginFrameLogin(uint32_t frameId, const char16_t* email, const char16_t* password,
                           const char16_t* characterName);
// clang-format on
