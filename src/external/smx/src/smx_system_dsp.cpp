// The system's side of the DSP network: its locks, command queue, mix and depth buffers,
// connection pool and the pull of one block.
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_system.h"

#include <cstring>

namespace Smx {

// With take false, or a null lock, m_crit stays null and the guard does nothing for its whole
// life. m_held records whether the enter succeeded, so a failed enter is never paired with a
// leave.
CritGuard::CritGuard(OsCrit* crit, bool take) : m_crit(take ? crit : nullptr), m_held(false) {
    if (m_crit)
        m_held = OsCritEnter(m_crit) == ResultOk;
}

CritGuard::~CritGuard() {
    leave();
}

// Can be called before the scope ends. Clearing m_held makes the destructor's later call a no-op,
// so the lock is left once per enter.
void CritGuard::leave() {
    if (m_held)
        OsCritLeave(m_crit);
    m_held = false;
}

// Sized for the wider of the two channel counts: with 2 output channels, 6 input channels and a
// block of 1024 this gives 6 * 1024 = 6144 floats.
uint32_t SystemI::mixBufferFloats() const {
    const int channels =
        m_outputChannels > m_maxInputChannels ? m_outputChannels : m_maxInputChannels;
    return uint32_t(channels) * m_dspBlockLength;
}

// Starts by closing, so a second call rebuilds from nothing. A failure returns with the parts made
// so far still in place; closeDspNetwork checks each one for null and can clear such a half-built
// state.
Result SystemI::createDspNetwork() {
    closeDspNetwork();
    if (OsCritCreate(&m_dspLock, false) || OsCritCreate(&m_mixerLock, false) ||
        OsCritCreate(&m_commandLock, false))
        return ResultMemory;
    m_commands = static_cast<DspCommand*>(Pool().AllocZeroed(sizeof(DspCommand) * DSP_COMMANDS));
    if (!m_commands)
        return ResultMemory;
    for (int i = 0; i < DSP_COMMANDS; ++i) {
        // The records live in one raw block, so each is constructed in place. The owner pointer
        // leads from a list link back to its record.
        DspCommand* command = new (m_commands + i) DspCommand;
        command->link.owner = command;
        command->link.addBefore(&m_commandFree);
    }
    // Has to come before the buffers and the pool below, which are sized from this value.
    if (m_maxInputChannels < m_outputChannels)
        m_maxInputChannels = m_outputChannels;
    for (int i = 0; i < 2; ++i) {
        m_mixBuffer[i] = AllocAlignedFloats(mixBufferFloats(), &m_mixMemory[i]);
        if (!m_mixBuffer[i])
            return ResultMemory;
    }
    return m_connectionPool.init(this, m_softwareChannels * 2 + 1,
                                 m_outputChannels > 2 ? m_outputChannels : 2, m_maxInputChannels);
}

void SystemI::closeDspNetwork() {
    m_connectionPool.close();
    for (int i = 0; i < 2; ++i) {
        // Only the raw allocation is freed; m_mixBuffer is the aligned address inside it.
        if (m_mixMemory[i])
            Pool().Free(m_mixMemory[i]);
        m_mixMemory[i] = m_mixBuffer[i] = nullptr;
    }
    for (int i = 0; i < DSP_MAX_DEPTH; ++i) {
        if (m_depthMemory[i])
            Pool().Free(m_depthMemory[i]);
        m_depthMemory[i] = m_depthBuffer[i] = nullptr;
    }
    if (m_commands)
        Pool().Free(m_commands);
    m_commands = nullptr;
    // The links lay in the block just freed. Pointing each head at itself empties the lists, so
    // nothing walks into that memory.
    m_commandFree.next = m_commandFree.prev = &m_commandFree;
    m_commandPending.next = m_commandPending.prev = &m_commandPending;
    for (OsCrit** lock : {&m_dspLock, &m_mixerLock, &m_commandLock}) {
        if (*lock)
            OsCritFree(*lock);
        *lock = nullptr;
    }
}

// Allocated on the first request for a depth and kept until closeDspNetwork. Later calls return
// the same buffer without clearing it. Valid depths run from 0 to DSP_MAX_DEPTH - 1.
Result SystemI::depthBuffer(int depth, float** buffer) {
    if (!buffer || depth < 0 || depth >= DSP_MAX_DEPTH)
        return ResultInvalidParam;
    if (!m_depthBuffer[depth]) {
        m_depthBuffer[depth] = AllocAlignedFloats(mixBufferFloats(), &m_depthMemory[depth]);
        if (!m_depthBuffer[depth])
            return ResultMemory;
    }
    *buffer = m_depthBuffer[depth];
    return ResultOk;
}

// ResultOk means the change is recorded, not applied; flushDspCommands carries it out later, in
// the order queued.
Result SystemI::queueDspCommand(int kind, DSPI* target, DSPI* input, DSPConnection* connection,
                                int index) {
    if (!m_commands)
        return ResultUninitialized;
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The inner scope releases this guard before the flush below, which takes the command
            // lock first and then the DSP lock.
            CritGuard guard(m_commandLock);
            if (!m_commandFree.isEmpty()) {
                DspCommand* command = static_cast<DspCommand*>(m_commandFree.next->owner);
                command->link.removeNode();
                command->target = target;
                command->input = input;
                command->connection = connection;
                command->kind = kind;
                command->index = index;
                command->link.addBefore(&m_commandPending);
                return ResultOk;
            }
        }
        // Every record is pending: apply them now to free some.
        flushDspCommands(true);
    }
    return ResultMemory;
}

