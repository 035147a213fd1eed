#include "external/smx/src/smx_dsp.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_pcm.h"
#include "external/smx/src/smx_system.h"

#include <cstring>

namespace Smx {

namespace {

DSPConnection* InputConnection(LinkedListNode* node) {
    return static_cast<DSPConnection*>(node->owner);
}

void ZeroFloats(float* buffer, uint64_t count) {
    if (buffer && count)
        std::memset(buffer, 0, count * sizeof(float));
}

} // namespace

float* AllocAlignedFloats(uint32_t count, float** memory) {
    const uint64_t bytes = uint64_t(count) * sizeof(float) + 16;
    *memory = nullptr;
    if (bytes > UINT32_MAX)
        return nullptr;
    *memory = static_cast<float*>(Pool().AllocZeroed(uint32_t(bytes)));
    if (!*memory)
        return nullptr;
    return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(*memory) + 15) & ~uintptr_t(15));
}

DSPI::DSPI(SystemI* system) : m_system(system) {
    m_systemLink.owner = this;
    m_state.instance = this;
    if (system)
        m_systemLink.addBefore(&system->m_units);
}

DSPI::~DSPI() {
    m_systemLink.removeNode();
}

void DSPI::setFlags(uint32_t set, uint32_t clear) {
    m_flags.fetch_and(~clear, std::memory_order_relaxed);
    m_flags.fetch_or(set, std::memory_order_relaxed);
}

Result DSPI::initFromDescription(const DSPUnitDescription* description) {
    if (!description || description->channels < 0)
        return ResultInvalidParam;
    const int kind = description->kind;
    if (kind == DSPKIND_FILTER && m_system && description->channels > m_system->m_maxInputChannels)
        return ResultTooManyChannels;
    if (kind >= 1 && kind <= 4 && !description->channels)
        return ResultInvalidParam;
    if (kind == DSPKIND_RESAMPLER && description->channels)
        return ResultInvalidParam;
    m_description = *description;
    m_description.name[sizeof(m_description.name) - 1] = 0;
    setFlags(0, DSP_ACTIVE | DSP_INSERTED);
    m_state.speakerMask = 0xFFFF;
    return ResultOk;
}

Result DSPI::read(float*, float**, uint32_t*, int, int*, int) {
    return ResultNoDsp;
}

Result DSPI::execute(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                     int speakerMode) {
    return read(in, out, length, channels, outChannels, speakerMode);
}

Result DSPI::setPosition(uint32_t position, bool recurse) {
    if (recurse)
        for (LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next)
            if (const Result result =
                    InputConnection(node)->m_inputUnit->setPosition(position, true))
                return result;
    if (!m_description.setPosition)
        return ResultOk;
    m_state.instance = this;
    return m_description.setPosition(&m_state, position);
}

void DSPI::releaseCommon() {
    if (m_system)
        m_system->flushDspCommands(true);
    if (remove() != ResultOk)
        disconnectAll(true, true);
    freePrivateMemory();
    m_systemLink.removeNode();
    if (m_description.release) {
        m_state.instance = this;
        m_description.release(&m_state);
    }
}

Result DSPI::release(bool freeObject) {
    releaseCommon();
    if (freeObject)
        PoolDelete(this);
    return ResultOk;
}

Result DSPI::getSystem(SystemI** system) {
    if (!system)
        return ResultInvalidParam;
    *system = m_system;
    return ResultOk;
}

Result DSPI::addInput(DSPI* input, DSPConnection** connection, const DSPConnection* copyFrom) {
    if (!m_system)
        return ResultUninitialized;
    if (!input)
        return ResultInvalidParam;
    DSPConnection* made = nullptr;
    Result result = m_system->m_connectionPool.alloc(&made, true);
    if (result != ResultOk)
        return result;
    if (copyFrom)
        made->copyFrom(*copyFrom);
    result = m_system->queueDspCommand(DSPCMD_CONNECT_CHECKED, this, input, made, 0);
    if (result != ResultOk) {
        m_system->m_connectionPool.free(made, true);
        return result;
    }
    if (connection)
        *connection = made;
    return ResultOk;
}

Result DSPI::reset() {
    if (!m_description.reset)
        return ResultNoCodec;
    m_state.instance = this;
    return m_description.reset(&m_state);
}

