// The drawing pipeline of the device: screen-space vertices in, pixels out. The draw calls
// (d3d9draw.cpp) fetch, transform and clip; this part sets up triangles and lines, walks
// their pixels and runs the texture stages, fog, alpha test, stencil, depth and blending.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/d3d9/d3d9int.h"

constexpr uint32_t D3D9_MAX_TEXCOORDS = 8;
constexpr uint32_t D3D9_FAST_LEVELS = 16; // levels of the largest texture: 32768 texels a side

// Blending of 8-bit ARGB words in fixed point: each channel s fs + d fd over 255, to the
// nearest, at most 255, the factors as 8-bit values (one is 255). Every blend of an 8-bit
// target takes these steps.
uint32_t ID3d9Blend8(uint32_t src, uint32_t dst, uint32_t srcFactor, uint32_t dstFactor);
// dst[i] = ID3d9Blend8(src[i], dst[i] | opaque, ...) | opaque for i < count, on one of the
// paths below; opaque is 0, or 0xFF000000 for a target whose alpha reads and writes as 255.
enum { D3D9_BLEND_PATH_PLAIN, D3D9_BLEND_PATH_SSE2, D3D9_BLEND_PATH_AVX2, D3D9_BLEND_PATHS };
void ID3d9BlendRun(const uint32_t* src, uint32_t* dst, uint32_t count, uint32_t srcFactor,
                   uint32_t dstFactor, uint32_t path, uint32_t opaque = 0);
// The same for the pixels whose `pass` word is all ones (an alpha test's verdicts); the
// others (pass 0) stay as they are.
void ID3d9BlendRunPassed(const uint32_t* src, const uint32_t* pass, uint32_t* dst, uint32_t count,
                         uint32_t srcFactor, uint32_t dstFactor, uint32_t path,
                         uint32_t opaque = 0);
bool ID3d9BlendPathRuns(uint32_t path); // whether this processor runs the path
uint32_t ID3d9BlendFastestPath();       // the widest path that runs, chosen once

// Byte k as a channel: k / 255 exactly, without a division per use.
inline constexpr std::array<float, 256> D3D9_UNIT = [] {
    std::array<float, 256> table{};
    for (uint32_t k = 0; k < 256; ++k)
        table[k] = static_cast<float>(k) / 255.0f;
    return table;
}();

// A vertex after the viewport: x, y in pixels, z in 0..1, rhw = 1 / w (1 for pre-transformed
// vertices); colours, texture coordinates and fog are interpolated perspective-correct.
struct D3d9ScreenVertex {
    float x, y, z, rhw;
    float color[2][4]; // diffuse, specular: r, g, b, a
    float tex[D3D9_MAX_TEXCOORDS][4];
    float fog;
};

// What one draw reads: the device's state at the call and the surfaces it writes.
struct D3d9DrawState {
    const uint32_t* renderStates;
    const uint32_t (*samplerStates)[CD3d9Device::SAMPLER_STATES];
    const uint32_t (*stageStates)[CD3d9Device::STAGE_STATES];
    CD3d9Texture* const* textures;
    CD3d9Surface* target;
    CD3d9Surface* depth; // null: no depth or stencil test
    D3d9Rect scissor;    // the viewport: no pixel outside it is written
    uint32_t stages;     // stages before the first disabled one
    // Rows y with (y / bandRows) % bandCount == bandIndex are this pass's; one band: all.
    uint32_t bandRows = 1, bandCount = 1, bandIndex = 0;
};

void ID3d9RasterTriangle(const D3d9DrawState& state, const D3d9ScreenVertex& a,
                         const D3d9ScreenVertex& b, const D3d9ScreenVertex& c);
void ID3d9RasterLine(const D3d9DrawState& state, const D3d9ScreenVertex& a,
                     const D3d9ScreenVertex& b);
// Sampling: the texture bound to a sampler at a coordinate (u, v, and the direction's third
// component for cube maps); the level follows the coordinate's change per pixel along x and y.
D3d9Color ID3d9Sample(const D3d9DrawState& state, uint32_t sampler, const float coord[3],
                      const float ddx[2], const float ddy[2]);
void ID3d9SampleInto(const D3d9DrawState& state, uint32_t sampler, const float coord[3],
                     const float ddx[2], const float ddy[2], D3d9Color* out); // the same

// Four channels r, g, b, a in one register; each lane takes the scalar steps exactly.
typedef float D3d9Vec4 __attribute__((vector_size(16)));

