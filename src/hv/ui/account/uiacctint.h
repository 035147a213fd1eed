// Inside the account screens: the login page and the services the interface set.
#pragma once

#include "hv/ui/account/uiacctapi.h"

// clang-format off
uint32_t UiLoginPageProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiLoginDefaults*
const UiAcctServices* UiAcctGetServices();                                  // null until set
// Text textId with one literal parameter (type 7) taken from outside: shown, never read as markup.
const char16_t* UiAcctMarkupParam(uint32_t textId, const char16_t* literal);   // scratch
// clang-format on
