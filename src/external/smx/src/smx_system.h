// The root object of the library: output, software mixer and DSP network, channel table,
// groups, stream thread, 3-D settings and reverb. Configure before init (output type,
// software channels, buffer size, speaker mode), then init, update once a frame, close or
// release. Graph edits are queued in 1024 command records and applied at the start of each
// pull, so the mixer never waits on them.
#pragma once

#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_result.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
struct OsCrit;

constexpr int DSP_COMMANDS = 1024;

enum DspCommandKind : int {
    DSPCMD_CONNECT = 0,
    DSPCMD_CONNECT_CHECKED = 1,
    DSPCMD_DISCONNECT = 2,
    DSPCMD_DISCONNECT_INPUTS = 3,
    DSPCMD_DISCONNECT_OUTPUTS = 4,
    DSPCMD_DISCONNECT_ALL = 5,
    DSPCMD_INSERT = 6,
};

struct DspCommand {
    LinkedListNode link;
    DSPI* target = nullptr;
    DSPI* input = nullptr;
    DSPConnection* connection = nullptr;
    int kind = 0;
    int index = 0;
};

// A critical section held for a scope; releases on every return path while still held.
class CritGuard {
public:
    explicit CritGuard(OsCrit* crit, bool take = true);
    ~CritGuard();
    CritGuard(const CritGuard&) = delete;
    CritGuard& operator=(const CritGuard&) = delete;
    void leave();

private:
    OsCrit* m_crit;
    bool m_held;
};

class SystemI {
public:
    SystemI();
    ~SystemI();

    // clang-format off
    // The DSP network: locks, command records, mix and depth buffers and the connection pool.
    Result createDspNetwork();
    void   closeDspNetwork();
    Result queueDspCommand(int kind, DSPI* target, DSPI* input, DSPConnection* connection, int index);
    Result flushDspCommands(bool takeDspLock);
    Result depthBuffer(int depth, float** buffer);   // the shared buffer of depth 0..127
    float* mixBuffer(int index) const { return m_mixBuffer[index & 1]; }
    uint32_t mixBufferFloats() const;                // floats of one mix or depth buffer
    // Runs one block of the graph into buffer (frames of the output format); advances the DSP clock.
    Result mixBlock(void* buffer, uint32_t frames);
    // clang-format on

    LinkedListNode m_listLink; // in the global list of systems
    int m_index = 0;
    uint32_t m_initFlags = 0;

    // Format.
    int m_outputRate = 48000;
    uint32_t m_outputFormat = 2;
    int m_outputChannels = 2;
    int m_maxInputChannels = 6;
    int m_resampleMethod = 1;
    uint32_t m_dspBlockLength = 1024;
    uint32_t m_dspRingLength = 4096;
    int m_speakerMode = 2;
    int m_softwareChannels = 64;

    // DSP network.
    DSPI* m_soundCard = nullptr;
    DSPI* m_channelGroupTarget = nullptr;
    DSPConnectionPool m_connectionPool;
    LinkedListNode m_units;
    OsCrit* m_dspLock = nullptr;
    OsCrit* m_mixerLock = nullptr;
    OsCrit* m_commandLock = nullptr;
    std::atomic<uint64_t> m_dspClock = 0;
    int m_mixBufferIndex = 0;
    bool m_insideMix = false;

private:
    Result applyCommand(const DspCommand& command);

    float* m_mixBuffer[2] = {};
    float* m_mixMemory[2] = {};
    float* m_depthBuffer[128] = {};
    float* m_depthMemory[128] = {};
    DspCommand* m_commands = nullptr;
    LinkedListNode m_commandFree;
    LinkedListNode m_commandPending;
    bool m_flushRunning = false;
};

} // namespace Smx