// std::clamp to 0..1 lane by lane: a NaN stays NaN, as it does in the scalar steps.
inline D3d9Vec4 ID3d9Saturate(D3d9Vec4 v) {
    const D3d9Vec4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    v = v < zero ? zero : v;
    return one < v ? one : v;
}

// A sampler the row walk serves itself: DXT1-DXT5 or a plain 8-, 16- or 32-bit format, each axis
// wrapped on power-of-two levels or clamped, linear filters, any mip filter.
struct D3d9FastLevel {
    const uint8_t* bits;
    int32_t pitch;
    float widthF, heightF;
    uint32_t maskX, maskY; // the last texel of each axis: a mask when wrapping
};
struct D3d9FastQuad;
struct D3d9FastSampler {
    D3d9FastLevel level[D3D9_FAST_LEVELS];
    uint32_t levels, base;
    uint32_t format;
    // The format's tap loop: four lanes, lane k on level[k], the lanes set in `lanes`.
    void (*sampleLevels)(const D3d9FastSampler& sampler, const uint32_t level[4],
                         const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]);
    // Where set, lower and upper levels in one pass: each lane in `lanes` on lower[k], mixed
    // by fraction[k] with upper[k] where `mixed`, as sampleLevels twice would give.
    void (*sampleMixed)(const D3d9FastSampler& sampler, const uint32_t lower[4],
                        const uint32_t upper[4], const float fraction[4], uint32_t mixed,
                        const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]);
    bool clampU, clampV;
    bool mipmapped;
    bool mipPoint; // the nearest level, not a mix of two
    bool wide;     // its steps compiled for AVX2 (ID3d9UseWideSampling)
    float bias;
    bool constant; // every texel the same: the sampler gives constantTexel
    D3d9Vec4 constantTexel;
    // One level a footprint (no mip filter, the nearest level, or one level from the base):
    // the base plus the count of pointHigh[k] at or below the footprint, k < pointSteps;
    // a footprint in some [pointLow[k], pointHigh[k]) takes the logarithm instead.
    uint32_t pointSteps;
    float pointLow[D3D9_FAST_LEVELS], pointHigh[D3D9_FAST_LEVELS];
};
// False when the sampler's texture or states are not that case.
bool ID3d9FastSamplerSetup(const D3d9DrawState& state, uint32_t sampler, D3d9FastSampler* out);
// Four pixels' coordinates, lane by lane, with those of their neighbours beside and below.
struct D3d9FastQuad {
    D3d9Vec4 u, v, ux, vx, uy, vy;
};
// What ID3d9SampleInto gives for such a sampler, bit for bit, on each lane set in `lanes`
// (bit k: lane k); the other lanes of `out` are left alone.
void ID3d9FastSample4(const D3d9FastSampler& sampler, const D3d9FastQuad& quad, uint32_t lanes,
                      D3d9Vec4 out[4]);

// Four lanes' levels as ID3d9FastSample4 chooses them: lane k on lower[k], mixed with
// upper[k] by fraction[k] where bit k of `mixed` is set.
struct D3d9FastLanesLod {
    uint32_t lower[4], upper[4];
    float fraction[4];
    uint32_t mixed;
};
void ID3d9FastChoose4(const D3d9FastSampler& sampler, const D3d9FastQuad& quad, uint32_t lanes,
                      D3d9FastLanesLod* out);
// ID3d9FastSample4 on the levels ID3d9FastChoose4 chose for this sampler, or for another
// that chooses the same levels.
void ID3d9FastSampleLanes(const D3d9FastSampler& sampler, const D3d9FastLanesLod& lod,
                          const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]);
// Whether two samplers choose the same levels for every footprint (the same size of the
// largest level, levels, base level, mip filter and bias).
bool ID3d9FastSameLevels(const D3d9FastSampler& a, const D3d9FastSampler& b);

// A sampler's levels for one footprint: what ID3d9FastSample4 works out per lane, worked out
// once for a triangle whose steps per pixel are the same everywhere (one rhw at every corner).
struct D3d9FastLod {
    uint32_t lower, upper;
    float fraction; // of the way to `upper`, when mixed
    bool mixed;
};
// The choice ID3d9SampleInto makes for steps ddx, ddy.
D3d9FastLod ID3d9FastLodFor(const D3d9FastSampler& sampler, const float ddx[2], const float ddy[2]);
// ID3d9FastSample4 at the coordinates (quad.u, quad.v) on levels chosen before; the
// neighbours' coordinates are not read.
void ID3d9FastSampleAt(const D3d9FastSampler& sampler, const D3d9FastLod& lod,
                       const D3d9FastQuad& quad, uint32_t lanes, D3d9Vec4 out[4]);

