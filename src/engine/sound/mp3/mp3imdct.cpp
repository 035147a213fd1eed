// The inverse MDCT stage of a granule: every subband up to the highest one that holds a
// line goes through its block type's kernel; the subbands above it only hand out their
// decaying overlap, which is exactly what the kernel would give for zero input.
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"

namespace {

// Window rows by block type; row 2 stays zero since short blocks carry their own window.
const float (&Windows())[4][36] {
    static const auto* windows = [] {
        static float w[4][36] = {};
        for (int i = 0; i < 36; ++i)
            w[0][i] = (float)std::sin(std::numbers::pi / 36 * (i + 0.5));
        for (int i = 0; i < 18; ++i)
            w[1][i] = w[0][i];
        for (int i = 18; i < 24; ++i)
            w[1][i] = 1.0f;
        for (int i = 24; i < 30; ++i)
            w[1][i] = (float)std::sin(std::numbers::pi / 12 * (i + 0.5 - 18));
        for (int i = 6; i < 12; ++i)
            w[3][i] = (float)std::sin(std::numbers::pi / 12 * (i + 0.5 - 6));
        for (int i = 12; i < 18; ++i)
            w[3][i] = 1.0f;
        for (int i = 18; i < 36; ++i)
            w[3][i] = w[0][i];
        return &w;
    }();
    return *windows;
}

uint32_t SubbandLimit(const Mp3Decoder* mp, uint32_t gr) {
    uint32_t limit = 1;
    for (uint32_t ch = 0; ch < mp->m_channels; ++ch) {
        if (Mp3IsShort(mp->m_granule[gr][ch]))
            return 32;
        const int32_t nonZero = (int32_t)(mp->m_nonZero[ch] < 576 ? mp->m_nonZero[ch] : 576);
        // The alias butterflies carry the last line's subband into the one above it.
        uint32_t used = (uint32_t)((nonZero - 1) / 18 + 1);
        if (nonZero > 0 && used < 32)
            ++used;
        if (used > limit)
            limit = used;
    }
    return limit;
}

void TransformChannel(const Mp3Granule& g, uint32_t limit, float* in, float* out,
                      float (*overlap)[18]) {
    const float(&windows)[4][36] = Windows();
    const uint32_t blockType = g.windowSwitching ? (g.blockType & 3) : 0;
    // Runs of long blocks go through the kernel together.
    const float* runWindows[32];
    uint32_t runStart = 0;
    uint32_t runCount = 0;
    auto flushRun = [&] {
        if (runCount)
            Mp3ImdctLongRun(in + 18 * runStart, runStart, runCount, out + 18 * runStart,
                            overlap + runStart, runWindows);
        runCount = 0;
    };
    for (uint32_t sb = 0; sb < limit; ++sb) {
        const bool isShort = Mp3IsShort(g) && !(sb < 2 && g.mixedBlock);
        if (isShort) {
            flushRun();
            Mp3ImdctShort(in + 18 * sb, sb, out + 18 * sb, overlap[sb]);
            continue;
        }
        if (!runCount)
            runStart = sb;
        runWindows[runCount++] = windows[sb < 2 && g.mixedBlock ? 0 : blockType];
    }
    flushRun();
    for (uint32_t sb = limit; sb < 32; ++sb) {
        for (uint32_t i = 0; i < 18; ++i)
            out[18 * sb + i] = (sb & 1) && (i & 1) ? -overlap[sb][i] : overlap[sb][i];
        memset(overlap[sb], 0, sizeof overlap[sb]);
    }
}

} // namespace

const float* Mp3ImdctWindow(uint32_t blockType) {
    return Windows()[blockType & 3];
}

void Mp3ImdctStage(Mp3Decoder* mp, uint32_t gr, float (*in)[576], float (*out)[576]) {
    const uint32_t limit = SubbandLimit(mp, gr);
    for (uint32_t ch = 0; ch < mp->m_channels; ++ch)
        TransformChannel(mp->m_granule[gr][ch], limit, in[ch], out[ch], mp->m_overlap[ch]);
}