Result DSPI::setParameter(int index, float value) {
    if (!m_description.setParameter)
        return ResultNoCodec;
    if (index < 0 || index >= m_description.parameterCount || !m_description.parameters)
        return ResultInvalidParam;
    const DSPParameterInfo& info = m_description.parameters[index];
    value = value < info.minimum ? info.minimum : (value > info.maximum ? info.maximum : value);
    m_state.instance = this;
    return m_description.setParameter(&m_state, index, value);
}

namespace {

// At most room - 1 characters and the terminator; nothing without room.
void CopyOut(char* text, int room, const char* from) {
    if (!text || room <= 0)
        return;
    int copied = 0;
    for (; copied < room - 1 && from[copied]; ++copied)
        text[copied] = from[copied];
    text[copied] = 0;
}

} // namespace

Result DSPI::getParameter(int index, float* value, char* text, int textLength) {
    if (!m_description.getParameter)
        return ResultNoCodec;
    if (index < 0 || index >= m_description.parameterCount)
        return ResultInvalidParam;
    float got = 0;
    char full[17] = {};
    m_state.instance = this;
    const Result result = m_description.getParameter(&m_state, index, &got, full);
    full[16] = 0;
    if (value)
        *value = got;
    CopyOut(text, textLength < 17 ? textLength : 17, full);
    return result;
}

Result DSPI::getParameterCount(int* count) {
    if (!count)
        return ResultInvalidParam;
    *count = m_description.parameterCount;
    return ResultOk;
}

Result DSPI::getParameterInfo(int index, char* name, char* label, char* text, int textLength,
                              float* minimum, float* maximum) {
    if (index < 0 || index >= m_description.parameterCount || !m_description.parameters)
        return ResultInvalidParam;
    const DSPParameterInfo& info = m_description.parameters[index];
    if (name)
        std::memcpy(name, info.name, sizeof(info.name));
    if (label)
        std::memcpy(label, info.label, sizeof(info.label));
    CopyOut(text, textLength, info.description ? info.description : "");
    if (minimum)
        *minimum = info.minimum;
    if (maximum)
        *maximum = info.maximum;
    return ResultOk;
}

Result DSPI::showConfigDialog(void* window, bool show) {
    if (!m_description.configDialog)
        return ResultNoCodec;
    m_state.instance = this;
    return m_description.configDialog(&m_state, window, show ? 1 : 0);
}

Result DSPI::getTypeId(int* typeId) {
    if (!typeId)
        return ResultInvalidParam;
    *typeId = m_description.typeId;
    return ResultOk;
}

Result DSPI::setTargetRate(int32_t rate) {
    m_targetRate = rate;
    return ResultOk;
}

Result DSPI::getTargetRate(int32_t* rate) {
    if (!rate)
        return ResultInvalidParam;
    *rate = m_targetRate;
    return ResultOk;
}

Result DSPI::setSourceInput(DSPI*) {
    return ResultDspNotReady;
}

Result DSPI::getInfo(char* name, uint32_t* version, int* channels) {
    if (name)
        std::memcpy(name, m_description.name, sizeof(m_description.name));
    if (version)
        *version = m_description.version;
    if (channels)
        *channels = m_description.channels;
    return ResultOk;
}

Result DSPI::setDefaults(float frequency, float volume, float pan, int priority) {
    m_defaultFrequency = frequency;
    m_defaultVolume = volume < 0 ? 0 : (volume > 1 ? 1 : volume);
    m_defaultPan = pan < -1 ? -1 : (pan > 1 ? 1 : pan);
    m_defaultPriority = priority < 0 ? 0 : (priority > 256 ? 256 : priority);
    return ResultOk;
}

Result DSPI::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
    if (frequency)
        *frequency = m_defaultFrequency;
    if (volume)
        *volume = m_defaultVolume;
    if (pan)
        *pan = m_defaultPan;
    if (priority)
        *priority = m_defaultPriority;
    return ResultOk;
}

Result DSPI::setActive(bool active) {
    const uint32_t flag = DSP_ACTIVE;
    setFlags(active ? flag : 0u, active ? 0u : flag);
    return ResultOk;
}

Result DSPI::setBypass(bool bypass) {
    const uint32_t flag = DSP_BYPASS;
    setFlags(bypass ? flag : 0u, bypass ? 0u : flag);
    return ResultOk;
}

