#include "engine/gr/dx9/dx9stage.h"

#include "engine/gr/dx9/dx9state.h"

namespace {

constexpr uint32_t RS_FILLMODE = 8;
constexpr uint32_t RS_ALPHATESTENABLE = 15;
constexpr uint32_t RS_SRCBLEND = 19;
constexpr uint32_t RS_DESTBLEND = 20;
constexpr uint32_t RS_CULLMODE = 22;
constexpr uint32_t RS_ALPHAREF = 24;
constexpr uint32_t RS_ALPHAFUNC = 25;
constexpr uint32_t RS_ALPHABLENDENABLE = 27;
constexpr uint32_t RS_STENCILPASS = 55;
constexpr uint32_t RS_STENCILFUNC = 56;

enum : uint32_t {
    ZERO = 1,
    ONE = 2,
    SRCCOLOR = 3,
    INVSRCCOLOR = 4,
    SRCALPHA = 5,
    INVSRCALPHA = 6,
    DESTCOLOR = 9,
};

struct BlendRow {
    uint32_t src, dest, alphaTest, haze;
};

// Haze colour DX_HAZE_OF_CONTEXT stands for the context's colour: no row uses that value
// as a colour of its own.
constexpr BlendRow BLEND[DX_BLEND_MODES] = {
    {ONE, ZERO, 0, DX_HAZE_OF_CONTEXT},
    {ONE, ZERO, 1, DX_HAZE_OF_CONTEXT},
    {ONE, ZERO, 1, DX_HAZE_OF_CONTEXT},
    {ONE, ONE, 0, 0x00000000},
    {SRCALPHA, ONE, 1, 0x00000000},
    {ONE, SRCALPHA, 1, 0x00000000},
    {ONE, INVSRCCOLOR, 0, 0x00000000},
    {SRCALPHA, INVSRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {INVSRCALPHA, SRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {SRCCOLOR, INVSRCCOLOR, 0, 0x00000000},
    {INVSRCCOLOR, SRCCOLOR, 0, 0xFFFFFFFF},
    {ONE, INVSRCALPHA, 0, 0x00000000},
    {INVSRCALPHA, ONE, 1, 0x00000000},
    {DESTCOLOR, ZERO, 0, 0xFFFFFFFF},
    {DESTCOLOR, SRCCOLOR, 0, 0xFF7F7F7F},
    {ZERO, INVSRCCOLOR, 0, 0x00000000},
    {ZERO, ONE, 0, DX_HAZE_OF_CONTEXT},
    {ONE, ZERO, 1, DX_HAZE_OF_CONTEXT},
    {ONE, ZERO, 1, DX_HAZE_OF_CONTEXT},
    {SRCALPHA, ONE, 1, 0x00000000},
    {ONE, SRCALPHA, 1, 0x00000000},
    {SRCALPHA, INVSRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {INVSRCALPHA, SRCALPHA, 1, DX_HAZE_OF_CONTEXT},
    {ZERO, ZERO, 0, DX_HAZE_OF_CONTEXT},
};

} // namespace

bool IDxStageRenderString(uint32_t blendMode, uint32_t passTexFlags, uint32_t materialFlags,
                          uint32_t alphaRefRaised, std::vector<uint32_t>* out) {
    if (blendMode >= DX_BLEND_MODES)
        return false;
    uint32_t values[SHADER_RS_COUNT];
    uint64_t named = 0;
    auto name = [&](uint32_t state, uint32_t value) {
        named |= uint64_t{1} << state;
        values[state] = value;
    };
    const BlendRow& row = BLEND[blendMode];
    if (blendMode != 0) {
        name(RS_SRCBLEND, row.src);
        name(RS_DESTBLEND, row.dest);
        name(RS_ALPHABLENDENABLE, 1);
    }
    if (row.alphaTest) {
        name(RS_ALPHATESTENABLE, 1);
        if (blendMode == 5) {
            name(RS_ALPHAREF, 0);
            name(RS_ALPHAFUNC, 7);
        } else {
            uint32_t base = alphaRefRaised ? 192 : (blendMode == 1 || blendMode == 2) ? 128 : 1;
            bool below = blendMode == 2 || blendMode == 8;
            name(RS_ALPHAREF, below ? 255 - base : base);
            name(RS_ALPHAFUNC, below ? 4 : 7);
        }
    }
    name(RS_CULLMODE, (materialFlags & 0x4) ? 3 : (materialFlags & 0x8) ? 2 : 1);
    if (passTexFlags & 0x400000)
        name(RS_FILLMODE, 2);
    if (materialFlags & 0x800000)
        name(RS_STENCILPASS, 4);
    else if (materialFlags & 0x1000000)
        name(RS_STENCILPASS, 5);
    else if (materialFlags & 0x2000000)
        name(RS_STENCILFUNC, 2);
    else
        name(RS_STENCILPASS, 3);
    // Only states away from their defaults enter the string.
    uint32_t masks[2] = {0, 0};
    std::vector<uint32_t> kept;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state) {
        if (!((named >> state) & 1) || values[state] == IDxShaderStateDefaultRs(state))
            continue;
        masks[state / 32] |= 1u << (state % 32);
        kept.push_back(values[state]);
    }
    out->push_back(masks[0]);
    out->push_back(masks[1]);
    out->insert(out->end(), kept.begin(), kept.end());
    return true;
}

uint32_t IDxStageHazeColor(uint32_t blendMode, uint32_t contextHazeColor) {
    if (blendMode >= DX_BLEND_MODES || BLEND[blendMode].haze == DX_HAZE_OF_CONTEXT)
        return contextHazeColor;
    return BLEND[blendMode].haze;
}