Result SystemI::applyCommand(const DspCommand& command) {
    DSPI* target = command.target;
    DSPI* input = command.input;
    switch (command.kind) {
    case DSPCMD_CONNECT:
    case DSPCMD_CONNECT_CHECKED: {
        const Result result = target->connectNow(input, command.kind == DSPCMD_CONNECT_CHECKED,
                                                 command.connection, nullptr, false);
        // A refused connection goes back to the pool rather than dangling unlinked.
        if (result != ResultOk && command.connection && !command.connection->m_outputUnit)
            m_connectionPool.free(command.connection, false);
        return result;
    }
    // The flag sits on the input, or on the target when no input is named, and is cleared whether
    // or not the disconnect succeeded.
    case DSPCMD_DISCONNECT: {
        const Result result = target->disconnectNow(input, nullptr, false);
        (input ? input : target)->setFlags(0, DSP_DISCONNECTING);
        return result;
    }
    case DSPCMD_DISCONNECT_INPUTS:
        return target->disconnectAllNow(true, false, false);
    case DSPCMD_DISCONNECT_OUTPUTS:
    case DSPCMD_DISCONNECT_ALL: {
        const Result result =
            target->disconnectAllNow(command.kind == DSPCMD_DISCONNECT_ALL, true, false);
        target->setFlags(0, DSP_DISCONNECTING);
        return result;
    }
    // The reset comes before DSP_ACTIVE is set, so the unit is not marked active with its old
    // state.
    case DSPCMD_INSERT: {
        const Result result = target->insertNow(input, command.index, command.connection, false);
        input->setFlags(DSP_INSERTED, 0);
        input->reset();
        input->setFlags(DSP_ACTIVE, 0);
        return result;
    }
    default:
        return ResultInvalidParam;
    }
}

Result SystemI::flushDspCommands(bool takeDspLock) {
    if (!m_commandLock)
        return ResultOk;
    CritGuard guard(m_commandLock);
    // The flag turns away a flush started from inside applyCommand; the outer loop drains whatever
    // is pending.
    if (m_flushRunning || m_commandPending.isEmpty())
        return ResultOk;
    m_flushRunning = true;
    CritGuard dsp(m_dspLock, takeDspLock);
    Result first = ResultOk;
    while (!m_commandPending.isEmpty()) {
        DspCommand* command = static_cast<DspCommand*>(m_commandPending.next->owner);
        // Unlinked before it is applied and put on the free list only afterwards, so
        // queueDspCommand cannot refill the record while applyCommand still reads it.
        command->link.removeNode();
        const Result result = applyCommand(*command);
        // Keeps the first failure for the caller, while the remaining commands are still applied.
        if (first == ResultOk)
            first = result;
        command->link.addBefore(&m_commandFree);
    }
    m_flushRunning = false;
    return first;
}

uint32_t SystemI::frameBytes() const {
    uint32_t bytes = 0;
    SamplesToBytes(1, m_outputChannels, m_outputFormat, &bytes);
    return bytes;
}

Result SystemI::mixBlock(void* buffer, uint32_t frames) {
    if (!m_soundCard || !buffer)
        return ResultNoDsp;
    flushDspCommands(false);
    CritGuard mixer(m_mixerLock);
    CritGuard dsp(m_dspLock);
    return mixFramesLocked(buffer, frames);
}

Result SystemI::mixFramesLocked(void* buffer, uint32_t frames) {
    const uint32_t bytesPerFrame = frameBytes();
    uint32_t done = 0;
    while (done < frames) {
        m_insideMix = true;
        m_mixBufferIndex = 0;
        unsigned char* at = static_cast<unsigned char*>(buffer) + uint64_t(done) * bytesPerFrame;
        // In, the frames still wanted; out, the frames made. If 1024 are asked for and 512 come
        // back, the next pass writes 512 frames further on and asks for 512.
        uint32_t length = frames - done;
        float* produced = nullptr;
        int channels = 0;
        const Result result = m_soundCard->execute(reinterpret_cast<float*>(at), &produced, &length,
                                                   m_outputChannels, &channels, m_speakerMode);
        m_insideMix = false;
        if (result != ResultOk)
            return result;
        // The unit may leave its result in a buffer of its own instead of the one offered.
        if (produced && produced != reinterpret_cast<float*>(at))
            std::memmove(at, produced, uint64_t(length) * bytesPerFrame);
        m_soundCard->clearProcessed();
        // Without this, a pass that makes no frames would repeat forever.
        if (!length)
            break;
        done += length;
        // Advanced per pass, so the clock has already moved on when the next pass executes.
        m_dspClock.fetch_add(length, std::memory_order_relaxed);
    }
    m_mixedSamples.fetch_add(done, std::memory_order_relaxed);
    return ResultOk;
}

} // namespace Smx