// The index-th connection of a list: the unit on its far side and the connection.
static Result ConnectionAt(LinkedListNode& head, int count, int index, bool inputs, DSPI** unit,
                           DSPConnection** connection) {
    if (!count)
        return ResultNoDsp;
    if (index < 0 || index >= count)
        return ResultInvalidParam;
    LinkedListNode* node = head.next;
    while (index--)
        node = node->next;
    DSPConnection* found = static_cast<DSPConnection*>(node->owner);
    if (unit)
        *unit = inputs ? found->m_inputUnit : found->m_outputUnit;
    if (connection)
        *connection = found;
    return ResultOk;
}

Result DSPI::getInput(int index, DSPI** unit, DSPConnection** connection, bool lock) {
    if (lock && m_system)
        m_system->flushDspCommands(true);
    return ConnectionAt(m_inputs, m_inputCount, index, true, unit, connection);
}

Result DSPI::getOutput(int index, DSPI** unit, DSPConnection** connection, bool lock) {
    if (lock && m_system)
        m_system->flushDspCommands(true);
    return ConnectionAt(m_outputs, m_outputCount, index, false, unit, connection);
}

Result DSPI::getInputCount(int* count, bool lock) {
    if (!count)
        return ResultInvalidParam;
    if (lock && m_system)
        m_system->flushDspCommands(true);
    *count = m_inputCount;
    return ResultOk;
}

Result DSPI::getOutputCount(int* count, bool lock) {
    if (!count)
        return ResultInvalidParam;
    if (lock && m_system)
        m_system->flushDspCommands(true);
    *count = m_outputCount;
    return ResultOk;
}

bool DSPI::isReachable(const DSPI* other) const {
    if (this == other)
        return true;
    for (const LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next)
        if (InputConnection(const_cast<LinkedListNode*>(node))->m_inputUnit->isReachable(other))
            return true;
    return false;
}

Result DSPI::ensurePrivateMemory() {
    if (m_privateMemory)
        return ResultOk;
    m_privateBuffer = AllocAlignedFloats(m_system->mixBufferFloats(), &m_privateMemory);
    if (!m_privateBuffer)
        return ResultMemory;
    m_outputBuffer = m_privateBuffer;
    return ResultOk;
}

void DSPI::freePrivateMemory() {
    if (!m_privateMemory)
        return;
    Pool().Free(m_privateMemory);
    m_privateMemory = m_privateBuffer = nullptr;
    // Never read through freed memory: back to the shared buffer of the unit's depth.
    m_outputBuffer = nullptr;
    if (m_system && m_depth >= 0)
        m_system->depthBuffer(m_depth, &m_outputBuffer);
}

Result DSPI::setDepth(int depth) {
    if (m_outputCount > 1 && depth < m_depth)
        return ResultOk;
    // The system keeps one shared buffer per depth, 0..127; deeper chains are refused when
    // connected.
    if (depth >= DSP_MAX_DEPTH)
        return ResultDspNotReady;
    m_depth = depth;
    float* shared = nullptr;
    if (!m_privateMemory) {
        if (const Result result = m_system->depthBuffer(depth, &shared))
            return result;
    }
    for (LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next)
        if (const Result result = InputConnection(node)->m_inputUnit->setDepth(depth + 1))
            return result;
    if (!m_privateMemory)
        m_outputBuffer = shared;
    return ResultOk;
}

// The deepest input chain below a unit, counting the unit itself.
static int ChainDepth(const DSPI* unit) {
    int deepest = 0;
    for (const LinkedListNode* node = unit->m_inputs.next; node != &unit->m_inputs;
         node = node->next) {
        const int below = ChainDepth(static_cast<DSPConnection*>(node->owner)->m_inputUnit);
        deepest = below > deepest ? below : deepest;
    }
    return deepest + 1;
}

