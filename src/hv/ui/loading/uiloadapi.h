// The loading screen: it covers the interface while the client travels to a map, with a still
// of the map being left or the destination's art, the destination's name, the download's
// progress and the game server's address. Its state is the module's, not the frame's: at most
// one loading screen exists at a time. It holds the device's frame cap at 60 while it lives and
// tracks downloads as the loading screen.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

struct DownloadTrackInfo;

constexpr uint32_t UI_LOADING_MSG_FADE_OUT = 70;
constexpr uint32_t UI_LOADING_ARTS = 27;          // art index 0 and any past 26: the default
constexpr uint32_t UI_LOADING_NO_SNAPSHOT = 855;  // this destination never shows a still
constexpr uint32_t UI_LOADING_FRAME_CAP = 60;     // frames per second while loading
constexpr uint32_t UI_LOADING_BAND_FILE = 205453; // the band along the top
constexpr uint32_t UI_LOADING_UPDATE_MS = 100;    // progress texts change at most this often

// Children of the loading frame.
enum : uint32_t {
    UI_LOADING_BAND = 0,
    UI_LOADING_SERVER_IP = 1,
    UI_LOADING_BAR = 2,
    UI_LOADING_MISSION = 3,
    UI_LOADING_STATE = 4,
    UI_LOADING_FILES = 5,
    UI_LOADING_BACKGROUND = 6,
    UI_LOADING_BANNER = 8,
};

// The create parameter, filled by the broadcaster of "travel begins".
struct UiLoadingParams {
    uint32_t mission;
    uint32_t snapshot; // 1: a still of the current map, which is the destination's
    uint32_t tracking; // passed on to the download tracker
};

// What the screen asks of textures, the device, the mission client and the download tracker;
// tests replace it.
struct UiLoadingSource {
    HandleRec* (*texture)(uint32_t fileId, uint32_t flags); // null when it cannot load
    HandleRec* (*snapshot)(FramePoint* naturalSize);      // a still of the current map; null: none
    HandleRec* (*backgroundMaterial)(HandleRec* texture); // null when the device refuses it
    HandleRec* (*bandMaterial)(HandleRec* texture);
    bool (*serverAddress)(char16_t* text, unsigned chars); // false until the address is known
    void (*progress)(DownloadTrackInfo* info);
};

using UiLoadingBannerDraw = void (*)(uint32_t frameId, FramePoint size, uint32_t layer);

// clang-format off
uint32_t UiLoadingFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiLoadingParams*
uint32_t UiLoadingBannerProc(const FrameMsgHdr* hdr, const void* arg, void* out); // child 8
uint32_t UiLoadingArtFile(uint32_t artIndex);                 // the archive file of an art index
void     UiLoadingSetBanner(UiLoadingBannerDraw draw);        // the interface's bottom banner; null: none
void     UiLoadingSetSourceForTest(const UiLoadingSource* source); // null: the system's
// The system's still of the current map: null without a map, a device that can read back its
// frame, or a screen size.
HandleRec* UiLoadingMapSnapshot(FramePoint* naturalSize);
// clang-format on
