// The Text Services Framework side of the IME layer (UI-less): the framework objects, the
// text store over the focused edit text and the sinks that turn compositions, selections,
// candidate lists, readings and open states into the IMM path's records. Called by the IME
// layer only; everything posts through the input queue, nothing while shutting down.
#pragma once

#include <cstdint>

struct OsWindowMsg;

// clang-format off
bool CtfInitialize();                      // false leaves the IME layer in IMM mode
void CtfSetWindow(uint32_t window);        // activates for UI elements; text store and context
void CtfShutdown();
void CtfEnable();                          // the input document gets the focus; posts the status
void CtfDisable();                         // the empty document gets the focus
void CtfOnSetFocus();
void CtfCloseCandidates();
void CtfSelectCandidate(uint32_t index);
void CtfEndComposition();                  // cancel and complete alike
void CtfSetOwnUi(bool own);
void CtfSetText(const char16_t* text, unsigned count);
void CtfSetSelection(int cursor, int a, int b);
void CtfSetCandidateRect(int left, int top, int right, int bottom);
bool CtfPeekMessage(OsWindowMsg* msg);
int  CtfGetMessage(OsWindowMsg* msg, bool* consumed);
// clang-format on