Result DSPI::connectNow(DSPI* input, bool loopCheck, DSPConnection* given, DSPConnection** made,
                        bool lock) {
    if (made)
        *made = nullptr;
    if (!input || !m_system)
        return ResultInvalidParam;
    if ((m_description.kind == DSPKIND_RESAMPLER && input->m_outputCount) ||
        input->m_description.kind == DSPKIND_SOUNDCARD)
        return ResultDspNotReady;
    if (loopCheck && input->isReachable(this)) {
        if (DebugCallback callback = Global().debugCallback)
            callback(m_system, 3, reinterpret_cast<uintptr_t>(this), input);
        return ResultDspNotReady;
    }
    // A chain deeper than the per-depth buffers could never be mixed: refuse it whole.
    if (m_depth >= 0 && m_depth + ChainDepth(input) >= DSP_MAX_DEPTH)
        return ResultDspNotReady;
    CritGuard dsp(m_system->m_dspLock, lock);
    CritGuard command(m_system->m_commandLock, lock);
    DSPConnection* connection = given;
    if (!connection) {
        if (const Result result = m_system->m_connectionPool.alloc(&connection, false))
            return result;
    }
    if (input->m_outputCount >= 1 && !input->m_privateMemory) {
        if (input->ensurePrivateMemory() != ResultOk) {
            if (!given)
                m_system->m_connectionPool.free(connection, false);
            return ResultMemory;
        }
    }
    connection->m_inputLink.removeNode();
    connection->m_outputLink.removeNode();
    connection->m_inputLink.addBefore(&m_inputs);
    ++m_inputCount;
    connection->m_outputLink.addBefore(&input->m_outputs);
    ++input->m_outputCount;
    connection->m_inputUnit = input;
    connection->m_outputUnit = this;
    if (m_depth >= 0) {
        input->setDepth(m_depth + 1);
        if (!m_privateMemory)
            m_system->depthBuffer(m_depth, &m_outputBuffer);
    }
    if (made)
        *made = connection;
    return ResultOk;
}

Result DSPI::disconnectFrom(DSPI* input) {
    if (!m_system)
        return ResultUninitialized;
    const Result result = m_system->queueDspCommand(DSPCMD_DISCONNECT, this, input, nullptr, 0);
    if (result == ResultOk)
        (input ? input : this)->setFlags(DSP_DISCONNECTING, 0);
    return result;
}

Result DSPI::disconnectNow(DSPI* input, DSPConnection* given, bool lock) {
    if (!m_system)
        return ResultUninitialized;
    CritGuard dsp(m_system->m_dspLock, lock);
    if (!input) {
        while (m_inputCount) {
            DSPConnection* first = InputConnection(m_inputs.next);
            if (const Result result = disconnectNow(first->m_inputUnit, first, false))
                return result;
        }
        while (m_outputCount) {
            DSPConnection* first = static_cast<DSPConnection*>(m_outputs.next->owner);
            if (const Result result = first->m_outputUnit->disconnectNow(this, first, false))
                return result;
        }
        return ResultOk;
    }
    DSPConnection* connection = given;
    if (!connection) {
        for (LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next)
            if (InputConnection(node)->m_inputUnit == input) {
                connection = InputConnection(node);
                break;
            }
    }
    if (!connection || connection->m_inputUnit != input || connection->m_outputUnit != this)
        return Result(16);
    connection->m_inputLink.removeNode();
    connection->m_outputLink.removeNode();
    --m_inputCount;
    --input->m_outputCount;
    if (input->m_privateMemory && input->m_outputCount <= 1)
        input->freePrivateMemory();
    clearProcessed();
    input->clearProcessed();
    return m_system->m_connectionPool.free(connection, lock);
}

Result DSPI::disconnectAll(bool inputs, bool outputs) {
    if (!m_system)
        return ResultUninitialized;
    if (!inputs && !outputs)
        return ResultOk;
    const int kind = inputs && outputs
                         ? DSPCMD_DISCONNECT_ALL
                         : (inputs ? DSPCMD_DISCONNECT_INPUTS : DSPCMD_DISCONNECT_OUTPUTS);
    const Result result = m_system->queueDspCommand(kind, this, nullptr, nullptr, 0);
    if (result == ResultOk && outputs)
        setFlags(DSP_DISCONNECTING, 0);
    return result;
}

Result DSPI::disconnectAllNow(bool inputs, bool outputs, bool lock) {
    if (!m_system)
        return ResultUninitialized;
    CritGuard dsp(m_system->m_dspLock, lock);
    while (inputs && m_inputCount) {
        DSPConnection* first = InputConnection(m_inputs.next);
        if (const Result result = disconnectNow(first->m_inputUnit, first, false))
            return result;
    }
    while (outputs && m_outputCount) {
        DSPConnection* first = static_cast<DSPConnection*>(m_outputs.next->owner);
        if (const Result result = first->m_outputUnit->disconnectNow(this, first, false))
            return result;
    }
    return ResultOk;
}