// Texture stages the row walk runs itself, four pixels at a time: up to D3D9_FAST_STAGES
// stages of any operation, each stage's texture one the fast sampler takes (or none bound,
// or none read). Each pixel takes RunStages' steps on the same values, so the colours are
// its own bit for bit.
constexpr uint32_t D3D9_FAST_STAGES = 4;
struct D3d9FastProgramStage {
    const uint32_t* states; // the stage's states
    uint32_t set;           // the coordinate set it reads
    uint32_t colorOp, alphaOp;
    uint32_t colorArg[2], alphaArg[2];
    bool samples;   // an argument or the operation reads the texel
    bool unbound;   // no texture: the texel is (0, 0, 0, 1)
    bool bump;      // bump mapping: its texel moves the next stage's coordinates
    bool bumped;    // moved by the stage before, through bumpMatrix (00, 01, 10, 11)
    bool projected; // its coordinates divided by their fourth
    float bumpMatrix[4];
    // The first stage whose levels this one's are: the same set and ID3d9FastSameLevels.
    uint32_t levelsOf;
    D3d9FastSampler sampler;
};
struct D3d9FastProgram {
    bool on;
    uint32_t stages;
    D3d9FastProgramStage stage[D3D9_FAST_STAGES];
    D3d9Vec4 factor;
    bool projects; // some stage samples projected coordinates
};
// False when the draw's stages are not that case.
bool ID3d9FastProgramSetup(const D3d9DrawState& state, D3d9FastProgram* out);
// One stage's colour (its states in `stageStates`) from the diffuse colour, the colour so far
// and its texel: the step of the stage loop and of the program alike.
D3d9Vec4 ID3d9StageColor(const uint32_t* stageStates, const D3d9Vec4& diffuse,
                         const D3d9Vec4& current, const D3d9Vec4& texel, const D3d9Vec4& factor);
// The stages' colours of the lanes set in `lanes`: lane k from diffuse[k] and, for each
// stage s that samples, texels[s][k].
void ID3d9FastProgramColors(const D3d9FastProgram& program, const D3d9Vec4 diffuse[4],
                            const D3d9Vec4 (*texels)[4], uint32_t lanes, D3d9Vec4 out[4]);
// The same for all four lanes a channel a register: diffuse[c] and out[c] hold channel c
// (r, g, b, a) of pixels 0-3, a pixel a lane, each lane taking the steps above; the texels
// are by pixel, as above.
void ID3d9FastProgramChannels(const D3d9FastProgram& program, const D3d9Vec4 diffuse[4],
                              const D3d9Vec4 (*texels)[4], D3d9Vec4 out[4]);
// The same compiled for AVX2, for processors that have it.
void ID3d9FastProgramChannelsAvx2(const D3d9FastProgram& program, const D3d9Vec4 diffuse[4],
                                  const D3d9Vec4 (*texels)[4], D3d9Vec4 out[4]);

// Tests: DXT1 lanes between two levels eight samples at a time, and the other tap loops and the
// level choice compiled for AVX2, where the processor has it (true, the default), or four
// lanes at a time on the base instruction set; both give the same texels. Read at sampler
// setup.
void ID3d9UseWideSampling(bool wide);

// Tests: every pixel on its own (true) instead of rows at a time; both draw the same.
void ID3d9UsePlainRaster(bool plain);

// Tests and benchmarks: draws of several stages through the stage program (true, the
// default) or the general stage loop; both draw the same. Read per draw.
void ID3d9UseFastProgram(bool program);

// Tests: the row walk's four-pixel shading compiled for AVX2 where the processor has it
// (true, the default) or for the base instruction set; both draw the same. Read per draw.
void ID3d9UseWideShading(bool wide);

