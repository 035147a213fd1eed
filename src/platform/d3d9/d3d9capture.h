// A frame the device recorded, as data: its draws (states, textures, screen-space primitives
// after the vertex programs and clipping), clears and copies, and every surface they touch as
// it stood before the frame drew. The game writes one out (HV_D3D9_CAPTURE=<file>: the first
// read of the back buffer, as the input script's "capture" line makes, writes the frame about
// to be drawn), and the benchmarks draw it again, on the device as Present draws it and
// through other renderers from the same data.
//
// The rule a reader must know: the file is outside input. Every count and size is bounded
// before it sizes anything, and indices are checked before a replay follows them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9record.h"

enum D3d9CapturedRole : uint32_t {
    D3D9_CAPTURED_OTHER,
    D3D9_CAPTURED_BACK_BUFFER,
    D3D9_CAPTURED_AUTO_DEPTH,
};

struct D3d9CapturedTexture {
    uint32_t format, width, height, levels, faces, usage, pool;
};

struct D3d9CapturedSurface {
    uint32_t format, width, height, usage, pool;
    int32_t texture; // its texture's index, or -1 for a surface of its own
    uint32_t face, level;
    uint32_t role; // D3d9CapturedRole
    int32_t pitch;
    std::vector<uint8_t> bits; // rows of `pitch` bytes, as the device keeps them
};

struct D3d9CapturedStates {
    uint32_t render[CD3d9Device::RENDER_STATES];
    uint32_t sampler[CD3d9Device::SAMPLERS][CD3d9Device::SAMPLER_STATES];
    uint32_t stage[D3D9_MAX_STAGES][CD3d9Device::STAGE_STATES];
    int32_t textures[CD3d9Device::SAMPLERS]; // texture indices, -1 unbound
};

enum D3d9CapturedKind : uint32_t {
    D3D9_CAPTURED_DRAW = 1,
    D3D9_CAPTURED_CLEAR,
    D3D9_CAPTURED_COPY
};

struct D3d9CapturedCommand {
    uint32_t kind;   // D3d9CapturedKind
    uint32_t states; // a draw's index into the frame's states
    // Surface indices: a draw's target and depth (-1: none), a clear's surface, a copy's
    // destination (surface) and source.
    int32_t target, depth, surface, source;
    D3d9Rect rect, from; // a draw's scissor, a clear's rectangle, a copy's destination and source
    uint32_t stages;     // a draw's stages before the first disabled one
    uint32_t flags, color, stencil;
    float z;
    std::vector<D3d9Primitive> primitives;
};

struct D3d9CapturedFrame {
    uint32_t width = 0, height = 0; // the back buffer's
    uint32_t settlesBefore = 0;     // parts of the frame drawn before the capture (not in it)
    std::vector<D3d9CapturedTexture> textures;
    std::vector<D3d9CapturedSurface> surfaces;
    std::vector<D3d9CapturedStates> states;
    std::vector<D3d9CapturedCommand> commands;
};

// clang-format off
// The commands the device has recorded and not yet drawn, with what they use as it stands.
bool D3d9CaptureRecorded(CD3d9Device* device, D3d9CapturedFrame* frame); // false: nothing recorded
bool D3d9CaptureWrite(const D3d9CapturedFrame& frame, const char* path);
bool D3d9CaptureRead(const char* path, D3d9CapturedFrame* frame, std::string* error);
// Indices in range and surfaces of the sizes their formats give; false with the reason.
bool D3d9CaptureCheck(const D3d9CapturedFrame& frame, std::string* error);
// clang-format on

// A captured frame's resources made again on a device whose back buffer has the frame's size
// (with a D24S8 depth buffer when the frame used the automatic one), and its commands drawn
// as Present draws a recorded frame: runs of draws and clears over the draw workers.
class CD3d9CapturedReplay {
public:
    CD3d9CapturedReplay() = default;
    CD3d9CapturedReplay(const CD3d9CapturedReplay&) = delete;
    CD3d9CapturedReplay& operator=(const CD3d9CapturedReplay&) = delete;
    ~CD3d9CapturedReplay();
    bool Open(CD3d9Device* device, const D3d9CapturedFrame& frame, std::string* error);
    void Restore(); // every surface back to what it held before the frame
    void Draw();    // the frame's commands, drawn now
    CD3d9Surface* Surface(size_t index) const { return m_surfaces[index]; }

private:
    CD3d9Device* m_device = nullptr;
    const D3d9CapturedFrame* m_frame = nullptr;
    std::vector<CD3d9Texture*> m_textures;
    std::vector<CD3d9Surface*> m_surfaces;
    std::vector<CD3d9Unknown*> m_owned;              // references the replay holds
    std::vector<std::vector<CD3d9Texture*>> m_bound; // per state block, per sampler
    std::vector<std::unique_ptr<CD3d9PrimitiveList>> m_lists;
    std::vector<D3d9Command> m_commands;
};
