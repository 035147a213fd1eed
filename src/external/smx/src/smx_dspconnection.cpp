/*
 * Adds the output of one DSP unit into the buffer of another through a matrix of gains, and
 * supplies the connection objects that do so from a pool. Setters write the wanted gains to
 * m_target and the overall factor to m_volume, then startRamp works out a step per gain. The
 * mixing call moves m_current by those steps frame by frame until endRamp lands it on volume times
 * target. Frames after the ramp go to mixFrames, which picks the cheapest kernel that fits the
 * channel counts and gains. The pool places records, list nodes and gain storage together in large
 * blocks and hands connections out through a free list and a used list.
 */
#include "external/smx/src/smx_dspconnection.h"

#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_pcm.h"
#include "external/smx/src/smx_system.h"

#include <cmath>
#include <cstring>
#include <new>
#include <xmmintrin.h>

namespace Smx {

namespace {

// Compared with the sum of the absolute per-frame steps over the whole matrix, not with the total
// change in gain.
constexpr float RAMP_THRESHOLD = 0.000001f;
// An absolute gain of 0.0001 is 80 dB down. Anything below it counts as zero when a stereo matrix
// is tested for being diagonal.
constexpr float DIAGONAL_THRESHOLD = 0.0001f;
constexpr int POOL_GRANULE = 128;

// Shared by every connection. It can only switch the SSE kernels off, since mixFrames also asks
// whether the processor has SSE.
std::atomic<bool> s_sse = true;

// Relaxed access keeps a single gain from being torn but orders nothing between gains. A reader
// may see one new gain beside an old one.
float Load(const std::atomic<float>& value) {
    return value.load(std::memory_order_relaxed);
}

void Store(std::atomic<float>& value, float v) {
    value.store(v, std::memory_order_relaxed);
}

using Gains = float[CONNECTION_MAX_ROWS][CONNECTION_MAX_ROWS];

// Every kernel adds gain × input to each output sample as one multiply and one add, in the
// same order, so the SSE and plain paths produce the same bits.
void MixFull(float* out, const float* in, int c, int k, uint32_t frames, const Gains& g) {
    for (uint32_t f = 0; f < frames; ++f, out += c, in += k)
        for (int j = 0; j < c; ++j) {
            // The row is summed first and added to the output once. The ramp loop in mix works in
            // the same order, so rounding does not change where the ramp hands over.
            float sum = 0.0f;
            for (int i = 0; i < k; ++i)
                sum += in[i] * g[j][i];
            out[j] += sum;
        }
}

// Also finishes the frames that the SSE version leaves over.
void MixMonoPlain(float* out, const float* in, int c, uint32_t frames, const Gains& g) {
    for (uint32_t f = 0; f < frames; ++f, out += c)
        for (int j = 0; j < c; ++j)
            out[j] += in[f] * g[j][0];
}

// Takes 2, 6 or 8 output channels and nothing else: the wide loop writes at least six samples per
// frame. mixFrames checks this before the call.
void MixMonoSse(float* out, const float* in, int c, uint32_t frames, const Gains& g) {
    if (c == 2) {
        // The left and right gains appear twice, so one register serves two stereo frames.
        const __m128 gain = _mm_setr_ps(g[0][0], g[1][0], g[0][0], g[1][0]);
        uint32_t f = 0;
        // Four frames a pass: each input value duplicated into its frame's two lanes.
        for (; f + 4 <= frames; f += 4) {
            const __m128 x = _mm_loadu_ps(in + f);
            // For inputs a, b, c, d this gives a a b b and c c d d, matching the left, right order
            // of the gains.
            const __m128 low = _mm_unpacklo_ps(x, x), high = _mm_unpackhi_ps(x, x);
            _mm_storeu_ps(out + f * 2,
                          _mm_add_ps(_mm_loadu_ps(out + f * 2), _mm_mul_ps(low, gain)));
            _mm_storeu_ps(out + f * 2 + 4,
                          _mm_add_ps(_mm_loadu_ps(out + f * 2 + 4), _mm_mul_ps(high, gain)));
        }
        // Leftover frames go in a pair and then singly: 7 frames are handled as 4 + 2 + 1.
        for (; f + 2 <= frames; f += 2) {
            const __m128 x = _mm_setr_ps(in[f], in[f], in[f + 1], in[f + 1]);
            _mm_storeu_ps(out + f * 2, _mm_add_ps(_mm_loadu_ps(out + f * 2), _mm_mul_ps(x, gain)));
        }
        MixMonoPlain(out + f * 2, in + f, c, frames - f, g);
        return;
    }
    // Eight rows are read even for six channels. The caller's matrix starts out zeroed, so the two
    // spare lanes hold defined values.
    const __m128 low = _mm_setr_ps(g[0][0], g[1][0], g[2][0], g[3][0]);
    const __m128 high = _mm_setr_ps(g[4][0], g[5][0], g[6][0], g[7][0]);
    for (uint32_t f = 0; f < frames; ++f, out += c) {
        const __m128 x = _mm_set1_ps(in[f]);
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(x, low)));
        if (c == 8) {
            _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(x, high)));
        } else {
            // With six channels a four-lane store here would overwrite the first two samples of
            // the next frame, and on the last frame run past the buffer. The last two samples are
            // therefore added singly.
            out[4] += in[f] * g[4][0];
            out[5] += in[f] * g[5][0];
        }
    }
}