Result DSPI::remove() {
    if (!m_system)
        return ResultOk;
    CritGuard dsp(m_system->m_dspLock, true);
    if (m_inputCount == 1 && m_outputCount == 1) {
        DSPI* input = InputConnection(m_inputs.next)->m_inputUnit;
        DSPI* output = static_cast<DSPConnection*>(m_outputs.next->owner)->m_outputUnit;
        setFlags(0, DSP_ACTIVE);
        if (const Result result = disconnectAllNow(true, true, false))
            return result;
        const Result result = output->connectNow(input, false, nullptr, nullptr, false);
        setFlags(0, DSP_INSERTED);
        return result;
    }
    if (!m_inputCount && !m_outputCount)
        return ResultOk;
    setFlags(0, DSP_INSERTED);
    return disconnectAllNow(true, true, false);
}

Result DSPI::insertNow(DSPI* unit, int index, DSPConnection* given, bool lock) {
    if (!unit || !m_system)
        return ResultInvalidParam;
    CritGuard dsp(m_system->m_dspLock, lock);
    if (unit->flags() & DSP_INSERTED)
        unit->remove();
    else
        unit->disconnectAllNow(true, true, false);
    DSPI* former = nullptr;
    if (index >= 0 && index < m_inputCount) {
        getInput(index, &former, nullptr, false);
        if (const Result result = disconnectNow(former, nullptr, false))
            return result;
    }
    if (const Result result = connectNow(unit, false, given, nullptr, false))
        return result;
    if (former)
        return unit->connectNow(former, false, nullptr, nullptr, false);
    return ResultOk;
}

Result DSPI::insert(DSPI* unit, int index, DSPConnection* given) {
    if (!m_system)
        return ResultUninitialized;
    return m_system->queueDspCommand(DSPCMD_INSERT, this, unit, given, index);
}

Result DSPI::setIdle(bool idle, bool now) {
    if (!idle) {
        setFlags(0, DSP_IDLE);
        m_pendingIdle = false;
        return ResultOk;
    }
    if (!now) {
        m_pendingIdle = true;
        return ResultOk;
    }
    CritGuard dsp(m_system ? m_system->m_dspLock : nullptr, true);
    setFlags(DSP_IDLE, 0);
    return ResultOk;
}

void DSPI::clearProcessed() {
    setFlags(0, DSP_PROCESSED);
    if (m_pendingIdle.exchange(false))
        setFlags(DSP_IDLE, 0);
    for (LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next)
        InputConnection(node)->m_inputUnit->clearProcessed();
}

