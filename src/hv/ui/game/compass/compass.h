// The compass: the round radar of the playing screen. It shows, up to 4500 world units around
// the agent the camera follows, the minimap, the map markers, the agents and the active quest
// under a bezel whose rose turns with the camera (or stays north-up with the compass lock). The
// frame owns its pieces, made on the first paint, and routes frame messages, its own messages
// and game events to them; every piece maps through compassint's one world mapping.
#pragma once

#include <cstdint>
#include <memory>

#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/game/compass/compassint.h"

class CompassAiControl;
class CompassCanvas;
class CompassMarkers;
class CompassModel;
class CompassMap;
class CompassTarget;

// The compass's own messages (FrameSendMsg).
constexpr uint32_t COMPASS_MSG_DROP = 70;     // arg FrameDragMsg* of the game view; out: 1 placed
constexpr uint32_t COMPASS_MSG_PLACE = 71;    // arg {x, y} world: the armed flag goes there
constexpr uint32_t COMPASS_MSG_IS_ARMED = 72; // out: 1 when a flag is armed
constexpr uint32_t COMPASS_MSG_PATH = 73;     // arg {count, points}: a path stroke
constexpr uint32_t COMPASS_MSG_FLAG_KEY = 74; // arg: world-flag index 0..7, 8 cancel (a value)
constexpr uint32_t COMPASS_MSG_CLEAR_FLAGS = 75; // every placed flag is cleared
constexpr uint32_t COMPASS_MSG_GET_ARMED = 76;   // out: the armed flag (8: none)
constexpr uint32_t COMPASS_MSG_IS_PLACED = 77;   // arg: flag (a value); out: 1 when placed

// Message 73's record: a path of world points.
struct CompassPathMsg {
    uint32_t count;
    const float* points; // x, y pairs
};

constexpr uint32_t COMPASS_KEY_TIMER = 0; // the flag hot key's second press window
constexpr float COMPASS_KEY_SECONDS = 0.2f;
constexpr float COMPASS_ASPECT = 1.1f; // height : width
constexpr float COMPASS_CENTRE_SMOOTHING = 0.5f;

// The record of a compass frame.
struct Compass {
    Compass();
    ~Compass();
    uint32_t armed = COMPASS_FLAG_NONE;
    float width = 0, height = 0;
    CompassVec view = {0, 1};
    bool startDragPending = false;
    uint32_t pendingKey = COMPASS_FLAG_NONE;
    uint32_t frameId = 0;
    uint32_t hoveredMarker = 0;
    UiSpring2 centre = {COMPASS_CENTRE_SMOOTHING, {0, 0}, {0, 0}, {0, 0}};
    CompassRect rect = {};
    std::unique_ptr<CompassAiControl> aiControl; // only while hero flags are usable
    std::unique_ptr<CompassCanvas> canvas;
    std::unique_ptr<CompassModel> bezel;
    std::unique_ptr<CompassMap> map;
    std::unique_ptr<CompassMarkers> markers;
    std::unique_ptr<CompassTarget> target;
    HandleRec* buttonImages = nullptr; // the flag buttons
    HandleRec* iconImages = nullptr;   // the flag icons
};

struct CompassLayout {
    CompassRect disc; // the compass rectangle: the upper square
    float ring;       // side of the flag ring's square, from the lower-left corner
};

// clang-format off
uint32_t       GmCompassProc(const FrameMsgHdr* hdr, const void* arg, void* out);
CompassLayout  CompassLayoutFor(float width, float height);   // the paint's rectangles
FramePoint     CompassMeasure(FramePoint requested);          // keeps width : height = 1 : 1.1
// The marker tip hangs below the point in the screen's upper half, rises above it in the
// lower; it sits toward the screen's middle. Answers the placement value and the offset.
uint32_t       CompassMarkerTipPlacement(FramePoint middle, FramePoint root, CompassVec at,
                                         FramePoint* offset);
Compass*       CompassFromFrame(uint32_t frame);              // null: not a compass
CompassVec     CompassCentreTarget(CompassVec previous);      // the followed agent or marker
// clang-format on