// Input and output share the channel count, so both pointers advance by c.
void MixDiagonalPlain(float* out, const float* in, int c, uint32_t frames, const Gains& g) {
    for (uint32_t f = 0; f < frames; ++f, out += c, in += c)
        for (int j = 0; j < c; ++j)
            out[j] += in[j] * g[j][j];
}

// Diagonal gains repeat with the channel count; four samples at a time from a pattern of
// lcm(channels, 4) gains.
void MixDiagonalSse(float* out, const float* in, int c, uint32_t frames, const Gains& g) {
    const uint32_t samples = frames * uint32_t(c);
    // The period is a multiple of both the channel count and four, so every pass starts at channel
    // 0. Six channels need 12 samples, which is two frames in three registers.
    const uint32_t period = c == 6 ? 12 : (c == 2 ? 4 : 8);
    float pattern[12];
    for (uint32_t i = 0; i < period; ++i)
        pattern[i] = g[i % c][i % c];
    uint32_t i = 0;
    // Five frames of six channels are 30 samples: two passes take 24 and leave 6. Because the
    // period holds whole frames, the rest is whole frames too, and the plain kernel can finish it.
    for (; i + period <= samples; i += period)
        for (uint32_t p = 0; p < period; p += 4)
            _mm_storeu_ps(out + i + p, _mm_add_ps(_mm_loadu_ps(out + i + p),
                                                  _mm_mul_ps(_mm_loadu_ps(in + i + p),
                                                             _mm_loadu_ps(pattern + p))));
    MixDiagonalPlain(out + i, in + i, c, (samples - i) / uint32_t(c), g);
}

// Only g00 and g11 matter when every other gain of the first two columns is negligible.
bool StereoDiagonal(const Gains& g, int c) {
    // Rows past the second must be negligible in both columns. One gain of 0.5 from input 0 to
    // output 2 is enough to rule the shortcut out.
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < 2; ++i)
            if (j != i && std::fabs(g[j][i]) >= DIAGONAL_THRESHOLD)
                return false;
    return true;
}

} // namespace

// Applies to all connections from their next mixFrames call on; a call already running keeps the
// kernel it chose.
void DspSetSse(bool enabled) {
    s_sse = enabled;
}

// Brings a recycled connection back to full volume with silent gains. Since m_current is zero as
// well, the first levels set afterwards fade in from silence. Links and unit pointers are not
// touched here.
void DSPConnection::reset() {
    m_volume.store(1.0f, std::memory_order_relaxed);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            Store(m_target[r][c], 0.0f);
            Store(m_current[r][c], 0.0f);
            Store(m_delta[r][c], 0.0f);
        }
    m_rampCounter.store(0, std::memory_order_relaxed);
    m_levelsSet.store(false, std::memory_order_relaxed);
}

// Writes targets and current gains together, so the connection is at unity at once, without a
// fade. The steps in m_delta may stay stale, because mix reads them only while the counter is
// above zero and startRamp rewrites them.
void DSPConnection::setIdentity() {
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            Store(m_target[r][c], r == c ? 1.0f : 0.0f);
            Store(m_current[r][c], r == c ? 1.0f : 0.0f);
        }
    m_rampCounter.store(0, std::memory_order_relaxed);
    m_volume.store(1.0f, std::memory_order_relaxed);
}