// Interface drawing in fixed point: the colours of an affine triangle's pixels from one
// level of an 8-bit texture (A8R8G8B8, X8R8G8B8 or A8), bilinear with 8-bit weights, through
// a stage that multiplies two operands. Every quantity is a plane in integers, stepped per
// pixel: texel coordinates in 16.16 (less half a texel, plus half a weight step, so that the
// top eight fraction bits are the weight rounded), diffuse channels in 8.16 on 0..255 (plus
// a half, so that the top bits are the byte rounded). A lerp is (a 256 + (b - a) w + 128) >>
// 8 and a product x y / 255 to the nearest, as the 8-bit blend divides.
enum {
    D3D9_FIXED_S,
    D3D9_FIXED_T,
    D3D9_FIXED_R,
    D3D9_FIXED_G,
    D3D9_FIXED_B,
    D3D9_FIXED_A,
    D3D9_FIXED_PLANES
};
enum { D3D9_FIXED_DIFFUSE, D3D9_FIXED_TEXEL, D3D9_FIXED_CONSTANT }; // what an operand reads
struct D3d9FixedInterface {
    const uint8_t* bits;
    int32_t pitch;
    uint32_t maskX, maskY; // the last texel of each axis: a mask when wrapping
    bool clampU, clampV;
    uint32_t format;
    int32_t x0, y0; // where `value` holds
    int64_t value[D3D9_FIXED_PLANES], stepX[D3D9_FIXED_PLANES], stepY[D3D9_FIXED_PLANES];
    uint8_t pick[2][4];     // each operand's source per channel r, g, b, a
    uint8_t constant[2][4]; // its byte where the source is a constant
};
// Whether every plane stays within 2^30 over pixels [x0, x1) x [y0, y1), and its steps
// within 2^26: the wide path's 32-bit lanes hold them then.
bool ID3d9FixedFits(const D3d9FixedInterface& f, int32_t x1, int32_t y1);
// The reference: pixel (x, y) as an ARGB word.
uint32_t ID3d9FixedColor(const D3d9FixedInterface& f, int32_t x, int32_t y);
// Pixels x .. x + count - 1 of row y into out, eight at a time where the processor has
// AVX2 and `wide` is set (a short last step masked): the reference's words, bit for bit.
void ID3d9FixedColors(const D3d9FixedInterface& f, int32_t x, int32_t y, uint32_t count,
                      uint32_t* out, bool wide);
// Tests: interface draws in fixed point (true, the default) or through the float stages.
void ID3d9UseFixedInterface(bool fixed);
bool ID3d9FixedInterfaceOn();

// A primitive after clipping and the viewport: a line (2 corners) or a triangle (3).
struct D3d9Primitive {
    uint32_t corners;
    D3d9ScreenVertex v[3];
};
// A draw's primitives; the storage outlives the draw and a new entry is not cleared first,
// since every caller writes the fields the raster reads.
class CD3d9PrimitiveList {
public:
    void Clear() { m_count = 0; }
    D3d9Primitive& Add() {
        if (m_count == m_capacity) {
            const size_t capacity = std::max<size_t>(256, m_capacity * 2);
            std::unique_ptr<D3d9Primitive[]> grown(new D3d9Primitive[capacity]);
            std::copy(m_items.get(), m_items.get() + m_count, grown.get());
            m_items = std::move(grown);
            m_capacity = capacity;
        }
        return m_items[m_count++];
    }
    void DropLast() { --m_count; }
    std::span<const D3d9Primitive> Items() const { return {m_items.get(), m_count}; }

private:
    std::unique_ptr<D3d9Primitive[]> m_items;
    size_t m_count = 0, m_capacity = 0;
};

// Draws the primitives in order on the calling thread, within the state's band.
void ID3d9RasterList(const D3d9DrawState& state, std::span<const D3d9Primitive> list);
// Draws the primitives in order; a large draw splits its rows into bands over the draw
// workers (D3d9SetDrawThreads), which leaves every pixel as one thread would draw it.
void ID3d9RasterPrimitives(const D3d9DrawState& state, std::span<const D3d9Primitive> list);
// Runs job(0) .. job(count - 1) on the calling thread and the draw workers, each job on
// whichever thread takes it first, and returns when all are done.
void ID3d9RunOnWorkers(uint32_t count, const std::function<void(uint32_t)>& job);
uint32_t ID3d9DrawThreads();     // workers a large draw uses, the calling thread included
uint32_t ID3d9DrawBandMinimum(); // pixels a draw's bounding boxes must reach to be split
uint32_t ID3d9DrawBandRows();    // rows a band: row y is worker (y / rows) % workers's
// The pixels of the primitives' bounding boxes inside the scissor, counted until `enough`.
double ID3d9DrawPixels(const D3d9DrawState& state, std::span<const D3d9Primitive> list,
                       double enough);