Result DSPI::pullAndMix(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                        int speakerMode) {
    SystemI* system = m_system;
    uint32_t frames = *length < system->m_dspBlockLength ? *length : system->m_dspBlockLength;
    *length = frames;
    float* result = in;
    int resultChannels = channels;
    setFlags(DSP_SILENT, 0);
    if (flags() & DSP_PROCESSED) {
        *out = m_outputBuffer ? m_outputBuffer : in;
        *outChannels = m_cachedChannels;
        setFlags(0, DSP_SILENT);
        return ResultOk;
    }
    float* r = m_outputBuffer;
    if (r)
        m_cachedChannels = channels;
    else
        r = in;
    float* s = system->mixBuffer(system->m_mixBufferIndex);
    if (!m_inputCount) {
        ZeroFloats(r, uint64_t(channels) * frames);
        result = r;
    }
    int number = 0;
    for (LinkedListNode* node = m_inputs.next; node != &m_inputs; node = node->next, ++number) {
        DSPConnection* connection = InputConnection(node);
        DSPI* input = connection->m_inputUnit;
        const uint32_t inputFlags = input->flags();
        bool skipped = !(inputFlags & DSP_ACTIVE) || (inputFlags & (DSP_IDLE | DSP_DISCONNECTING));
        float* inputBuffer = nullptr;
        int inputChannels = 0;
        if (!skipped) {
            system->m_mixBufferIndex ^= 1;
            uint32_t got = frames;
            const Result error =
                input->read(s, &inputBuffer, &got, channels, &inputChannels, speakerMode);
            system->m_mixBufferIndex ^= 1;
            if (error != ResultOk)
                return error;
            skipped = input->flags() & DSP_SILENT;
        }
        if (skipped) {
            resultChannels = m_lastChannels ? m_lastChannels : channels;
            if (!number)
                ZeroFloats(r, uint64_t(resultChannels) * frames);
            result = r;
            input->setFlags(DSP_PROCESSED, 0);
            continue;
        }
        setFlags(0, DSP_SILENT);
        float volume = 1.0f;
        connection->getMix(&volume);
        const bool declaredMatch = !m_description.read || !m_description.channels ||
                                   inputChannels == m_description.channels;
        const bool passThrough =
            m_inputCount <= 1 && volume == 1.0f && declaredMatch &&
            ((!connection->levelsSet() && m_description.kind != DSPKIND_SOUNDCARD) ||
             connection->isIdentity(inputChannels, channels) == ResultOk);
        if (passThrough) {
            if (m_outputCount > 1 && m_description.kind != DSPKIND_RESAMPLER && m_outputBuffer) {
                if (inputBuffer)
                    std::memcpy(m_outputBuffer, inputBuffer,
                                uint64_t(inputChannels) * frames * sizeof(float));
                else
                    ZeroFloats(m_outputBuffer, uint64_t(inputChannels) * frames);
                result = m_outputBuffer;
                m_cachedChannels = inputChannels;
            } else {
                result = inputBuffer;
            }
            resultChannels = inputChannels;
            connection->endRamp();
            input->setFlags(DSP_PROCESSED, 0);
            break;
        }
        if (!connection->levelsSet()) {
            if (channels != inputChannels || volume != 1.0f)
                connection->setDefaultMatrix(0.0f, channels, inputChannels, speakerMode);
            else
                connection->setIdentity();
            // Set once: the next block must not reset the matrix and cut a ramp short.
            connection->markLevelsSet();
        }
        if (r == inputBuffer) {
            const int flipped = r == system->mixBuffer(0) ? 1 : 0;
            r = system->mixBuffer(flipped);
            s = system->mixBuffer(flipped ^ 1);
        }
        if (!number)
            ZeroFloats(r, uint64_t(channels) * frames);
        connection->mix(r, inputBuffer, channels, inputChannels, frames);
        result = r;
        resultChannels = channels;
        input->setFlags(DSP_PROCESSED, 0);
    }
    if (m_description.read && !(flags() & DSP_BYPASS)) {
        const int declared = m_description.channels;
        int produce = resultChannels;
        if (declared) {
            produce = declared;
            ZeroFloats(in, uint64_t(declared) * frames);
        } else if (!m_inputCount) {
            ZeroFloats(result, uint64_t(resultChannels) * frames);
        }
        m_state.instance = this;
        const Result error =
            m_description.read(&m_state, result, in, frames, resultChannels, produce);
        if (error != ResultOk)
            return error;
        result = in;
        resultChannels = produce;
        setFlags(0, DSP_SILENT);
        // A unit read by several units hands its later readers its own buffer: keep the block
        // there.
        if (m_privateBuffer && in != m_privateBuffer) {
            std::memcpy(m_privateBuffer, in, uint64_t(produce) * frames * sizeof(float));
            result = m_privateBuffer;
            m_cachedChannels = produce;
        }
    }
    m_lastChannels = resultChannels;
    *out = result;
    *outChannels = resultChannels;
    return ResultOk;
}

Result DSPFilter::read(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                       int speakerMode) {
    const Result result = pullAndMix(in, out, length, channels, outChannels, speakerMode);
    if (result == ResultOk && m_history && out && *out && length && outChannels)
        appendHistory(*out, *length, *outChannels);
    return result;
}

void DSPFilter::appendHistory(const float* block, uint32_t frames, int channels) {
    if (channels < 1 || uint32_t(channels) > m_historyStride || !m_historyLength)
        return;
    m_historyChannels = channels;
    uint32_t at = m_historyPosition.load(std::memory_order_relaxed) % m_historyLength;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t piece = std::min(frames - done, m_historyLength - at);
        std::memcpy(m_history + size_t(at) * size_t(channels),
                    block + size_t(done) * size_t(channels),
                    size_t(piece) * size_t(channels) * sizeof(float));
        done += piece;
        at = (at + piece) % m_historyLength;
    }
    m_historyPosition.store(at, std::memory_order_relaxed);
}