// Compares exactly, without a tolerance, and looks at the targets. The answer can therefore be yes
// while a ramp towards identity is still running. Result(63) is the plain "no" of this query.
Result DSPConnection::isIdentity(int outputChannels, int inputChannels) const {
    if (m_volume.load(std::memory_order_relaxed) != 1.0f || outputChannels != inputChannels)
        return Result(63);
    for (int r = 0; r < outputChannels; ++r)
        for (int c = 0; c < inputChannels; ++c) {
            // A channel beyond the matrix reads as gain 0, so its diagonal entry fails the test
            // and wide layouts are not taken for identity.
            const float value = r < m_rows && c < m_columns ? Load(m_target[r][c]) : 0.0f;
            if (value != (r == c ? 1.0f : 0.0f))
                return Result(63);
        }
    return ResultOk;
}

// Spreads the change over CONNECTION_RAMP frames, starting from wherever m_current stands. A ramp
// interrupted by a new setting thus bends towards the new goal without a jump. With volume 0.5,
// target 1 and current 0.2, the step is 0.3 / CONNECTION_RAMP.
void DSPConnection::startRamp() {
    const float volume = m_volume.load(std::memory_order_relaxed);
    float total = 0.0f;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const float delta =
                (volume * Load(m_target[r][c]) - Load(m_current[r][c])) / CONNECTION_RAMP;
            Store(m_delta[r][c], delta);
            total += std::fabs(delta);
        }
    // Below the threshold the counter is left as it was, so a negligible change does not start a
    // ramp.
    if (total >= RAMP_THRESHOLD)
        m_rampCounter.store(CONNECTION_RAMP, std::memory_order_relaxed);
}

// Writes the exact products, because many small float additions would leave m_current slightly off
// the goal.
void DSPConnection::endRamp() {
    const float volume = m_volume.load(std::memory_order_relaxed);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            Store(m_current[r][c], volume * Load(m_target[r][c]));
            Store(m_delta[r][c], 0.0f);
        }
    m_rampCounter.store(0, std::memory_order_relaxed);
}

// Clamps to -1 to 1, where a negative volume inverts the signal. An unchanged volume returns
// early, so repeating the call does not stretch a running ramp. Targets stay free of the volume;
// it is multiplied in when the ramp is computed.
Result DSPConnection::setMix(float volume) {
    volume = volume < -1.0f ? -1.0f : (volume > 1.0f ? 1.0f : volume);
    if (volume == m_volume.load(std::memory_order_relaxed))
        return ResultOk;
    m_volume.store(volume, std::memory_order_relaxed);
    startRamp();
    return ResultOk;
}

// Gives the volume last asked for, which the audible gains may still be approaching.
Result DSPConnection::getMix(float* volume) const {
    if (!volume)
        return ResultInvalidParam;
    *volume = m_volume.load(std::memory_order_relaxed);
    return ResultOk;
}

// Expects m_rows rows of count gains, one row per output channel, so the caller must supply m_rows
// * count floats. The pointer must not be null even when count is 0, which clears every target.
Result DSPConnection::setLevels(const float* levels, int count) {
    if (!levels || count < 0)
        return ResultInvalidParam;
    // Six rows fed one or two columns keep the other columns (the surround sends set their own).
    const bool partial = m_rows == 6 && (count == 1 || count == 2);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            // The stride is count and not m_columns: with count 2, row 1 starts at levels[2].
            // Entries past the last column are skipped without shifting the rows.
            if (c < count)
                Store(m_target[r][c], levels[r * count + c]);
            else if (!partial)
                Store(m_target[r][c], 0.0f);
        }
    m_levelsSet.store(true, std::memory_order_relaxed);
    startRamp();
    return ResultOk;
}

// Returns targets without the volume, in the layout setLevels takes. The buffer needs m_rows *
// count floats, and columns the matrix lacks read as zero.
Result DSPConnection::getLevels(float* levels, int count) const {
    if (!levels || count < 0)
        return ResultInvalidParam;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < count; ++c)
            levels[r * count + c] = c < m_columns ? Load(m_target[r][c]) : 0.0f;
    return ResultOk;
}

