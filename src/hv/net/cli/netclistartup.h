// Start and stop of the login and network client, as the program's start-up calls them.
// The client is not built yet: no login server is kept, its start connects nothing and
// reports success so that the game loop runs, and its stop has nothing to close.
#pragma once

#include <cstdint>

// clang-format off
void     NetCliSetLoginServer(const char16_t* address); // host or address, optional ":port"
bool     NetCliStartup(uint32_t loginPort);             // game thread; false: start-up quits
void     NetCliShutdown();                              // safe after a failed start
uint32_t NetCliGetLoginPort();                          // what start-up passes to NetCliStartup
// clang-format on
