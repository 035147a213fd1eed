// The bridge to the outside music library ("ds_Halvorn.dll"): found through the machine's
// registry, loaded at sound start-up, asked for a music stream with a block of game-state
// values, and pulled for PCM by the decode thread. Calls with any id but the current one do
// nothing and answer 0, so a stopped stream's task cannot disturb a newer stream.
#pragma once

#include <cstdint>

struct SndFormat;

constexpr int32_t ARTISTRY_NOT_INSTALLED = 0;
constexpr int32_t ARTISTRY_INSTALLED = 1; // the registry names it, but it did not load
constexpr int32_t ARTISTRY_LOADED = 2;
constexpr int32_t ARTISTRY_STREAMING = 3;
constexpr const char* ARTISTRY_LIBRARY = "ds_Halvorn.dll";

// clang-format off
bool     ArtistryLibStartup();                         // false when absent or refused
void     ArtistryLibShutdown();
uint32_t ArtistryLibStart(const int32_t block[6]);     // stream id; 0: no stream
void     ArtistryLibStop(uint32_t id);
bool     ArtistryLibGetFormat(uint32_t id, SndFormat* format);
uint32_t ArtistryLibGetData(uint32_t id, void* dest, uint32_t bytes); // bytes delivered
int32_t  ArtistryLibGetVolume(uint32_t id);            // millibels
int32_t  ArtistryLibGetState();                        // ARTISTRY_*
// clang-format on
