// The playing screen's floating dialogs: one constant table of 57 rows; dialog i lives as child
// 18 + i of the game view, and its open state and placement survive in the window preferences.
#pragma once

#include <cstdint>

constexpr uint32_t GM_DIALOG_COUNT = 57;

// clang-format off
uint32_t GmViewOpenDialog(uint32_t frame, uint32_t dialog, bool open, uintptr_t parameter); // the dialog frame, or 0
void     GmViewToggleDialog(uint32_t frame, uint32_t dialog, uintptr_t parameter);
void     GmViewPlaceFromPref(uint32_t dialogFrame, bool keepWidth, bool keepHeight, uint32_t windowPref);
void     GmViewSaveDialogPlacement(uint32_t dialogFrame, uint32_t windowPref);
void     GmViewReopenDialogs(uint32_t frame);              // at map entry
void     GmViewRefreshDialogLabels(uint32_t frame);        // key bindings changed
void     GmViewOnPlacementChanged(uint32_t frame, uint32_t child); // event 0x10000083
void     GmViewCloseNpcDialogs(uint32_t frame);
void     GmViewCloseAllDialogs(uint32_t frame);            // but trade; a dialog may veto
uint32_t GmViewStartMenuCommand(uint32_t frame, uint32_t item);
uint32_t GmViewTemplateDialog(uint32_t templateDialog);    // a dialog index
// A notification of a floating dialog (message 46 from codes 18..74); out may take an answer.
uint32_t GmViewOnDialogNotify(uint32_t frame, uint32_t dialog, uint32_t notification,
                              const void* data, void* out);
// clang-format on
