// Connections carry one unit's output into another through a level matrix (gain from
// input channel c to output channel r at [r][c]) and a mix volume. Every change of levels
// or volume glides over 64 frames; a new connection fades in from silence. Records come
// from a pool of up to 128 blocks that grows and never shrinks until it is closed.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
class SystemI;
class DSPConnectionPool;

constexpr int CONNECTION_MAX_ROWS = 16;
constexpr int CONNECTION_RAMP = 64;
constexpr int POOL_MAX_BLOCKS = 128;

enum SpeakerMode : int {
    SPEAKERMODE_RAW = 0,
    SPEAKERMODE_MONO = 1,
    SPEAKERMODE_STEREO = 2,
    SPEAKERMODE_QUAD = 3,
    SPEAKERMODE_SURROUND = 4,
    SPEAKERMODE_5POINT1 = 5,
    SPEAKERMODE_7POINT1 = 6,
    SPEAKERMODE_PROLOGIC = 7,
    SPEAKERMODE_STEREO_LINEAR = 1000,
};

class DSPConnection {
public:
    // clang-format off
    void   reset();                                  // volume 1, matrices 0, no ramp, levels unset
    void   setIdentity();                            // target and current identity, volume 1
    void   markLevelsSet() { m_levelsSet.store(true, std::memory_order_relaxed); }
    Result isIdentity(int outputChannels, int inputChannels) const; // 0, or 63
    Result setMix(float volume);                     // clamped to -1..1; a change ramps
    Result getMix(float* volume) const;
    Result setLevels(const float* levels, int count);// row r from levels[r × count]
    Result getLevels(float* levels, int count) const;
    Result setDefaultMatrix(float pan, int outputChannels, int inputChannels, int speakerMode);
    void   copyFrom(const DSPConnection& other);
    // Adds input (K channels) through the matrix into output (C channels) for length frames.
    void   mix(float* output, const float* input, int outputChannels, int inputChannels, uint32_t length);
    void   endRamp();                                // current = volume × target at once
    bool   levelsSet() const { return m_levelsSet.load(std::memory_order_relaxed); }
    int    rampCounter() const { return m_rampCounter.load(std::memory_order_relaxed); }
    float  current(int row, int column) const { return m_current[row][column].load(std::memory_order_relaxed); }
    // clang-format on

    LinkedListNode m_inputLink;  // in the output unit's input list
    LinkedListNode m_outputLink; // in the input unit's output list
    LinkedListNode* m_poolNode = nullptr;
    int16_t m_rows = 0;
    int16_t m_columns = 0;
    // Rows of the pool's level memory; the caller sets levels while the mixer ramps them.
    std::atomic<float>* m_target[CONNECTION_MAX_ROWS] = {};
    std::atomic<float>* m_current[CONNECTION_MAX_ROWS] = {};
    std::atomic<float>* m_delta[CONNECTION_MAX_ROWS] = {};
    DSPI* m_inputUnit = nullptr;
    DSPI* m_outputUnit = nullptr;

private:
    void startRamp();
    void mixFrames(float* output, const float* input, int outputChannels, int inputChannels,
                   uint32_t length);

    // The caller's thread writes these while the mixer reads them: each word is read whole.
    std::atomic<int> m_rampCounter = 0;
    std::atomic<bool> m_levelsSet = false;
    std::atomic<float> m_volume = 1.0f;
};

class DSPConnectionPool {
public:
    ~DSPConnectionPool();

    // clang-format off
    Result init(SystemI* system, int count, int rows, int maxInputChannels); // 37 for count < 0
    Result alloc(DSPConnection** connection, bool lock);   // 33 with 128 blocks in use
    Result free(DSPConnection* connection, bool lock);     // unlinks it from both units
    void   close();                                        // frees every block
    int    blockCount() const { return m_blockCount; }
    int    blockConnections() const { return m_perBlock; }
    // clang-format on

private:
    Result grow();

    SystemI* m_system = nullptr;
    int m_perBlock = 0;
    int m_rows = 0;
    int m_columns = 0;
    int m_blockCount = 0;
    void* m_blocks[POOL_MAX_BLOCKS] = {};
    LinkedListNode m_free;
    LinkedListNode m_used;
};

void DspSetSse(bool enabled); // tests compare the SSE kernels with the plain path

} // namespace Smx