// Rebuilds the targets from pan, speaker mode and input count, and then ramps to them, as
// m_current is left alone. The connection must already have an input unit that belongs to a
// system.
Result DSPConnection::setDefaultMatrix(float pan, int outputChannels, int inputChannels,
                                       int speakerMode) {
    if (!m_inputUnit || !m_inputUnit->m_system)
        return ResultNoDsp;
    (void)outputChannels;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            Store(m_target[r][c], 0.0f);
    // Maps pan from -1..1 to 0..1. It is not clamped here, and the square roots below need both a
    // and 1 - a to be non-negative. The left and right factors form a balance: at the centre both
    // are 1, and pan 0.5 gives a = 0.75, so left falls to 0.5 while right stays at 1.
    const float a = (pan + 1.0f) / 2.0f;
    const float left = a > 0.5f ? 2.0f * (1.0f - a) : 1.0f;
    const float right = a > 0.5f ? 1.0f : 2.0f * a;
    // Ignores cells outside the matrix, so the tables below may name more inputs than this
    // connection has columns.
    auto set = [&](int r, int c, float v) {
        if (r < m_rows && c < m_columns)
            Store(m_target[r][c], v);
    };
    auto identity = [&] {
        for (int i = 0; i < m_rows && i < m_columns; ++i)
            Store(m_target[i][i], 1.0f);
    };
    auto rows = [&](const float* l, const float* rr, int n) {
        for (int c = 0; c < n; ++c) {
            set(0, c, left * l[c]);
            set(1, c, right * rr[c]);
        }
    };
    const bool stereo =
        speakerMode == SPEAKERMODE_STEREO || speakerMode == SPEAKERMODE_STEREO_LINEAR;
    // Relies on the speaker modes from quad to 7.1 being consecutive in the enumeration.
    const bool multi = speakerMode >= SPEAKERMODE_QUAD && speakerMode <= SPEAKERMODE_7POINT1;
    // The first match wins, so the order matters. Mono into linear stereo must come before the
    // general mono case, which would match it too. At the centre the linear law gives 0.5 per side
    // and the other sqrt(0.5), about 0.707, which keeps the power constant. Raw and mono modes
    // ignore the pan.
    if (speakerMode == SPEAKERMODE_RAW) {
        identity();
    } else if (speakerMode == SPEAKERMODE_MONO) {
        for (int c = 0; c < inputChannels; ++c)
            set(0, c, 1.0f);
    } else if ((stereo || multi || speakerMode == SPEAKERMODE_PROLOGIC) && inputChannels == 2) {
        set(0, 0, left);
        set(1, 1, right);
    } else if (inputChannels == 1 && speakerMode == SPEAKERMODE_STEREO_LINEAR) {
        set(0, 0, 1.0f - a);
        set(1, 0, a);
    } else if (inputChannels == 1 && (stereo || multi || speakerMode == SPEAKERMODE_PROLOGIC)) {
        set(0, 0, std::sqrt(1.0f - a));
        set(1, 0, std::sqrt(a));
    } else if (stereo && inputChannels == 4) {
        // Each array is one output row indexed by input channel, and is then scaled by that side's
        // balance factor. Input 2 reaches both sides at 0.707.
        const float l[] = {1, 0, 0.707f, -0.707f}, r[] = {0, 1, 0.707f, -0.707f};
        rows(l, r, 4);
    } else if (stereo && inputChannels == 6) {
        // Input 3 has gain 0 on both sides and so drops out of the fold-down. Inputs 4 and 5 reach
        // both sides with unequal weights and, between the sides, opposite signs.
        const float l[] = {1, 0, 0.707f, 0, -0.872f, -0.49f},
                    r[] = {0, 1, 0.707f, 0, 0.49f, 0.872f};
        rows(l, r, 6);
    } else if (stereo && inputChannels == 8) {
        // The six-channel table with two more inputs, which go at full gain to the left and to the
        // right.
        const float l[] = {1, 0, 0.707f, 0, -0.872f, -0.49f, 1, 0};
        const float r[] = {0, 1, 0.707f, 0, 0.49f, 0.872f, 0, 1};
        rows(l, r, 8);
    } else if (stereo || multi || speakerMode == SPEAKERMODE_PROLOGIC) {
        // Other input counts go straight through, channel to channel, and the pan has no effect. A
        // mode that matches no branch keeps the zeroed targets and ramps to silence.
        identity();
    }
    m_levelsSet.store(true, std::memory_order_relaxed);
    startRamp();
    return ResultOk;
}

