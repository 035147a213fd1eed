// The device's recorded frame: the commands still frames keep until Present, and the state
// blocks and primitive lists they point at. Shared by the recording (d3d9still.cpp) and the
// capture that writes a frame out and draws it again (d3d9capture.cpp).
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9raster.h"

enum class D3d9CommandKind : uint32_t { DRAW = 1, CLEAR, COPY, PRESENT };

// The states one or more recorded draws read, copied once per change.
struct D3d9StateBlock {
    uint32_t renderStates[CD3d9Device::RENDER_STATES];
    uint32_t samplerStates[CD3d9Device::SAMPLERS][CD3d9Device::SAMPLER_STATES];
    uint32_t stageStates[D3D9_MAX_STAGES][CD3d9Device::STAGE_STATES];
    CD3d9Texture* textures[CD3d9Device::SAMPLERS];
    uint64_t hash; // of the states, not of the texture pointers
};

struct D3d9Command {
    D3d9CommandKind kind;
    D3d9DrawState state;      // a draw's, reading its block
    CD3d9PrimitiveList* list; // a draw's primitives
    CD3d9Surface* surface;    // a clear's target, a copy's destination
    CD3d9Surface* source;     // a copy's source
    D3d9Rect rect, from;      // a clear's rectangle, a copy's destination and source
    uint32_t flags, color, stencil;
    float z;
};

struct D3d9Recording {
    bool on = false;        // this frame records
    bool replaying = false; // the recorded commands are being drawn
    bool settled = false;   // some of this frame was drawn before Present
    // The hash after each command, this frame's and the last one's: once they part, the
    // frame cannot be kept and the rest of it draws at once, as without recording.
    std::vector<uint64_t> trail, lastTrail;
    bool diverged = false;
    uint32_t settles = 0; // commands of this frame drawn before now, in so many settles
    std::vector<D3d9Command> commands;
    std::vector<std::unique_ptr<CD3d9PrimitiveList>> lists; // kept with their storage
    size_t listsUsed = 0;
    std::vector<std::unique_ptr<D3d9StateBlock>> blocks;
    size_t blocksUsed = 0;
    size_t primitives = 0;
    uint64_t mark = 1;        // resources the commands use carry it; new after each settle
    uint64_t frame = 0;       // surfaces the frame overwrote whole carry it
    uint64_t hash = 0;        // from the seed at each frame's start
    uint64_t presentHash = 0; // the frame's, at its Present
    uint64_t shownHash = 0;   // the last presented frame's
    bool shownValid = false;  // the picture holds that frame and the surfaces its results
    D3d9StillMode mode = D3D9_STILL_ON; // this frame's
    bool checking = false;              // this frame would be kept: drawn and compared
    D3d9StillCounts counts{};
    float constants[256][4] = {}; // the vertex-shader constants last hashed
    uint64_t constantsHash = 0;
    bool constantsKnown = false;
};
