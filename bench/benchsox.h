// SoX as an anchor inside the benchmark's own process (libsox, which bench/run installs):
// a chain of SoX's effects between an input that hands it samples from a function and an
// output that is either a file SoX writes or an effect that drops what it is given. The
// mixing "sox -m" does for its inputs lives in the command, not the library, so CSoxMix is
// a plain loop of ours doing the same: each voice scaled by 1/N (the command's default),
// summed in double and rounded into SoX's 32-bit sample form with clipping.
#pragma once

#ifdef HV_BENCH_SOX
#include <sox.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Fills out with up to `count` samples; returns how many, 0 at the end.
using SoxSource = std::function<size_t(sox_sample_t* out, size_t count)>;

inline const SoxSource*& SoxCurrentSource() {
    static const SoxSource* source = nullptr;
    return source;
}

inline int SoxSourceDrain(sox_effect_t*, sox_sample_t* out, size_t* count) {
    *count = (*SoxCurrentSource())(out, *count);
    return *count ? SOX_SUCCESS : SOX_EOF;
}

inline int SoxDropFlow(sox_effect_t*, const sox_sample_t* in, sox_sample_t*, size_t* inCount,
                       size_t* outCount) {
    benchmark::DoNotOptimize(in);
    (void)inCount; // everything taken
    *outCount = 0;
    return SOX_SUCCESS;
}

inline const sox_effect_handler_t* SoxSourceHandler() {
    static const sox_effect_handler_t handler = {"hv_source", nullptr, SOX_EFF_MCHAN,  nullptr,
                                                 nullptr,     nullptr, SoxSourceDrain, nullptr,
                                                 nullptr,     0};
    return &handler;
}

inline const sox_effect_handler_t* SoxDropHandler() {
    static const sox_effect_handler_t handler = {
        "hv_drop",   nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
        SoxDropFlow, nullptr, nullptr,       nullptr, 0};
    return &handler;
}

inline bool SoxAddEffect(sox_effects_chain_t* chain, sox_signalinfo_t* signal,
                         const sox_signalinfo_t& in, const sox_effect_handler_t* handler,
                         std::vector<char*> argv) {
    if (!handler)
        return false;
    sox_effect_t* effect = sox_create_effect(handler);
    const bool ok = sox_effect_options(effect, int(argv.size()), argv.data()) == SOX_SUCCESS &&
                    sox_add_effect(chain, effect, signal, &in) == SOX_SUCCESS;
    free(effect);
    return ok;
}

inline bool SoxReady() {
    static const bool ready = sox_init() == SOX_SUCCESS;
    return ready;
}

// One pass of SoX's `effects` (name, then options) over what `source` gives in signal `in`,
// into `out` (opened with sox_open_write) or, when it is null, nowhere. False when SoX
// refused the chain.
inline bool SoxRunChain(const sox_signalinfo_t& in, const SoxSource& source,
                        const std::vector<std::vector<std::string>>& effects, sox_format_t* out) {
    if (!SoxReady())
        return false;
    SoxCurrentSource() = &source;
    sox_encodinginfo_t encoding = {};
    encoding.encoding = SOX_ENCODING_SIGN2;
    encoding.bits_per_sample = 32;
    sox_effects_chain_t* chain =
        sox_create_effects_chain(&encoding, out ? &out->encoding : &encoding);
    sox_signalinfo_t signal = in;
    bool ok = SoxAddEffect(chain, &signal, in, SoxSourceHandler(), {});
    for (std::vector<std::string> effect : effects) {
        std::vector<char*> argv;
        for (size_t i = 1; i < effect.size(); ++i)
            argv.push_back(effect[i].data());
        ok = ok && SoxAddEffect(chain, &signal, in, sox_find_effect(effect[0].c_str()), argv);
    }
    if (out)
        ok = ok && SoxAddEffect(chain, &signal, in, sox_find_effect("output"),
                                {reinterpret_cast<char*>(out)});
    else
        ok = ok && SoxAddEffect(chain, &signal, in, SoxDropHandler(), {});
    ok = ok && sox_flow_effects(chain, nullptr, nullptr) == SOX_SUCCESS;
    sox_delete_effects_chain(chain);
    SoxCurrentSource() = nullptr;
    return ok;
}

// Mono voices of 16-bit samples, each repeated from its start when shorter than the mix.
class CSoxMix {
public:
    CSoxMix(std::vector<std::vector<int16_t>> voices, size_t frames)
        : m_voices(std::move(voices)), m_frames(frames) {}

    // The next `count` mixed frames (mono): what "sox -m" makes of its inputs.
    size_t Take(sox_sample_t* out, size_t count) {
        count = std::min(count, m_frames - m_at);
        const double volume = 1.0 / double(m_voices.size());
        m_sum.assign(count, 0.0);
        for (const std::vector<int16_t>& voice : m_voices) {
            size_t from = m_at % voice.size();
            for (size_t n = 0; n < count; ++n) {
                m_sum[n] += double(int32_t(voice[from]) * 65536) * volume;
                if (++from == voice.size())
                    from = 0;
            }
        }
        for (size_t n = 0; n < count; ++n)
            out[n] = sox_sample_t(
                std::clamp(std::lround(m_sum[n]), long(SOX_SAMPLE_MIN), long(SOX_SAMPLE_MAX)));
        m_at += count;
        return count;
    }
    void Rewind() { m_at = 0; }

private:
    std::vector<std::vector<int16_t>> m_voices;
    size_t m_frames;
    size_t m_at = 0;
    std::vector<double> m_sum;
};
#endif
