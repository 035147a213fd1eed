// The start-up patch screen: waits for a file server, installs a newer signed program or
// fetches the start-up content while it shows progress.
#pragma once

// clang-format off
bool DnSplashRun(bool interactive); // true: go on into the game
// clang-format on