// Copies the ramp state along with the targets, so the copy continues a fade at the same step.
// Only cells present in both matrices are copied; units, links and the pool node stay as they are.
void DSPConnection::copyFrom(const DSPConnection& other) {
    m_volume.store(other.m_volume.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (int r = 0; r < m_rows && r < other.m_rows; ++r)
        for (int c = 0; c < m_columns && c < other.m_columns; ++c) {
            Store(m_target[r][c], Load(other.m_target[r][c]));
            Store(m_current[r][c], Load(other.m_current[r][c]));
            Store(m_delta[r][c], Load(other.m_delta[r][c]));
        }
    m_rampCounter.store(other.rampCounter(), std::memory_order_relaxed);
    m_levelsSet.store(other.levelsSet(), std::memory_order_relaxed);
}

// Adds to the output and never clears it, so several inputs can be summed in one buffer. Any ramp
// is played first and the remaining frames are mixed at fixed gains. Without an input the call
// returns before the ramp moves.
void DSPConnection::mix(float* output, const float* input, int outputChannels, int inputChannels,
                        uint32_t length) {
    if (!input || outputChannels <= 0 || inputChannels <= 0)
        return;
    const int c = outputChannels < CONNECTION_MAX_ROWS ? outputChannels : CONNECTION_MAX_ROWS;
    const int k = inputChannels < CONNECTION_MAX_ROWS ? inputChannels : CONNECTION_MAX_ROWS;
    int counter = m_rampCounter.load(std::memory_order_relaxed);
    while (counter > 0 && length) {
        // With 40 ramp frames left and a block of 100, n is 40 and the other 60 go to mixFrames.
        // With a block of 16, the ramp stores 24 and resumes there in the next block.
        const uint32_t n = length < uint32_t(counter) ? length : uint32_t(counter);
        // The ramp steps in local copies, stored back once per run of frames: the same
        // additions in the same order, without an atomic store per gain and frame.
        Gains current, delta;
        for (int j = 0; j < m_rows; ++j)
            for (int i = 0; i < m_columns; ++i) {
                current[j][i] = Load(m_current[j][i]);
                delta[j][i] = Load(m_delta[j][i]);
            }
        const int rows = c < m_rows ? c : m_rows;
        const int columns = k < m_columns ? k : m_columns;
        // Needs the exact channel counts as well as the clipped ones, because this loop steps its
        // pointers by two and one.
        if (rows == 2 && columns == 1 && outputChannels == 2 && inputChannels == 1) {
            // A mono voice into stereo, the common ramp: its two gains step in registers;
            // the whole matrix steps below, through the same additions.
            float left = current[0][0], right = current[1][0];
            for (uint32_t f = 0; f < n; ++f) {
                // The added zero mirrors the sum in the general loop, which starts at 0.0f, so
                // both paths treat a negative zero alike.
                output[2 * f] += 0.0f + input[f] * left;
                output[2 * f + 1] += 0.0f + input[f] * right;
                left += delta[0][0];
                right += delta[1][0];
            }
            output += 2 * n;
            input += n;
        } else {
            Gains gains;
            // The frames step a copy. The original must stay at its starting value, as the loop
            // further down advances it for the whole matrix and would otherwise step these cells
            // twice.
            std::memcpy(gains, current, sizeof(gains));
            for (uint32_t f = 0; f < n; ++f, output += outputChannels, input += inputChannels) {
                for (int j = 0; j < rows; ++j) {
                    float sum = 0.0f;
                    for (int i = 0; i < columns; ++i)
                        sum += input[i] * gains[j][i];
                    output[j] += sum;
                }
                // Stepping after the frame means the first frame uses the old gains, so a new
                // connection starts at exactly zero.
                for (int j = 0; j < rows; ++j)
                    for (int i = 0; i < columns; ++i)
                        gains[j][i] += delta[j][i];
            }
        }
        // Every gain steps once per frame; each one's additions are its own, so the whole
        // matrix can step after the frames, frame by frame across its rows.
        for (uint32_t f = 0; f < n; ++f)
            for (int j = 0; j < m_rows; ++j)
                for (int i = 0; i < m_columns; ++i)
                    current[j][i] += delta[j][i];
        // Cells outside the channels in use are stored too, so the whole matrix stays at the same
        // point of the ramp.
        for (int j = 0; j < m_rows; ++j)
            for (int i = 0; i < m_columns; ++i)
                Store(m_current[j][i], current[j][i]);
        counter -= int(n);
        length -= n;
        if (!counter)
            endRamp();
        else
            m_rampCounter.store(counter, std::memory_order_relaxed);
    }
    if (!length || m_volume.load(std::memory_order_relaxed) == 0.0f)
        return;
    mixFrames(output, input, outputChannels, inputChannels, length);
}

// Runs only once the ramp is over, since it reads the gains a single time for the whole length.
// They already contain the volume.
void DSPConnection::mixFrames(float* output, const float* input, int outputChannels,
                              int inputChannels, uint32_t length) {
    // Zeroed because the kernels may read rows and columns that this connection's matrix does not
    // have.
    Gains g = {};
    const int c = outputChannels < CONNECTION_MAX_ROWS ? outputChannels : CONNECTION_MAX_ROWS;
    const int k = inputChannels < CONNECTION_MAX_ROWS ? inputChannels : CONNECTION_MAX_ROWS;
    for (int j = 0; j < c && j < m_rows; ++j)
        for (int i = 0; i < k && i < m_columns; ++i)
            g[j][i] = Load(m_current[j][i]);
    if (c != outputChannels || k != inputChannels) {
        // Wider than the matrix: only the channels it covers are mixed, frame by frame.
        for (uint32_t f = 0; f < length; ++f)
            MixFull(output + f * outputChannels, input + f * inputChannels, c, k, 1, g);
        return;
    }
    const bool sse = s_sse.load(std::memory_order_relaxed) && ProcessorHasSse();
    const bool identity = isIdentity(c, k) == ResultOk;
    // Cheaper shapes come first. The SSE kernels are reached only with the channel counts they can
    // take, and the stereo shortcuts leave out off-diagonal gains under the threshold.
    if (k == 1 && (c == 2 || c == 6 || c == 8)) {
        (sse ? MixMonoSse : MixMonoPlain)(output, input, c, length, g);
    } else if (k == 2 && c == 2 && StereoDiagonal(g, 2)) {
        (sse ? MixDiagonalSse : MixDiagonalPlain)(output, input, 2, length, g);
    } else if (k == 2 && (c == 6 || c == 8) && StereoDiagonal(g, c)) {
        // Stereo into a wider layout touches the first two outputs only; the others would receive
        // next to nothing.
        for (uint32_t f = 0; f < length; ++f, output += c, input += 2) {
            output[0] += input[0] * g[0][0];
            output[1] += input[1] * g[1][1];
        }
    } else if ((c == 6 || c == 8) && k == c && identity) {
        (sse ? MixDiagonalSse : MixDiagonalPlain)(output, input, c, length, g);
    } else {
        MixFull(output, input, c, k, length, g);
    }
}

DSPConnectionPool::~DSPConnectionPool() {
    close();
}

// Bad arguments return before close, so an existing pool survives them. Otherwise earlier
// connections are gone: pointers to them must no longer be used.
Result DSPConnectionPool::init(SystemI* system, int count, int rows, int maxInputChannels) {
    if (count < 0 || rows > CONNECTION_MAX_ROWS || maxInputChannels > CONNECTION_MAX_ROWS)
        return ResultInvalidParam;
    close();
    m_system = system;
    // Rounds up to the granule and always leaves spare: 0 and 127 give 128, while 128 gives 256.
    m_perBlock = (count / POOL_GRANULE + 1) * POOL_GRANULE;
    m_rows = rows < 2 ? 2 : rows;
    // At least as many columns as rows, so the diagonal exists for every output. Rows 6 with 2
    // inputs gives 6 by 6, and rows 2 with 8 inputs gives 2 by 8.
    m_columns = m_rows > maxInputChannels ? m_rows : maxInputChannels;
    return grow();
}

// Adds one block laid out as connections, then list nodes, then gains. It takes no lock itself;
// alloc calls it with its guard in place.
Result DSPConnectionPool::grow() {
    if (m_blockCount >= POOL_MAX_BLOCKS)
        return ResultNoDsp;
    // Three matrices per connection, for target, current and step: a 2 by 2 connection needs 12
    // floats. The sizes are 64-bit so that the limit check below sees the true total before it is
    // narrowed.
    const uint64_t levels = uint64_t(m_rows) * m_columns * 3;
    const uint64_t bytes = uint64_t(m_perBlock) * (sizeof(DSPConnection) + sizeof(LinkedListNode) +
                                                   levels * sizeof(float)) +
                           16;
    if (bytes > UINT32_MAX)
        return ResultMemory;
    void* block = Pool().Alloc(uint32_t(bytes));
    if (!block)
        return ResultMemory;
    // Rounding up uses at most 15 of the 16 spare bytes. The unrounded pointer is the one kept in
    // m_blocks, because Free needs what Alloc returned.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t(15);
    DSPConnection* records = reinterpret_cast<DSPConnection*>(aligned);
    LinkedListNode* nodes = reinterpret_cast<LinkedListNode*>(records + m_perBlock);
    std::atomic<float>* memory = reinterpret_cast<std::atomic<float>*>(nodes + m_perBlock);
    for (int i = 0; i < m_perBlock; ++i) {
        DSPConnection* connection = new (records + i) DSPConnection;
        connection->m_inputLink.owner = connection;
        connection->m_outputLink.owner = connection;
        connection->m_rows = int16_t(m_rows);
        connection->m_columns = int16_t(m_columns);
        std::atomic<float>* mine = memory + uint64_t(i) * levels;
        for (uint64_t v = 0; v < levels; ++v)
            new (mine + v) std::atomic<float>(0.0f);
        // For 2 by 2 the target rows start at floats 0 and 2, the current rows at 4 and 6, and the
        // step rows at 8 and 10.
        for (int r = 0; r < m_rows; ++r) {
            connection->m_target[r] = mine + r * m_columns;
            connection->m_current[r] = mine + (m_rows + r) * m_columns;
            connection->m_delta[r] = mine + (2 * m_rows + r) * m_columns;
        }
        LinkedListNode* node = new (nodes + i) LinkedListNode;
        node->owner = connection;
        connection->m_poolNode = node;
        node->addBefore(&m_free);
    }
    m_blocks[m_blockCount++] = block;
    return ResultOk;
}

// Clears the result first, so the caller holds null if the pool cannot grow. The lock argument
// goes to the guard on the system's command lock, which is what protects both lists.
Result DSPConnectionPool::alloc(DSPConnection** connection, bool lock) {
    if (!connection)
        return ResultInvalidParam;
    *connection = nullptr;
    CritGuard guard(m_system ? m_system->m_commandLock : nullptr, lock);
    if (m_free.isEmpty()) {
        const Result result = grow();
        if (result != ResultOk)
            return result;
    }
    LinkedListNode* node = m_free.next;
    node->removeNode();
    node->addBefore(&m_used);
    DSPConnection* made = static_cast<DSPConnection*>(node->owner);
    // Gains are reset on the way out and not in free, so a connection in the free list still holds
    // its old values.
    made->reset();
    *connection = made;
    return ResultOk;
}

// Takes the connection out of both units' lists and clears its unit pointers before it becomes
// available again. The memory stays in its block until close.
Result DSPConnectionPool::free(DSPConnection* connection, bool lock) {
    if (!connection)
        return ResultInvalidParam;
    CritGuard guard(m_system ? m_system->m_commandLock : nullptr, lock);
    connection->m_inputLink.removeNode();
    connection->m_outputLink.removeNode();
    connection->m_inputUnit = nullptr;
    connection->m_outputUnit = nullptr;
    connection->m_poolNode->removeNode();
    connection->m_poolNode->addBefore(&m_free);
    return ResultOk;
}

// Releases whole blocks without running destructors, so DSPConnection and its nodes must not own
// anything that needs one. Connections still in use vanish with them.
void DSPConnectionPool::close() {
    for (int i = 0; i < m_blockCount; ++i)
        Pool().Free(m_blocks[i]);
    m_blockCount = 0;
    // The nodes lived in the blocks: the lists start empty again.
    m_free.next = m_free.prev = &m_free;
    m_used.next = m_used.prev = &m_used;
}

} // namespace Smx
