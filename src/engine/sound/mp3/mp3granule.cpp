// One frame from main data to PCM: per granule the scale factors, Huffman lines and
// requantisation of each channel, the stereo step, then per channel the alias reduction,
// the inverse MDCT and the polyphase synthesis. The work arrays live on the stack.
#include <cstring>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3kernel.h"

namespace {

constexpr uint32_t HALF_FLOATS = MP3_SYNTH_HALF_FLOATS;

// The synthesis window D of the standard (512 coefficients); not typed yet, so the table
// stays zero and every frame synthesises to silence.
const double* WindowD() {
    return nullptr;
}

} // namespace

const float* Mp3SynthesisWindowTable() {
    static const float* table = [] {
        static float area[MP3_WINDOW_FLOATS + 4] = {};
        float* t = (float*)(((uintptr_t)area + 15) & ~(uintptr_t)15);
        const double* d = WindowD();
        for (uint32_t j = 0; d && j < 17; ++j)
            for (uint32_t a = 0; a < 16; ++a)
                t[32 * j + a] = t[32 * j + 16 + a] = (float)(d[j + 32 * a] * 32767 / 2);
        return t;
    }();
    return table;
}

void Mp3Synthesis(Mp3Decoder* mp, uint32_t ch, const float* imdctOut, uint8_t* pcm,
                  uint32_t stride) {
    float* halves = mp->m_synth + ch * 2 * HALF_FLOATS;
    const float* window = Mp3SynthesisWindowTable();
    for (uint32_t slot = 0; slot < 18; ++slot) {
        const uint32_t f = (uint32_t)mp->m_synthColumn[ch] & 15;
        const uint32_t e = (uint32_t)mp->m_synthHalf[ch] & 1;
        float* current = halves + e * HALF_FLOATS;
        float* other = halves + (1 - e) * HALF_FLOATS;
        Mp3SynthesisDct(imdctOut, Mp3MatrixTable(), slot, current + f, other + f);
        Mp3SynthesisWindow(current, window, f, pcm + 32 * slot * stride, stride, e);
        mp->m_synthColumn[ch] = (int32_t)((f + 15) & 15);
        mp->m_synthHalf[ch] = (int32_t)(1 - e);
    }
}

int Mp3DecodeFrame(Mp3Decoder* mp) {
    mp->m_produced = 0;
    if (!Mp3TakeMainData(mp))
        return 1; // the main data began before what the reservoir holds
    uint16_t quant[2][576];
    float xr[2][576], in[2][576], out[2][576];
    const uint32_t channels = mp->m_channels;
    for (uint32_t gr = 0; gr < mp->m_granules; ++gr) {
        for (uint32_t ch = 0; ch < channels; ++ch) {
            const int32_t start = mp->m_reservoirBit;
            if (mp->m_header.id)
                Mp3ReadScaleFactors(mp, gr, ch);
            else
                Mp3ReadScaleFactorsLsf(mp, ch);
            Mp3HuffmanDecode(mp, gr, ch, start, quant[ch]);
            Mp3Requantize(mp, gr, ch, quant[ch], xr[ch]);
        }
        Mp3StereoReorder(mp, gr, xr, in);
        for (uint32_t ch = 0; ch < channels; ++ch)
            Mp3Antialias(mp, gr, ch, in[ch]);
        Mp3ImdctStage(mp, gr, in, out);
        uint8_t* pcm = mp->m_pcm + gr * 1152 * channels;
        for (uint32_t ch = 0; ch < channels; ++ch)
            Mp3Synthesis(mp, ch, out[ch], pcm + 2 * ch, 2 * channels);
    }
    mp->m_produced = mp->m_granules * 1152 * channels;
    return 1;
}
