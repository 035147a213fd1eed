// The store page elements: the small classes the store window builds its pages from by name.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Store page elements, found by the element names of the store's page table. The logo raises
// notification 6 on a press of the first button; the store answers the state broadcast.
constexpr uint32_t UI_STORE_MSG_GET_STATE = 0x20000004; // out: uintptr_t, preset 0
constexpr uint32_t UI_STORE_LOGO_NOTIFY_CLICK = 6;

// clang-format off
uint32_t  UiStoreBtnCancelProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // "BtnCancel"
uint32_t  UiStoreBtnCheckoutProc(const FrameMsgHdr* hdr, const void* arg, void* out); // "CheckoutNext"
uint32_t  UiStoreBtnNextProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // "BtnNext", "NewNext", "LoginNext"
uint32_t  UiStoreBtnPrevProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // "BtnPrev", "BtnShopPrev"
uint32_t  UiStoreWarningProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // "Warning"
uint32_t  UiStoreTopBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // "TopBar"
uint32_t  UiStoreLogoProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // "Logo"
FrameProc UiStoreGetElementProc(const char16_t* elementName); // null: not one of these
// clang-format on
inline constexpr auto& UiBtnCancelProc = UiStoreBtnCancelProc;
inline constexpr auto& UiBtnCheckoutNextProc = UiStoreBtnCheckoutProc;
inline constexpr auto& UiBtnNextProc = UiStoreBtnNextProc;
inline constexpr auto& UiBtnPrevProc = UiStoreBtnPrevProc;
inline constexpr auto& StoreWarningProc = UiStoreWarningProc;
inline constexpr auto& StoreTopBarProc = UiStoreTopBarProc;
inline constexpr auto& StoreLogoProc = UiStoreLogoProc;

// Interface sounds of the controls, through the player the interface set (silent before).
void UiCtlPlaySound(uint32_t fileId);
