// Neighbours of the download module that are not built yet: the start-up patch screen and
// the download progress tracker. Until they are, the patch screen lets start-up go on at
// once without checking the program version, and no tracker runs: no loading screen is
// ever shown and the hold is ignored.
#pragma once

// clang-format off
bool DnSplashRun(bool interactive); // true: go on into the game
void ITrackStart(bool hold, bool loadingScreen);
void ITrackStop();
void ITrackClearHold();
bool ITrackIsLoadingScreenActive();
// clang-format on