Result DSPFilter::ensureHistory(uint32_t frames) {
    if (!m_system || !frames)
        return ResultInvalidParam;
    CritGuard guard(m_system->m_dspLock);
    if (m_history && m_historyLength == frames)
        return ResultOk;
    if (m_history)
        Pool().Free(m_history);
    m_history = nullptr;
    m_historyLength = 0;
    const uint32_t stride =
        uint32_t(std::max(m_system->m_outputChannels, m_system->m_maxInputChannels));
    if (!stride || uint64_t(frames) * stride > UINT32_MAX / sizeof(float))
        return ResultMemory;
    m_history = static_cast<float*>(Pool().AllocZeroed(frames * stride * uint32_t(sizeof(float))));
    if (!m_history)
        return ResultMemory;
    m_historyStride = stride;
    m_historyLength = frames;
    m_historyPosition = 0;
    return ResultOk;
}

Result DSPFilter::getHistory(float** buffer, uint32_t* position, uint32_t* length,
                             int* channels) const {
    if (buffer)
        *buffer = m_history;
    if (position)
        *position = m_historyPosition.load(std::memory_order_relaxed);
    if (length)
        *length = m_historyLength;
    if (channels) {
        const int seen = m_historyChannels.load(std::memory_order_relaxed);
        *channels = seen ? seen : (m_system ? m_system->m_outputChannels : 0);
    }
    return ResultOk;
}

Result DSPFilter::freeHistory() {
    CritGuard guard(m_system ? m_system->m_dspLock : nullptr);
    if (m_history)
        Pool().Free(m_history);
    m_history = nullptr;
    m_historyLength = 0;
    return ResultOk;
}

Result DSPFilter::release(bool freeObject) {
    freeHistory();
    return DSPI::release(freeObject);
}

Result DSPSoundCard::initFromDescription(const DSPUnitDescription* description) {
    if (const Result result = DSPI::initFromDescription(description))
        return result;
    if (description->sampleFormat != int32_t(FORMAT_PCMFLOAT)) {
        const uint64_t floats = uint64_t(m_system->m_dspBlockLength) *
                                uint32_t(description->channels > 0 ? description->channels : 1);
        if (floats > UINT32_MAX / 4)
            return ResultMemory;
        m_conversion = AllocAlignedFloats(uint32_t(floats), &m_conversionMemory);
        if (!m_conversion)
            return ResultMemory;
    }
    return setDepth(0);
}

Result DSPSoundCard::execute(float* in, float** out, uint32_t* length, int channels,
                             int* outChannels, int speakerMode) {
    if (!m_conversion)
        return read(in, out, length, channels, outChannels, speakerMode);
    float* mixed = nullptr;
    const Result result = read(m_conversion, &mixed, length, channels, outChannels, speakerMode);
    if (result != ResultOk)
        return result;
    PcmConvert(in, mixed, uint32_t(m_description.sampleFormat), FORMAT_PCMFLOAT,
               *length * uint32_t(*outChannels), 1, 1, 1.0f);
    *out = in;
    return ResultOk;
}

Result DSPSoundCard::release(bool freeObject) {
    if (m_conversionMemory)
        Pool().Free(m_conversionMemory);
    m_conversionMemory = m_conversion = nullptr;
    return DSPI::release(freeObject);
}

Result DspCreate(SystemI* system, const DSPUnitDescription* description, DSPI** unit) {
    if (!description || !unit)
        return ResultInvalidParam;
    *unit = nullptr;
    DSPI* made = nullptr;
    switch (description->kind) {
    case DSPKIND_FILTER:
        made = PoolNew<DSPFilter>(system);
        break;
    case DSPKIND_SOUNDCARD:
        made = PoolNew<DSPSoundCard>(system);
        break;
    case 1:
    case 2:
    case 3:
    case DSPKIND_CODEC:
    case DSPKIND_WAVETABLE:
    case DSPKIND_RESAMPLER:
        return ResultFormat;
    default:
        return ResultInvalidParam;
    }
    if (!made)
        return ResultMemory;
    Result result = made->initFromDescription(description);
    if (result == ResultOk && description->create) {
        made->m_state.instance = made;
        result = description->create(&made->m_state);
    }
    if (result != ResultOk) {
        made->release(true);
        return result;
    }
    *unit = made;
    return ResultOk;
}

} // namespace Smx
