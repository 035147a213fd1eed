// Neighbours of the game view that are not built yet, declared under their own names with the
// truthful absent behaviour: frames draw nothing (through the interface's absent screens and
// dialogs), entry points answer 0 and record their calls for the tests. Each owner's work
// replaces its entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

// clang-format off
std::vector<std::string>& GmAbsentCalls();   // the calls made, "Name(args)", for tests
void                      GmAbsentRecord(const std::string& call);
// clang-format on

// Frame.

// Dialogs.

// Input.

// Events.

// Camera.

// Skill descriptions.
// The chat window's test of the chat-link modifier key (key command 148); no chat window is
// built, so the key is never held.
uint32_t GmChatIsLinkKeyDown();
