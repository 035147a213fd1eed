// The software mixer's graph. Every unit produces interleaved float frames; once per block
// the output asks the root (the sound-card unit) to execute, and each unit pulls its
// active inputs depth first, mixes them through their connections into one buffer, runs
// its own read callback and hands the buffer up. Units at one depth share one buffer; a
// unit read by several units keeps private memory. Graph edits from the library's caller
// are queued as commands and applied at the start of the next pull, never mid-block.
#pragma once

#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class DSPI;
class SystemI;

struct DSPCallbackState {
    DSPI* instance;
    void* pluginData;
    uint16_t speakerMask;
};

struct DSPParameterInfo {
    float minimum;
    float maximum;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPUnitDescription {
    char name[32];
    uint32_t version;
    int32_t channels; // 0: as many as the input
    Result (*create)(DSPCallbackState* state);
    Result (*release)(DSPCallbackState* state);
    Result (*reset)(DSPCallbackState* state);
    Result (*read)(DSPCallbackState* state, float* in, float* out, uint32_t length, int inChannels,
                   int outChannels);
    Result (*setPosition)(DSPCallbackState* state, uint32_t position);
    int32_t parameterCount;
    const DSPParameterInfo* parameters;
    Result (*setParameter)(DSPCallbackState* state, int index, float value);
    Result (*getParameter)(DSPCallbackState* state, int index, float* value, char* text);
    Result (*configDialog)(DSPCallbackState* state, void* window, int show);
    int32_t dialogWidth;
    int32_t dialogHeight;
    void* userData;
    int32_t sampleFormat; // the sound-card unit's output format
    int32_t typeId;
    int32_t instanceSize;
    int32_t kind;
};

enum DspKind : int32_t {
    DSPKIND_FILTER = 0,
    DSPKIND_CODEC = 4,
    DSPKIND_SOUNDCARD = 5,
    DSPKIND_WAVETABLE = 6,
    DSPKIND_RESAMPLER = 7,
};

enum DspFlag : uint32_t {
    DSP_PROCESSED = 0x1,
    DSP_ACTIVE = 0x2,
    DSP_BYPASS = 0x4,
    DSP_IDLE = 0x8,
    DSP_SILENT = 0x10, // no signal produced yet in this read
    DSP_INSERTED = 0x20,
    DSP_DISCONNECTING = 0x100,
};

constexpr int DSP_MAX_DEPTH = 128;

class DSPI {
public:
    explicit DSPI(SystemI* system);
    virtual ~DSPI();

    // clang-format off
    virtual Result read(float* in, float** out, uint32_t* length, int channels, int* outChannels, int speakerMode);
    virtual Result execute(float* in, float** out, uint32_t* length, int channels, int* outChannels, int speakerMode);
    virtual Result initFromDescription(const DSPUnitDescription* description);
    virtual Result setPosition(uint32_t position, bool recurse);
    virtual Result release(bool freeObject);
    virtual Result setSourceInput(DSPI* input); // the input-fed resampler's; 14 for others

    Result getSystem(SystemI** system);
    Result addInput(DSPI* input, DSPConnection** connection, const DSPConnection* copyFrom = nullptr);
    Result remove();
    Result reset();
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* text, int textLength);
    Result getParameterCount(int* count);
    Result getParameterInfo(int index, char* name, char* label, char* text, int textLength, float* minimum, float* maximum);
    Result showConfigDialog(void* window, bool show); // 78 without a dialog callback
    Result getInfo(char* name, uint32_t* version, int* channels);
    Result getTypeId(int* typeId);
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result setActive(bool active);
    Result setBypass(bool bypass);
    Result setTargetRate(int32_t rate);
    Result getTargetRate(int32_t* rate);

    Result getInput(int index, DSPI** unit, DSPConnection** connection, bool lock);
    Result getOutput(int index, DSPI** unit, DSPConnection** connection, bool lock);
    Result getInputCount(int* count, bool lock);
    Result getOutputCount(int* count, bool lock);
    Result connectNow(DSPI* input, bool loopCheck, DSPConnection* given, DSPConnection** made, bool lock);
    Result disconnectFrom(DSPI* input);                     // queued
    Result disconnectNow(DSPI* input, DSPConnection* given, bool lock);
    Result disconnectAll(bool inputs, bool outputs);        // queued
    Result disconnectAllNow(bool inputs, bool outputs, bool lock);
    Result insertNow(DSPI* unit, int index, DSPConnection* given, bool lock);
    Result insert(DSPI* unit, int index, DSPConnection* given); // queued
    Result setIdle(bool idle, bool now);
    void   clearProcessed();
    Result setDepth(int depth);
    bool   isReachable(const DSPI* other) const;
    void   setUserPointer(void* pointer) { m_description.userData = pointer; }
    uint32_t flags() const { return m_flags.load(std::memory_order_relaxed); }
    void   setFlags(uint32_t set, uint32_t clear);
    int    depth() const { return m_depth; }
    float* outputBuffer() const { return m_outputBuffer; }
    const DSPUnitDescription& description() const { return m_description; }
    // clang-format on

    LinkedListNode m_systemLink;
    SystemI* m_system;
    DSPCallbackState m_state = {};
    LinkedListNode m_inputs;  // connections through their input-side links
    LinkedListNode m_outputs; // connections through their output-side links
    int m_inputCount = 0;
    int m_outputCount = 0;

protected:
    Result pullAndMix(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                      int speakerMode);
    Result ensurePrivateMemory();
    void freePrivateMemory();
    void releaseCommon();

    float* m_privateMemory = nullptr; // raw block; m_privateBuffer is its aligned start
    float* m_privateBuffer = nullptr;
    int32_t m_targetRate = 0;
    int m_depth = -1;
    int m_lastChannels = 0;
    DSPUnitDescription m_description = {};
    float m_defaultVolume = 1.0f;
    float m_defaultFrequency = 44100.0f;
    float m_defaultPan = 0.0f;
    int m_defaultPriority = 128;
    float* m_outputBuffer = nullptr;
    std::atomic<uint32_t> m_flags = 0;
    std::atomic<bool> m_pendingIdle = false;
    int m_cachedChannels = 0;
};

// Kind 0: every effect and every plain mixing unit. A filter asked for its recent output
// keeps it in a history ring, written by every read from then on.
class DSPFilter : public DSPI {
public:
    using DSPI::DSPI;
    Result read(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                int speakerMode) override;
    Result release(bool freeObject) override;

    // clang-format off
    Result ensureHistory(uint32_t frames);   // a ring of that many frames; 42 without memory
    Result getHistory(float** buffer, uint32_t* position, uint32_t* length, int* channels) const;
    Result freeHistory();
    // clang-format on

private:
    void appendHistory(const float* block, uint32_t frames, int channels);

    float* m_history = nullptr;
    std::atomic<uint32_t> m_historyPosition = 0;
    uint32_t m_historyLength = 0;
    uint32_t m_historyStride = 0; // floats a frame may take
    std::atomic<int> m_historyChannels = 0;
};

// Kind 5: the root; converts the mix into the output's sample format.
class DSPSoundCard : public DSPFilter {
public:
    using DSPFilter::DSPFilter;
    Result initFromDescription(const DSPUnitDescription* description) override;
    Result execute(float* in, float** out, uint32_t* length, int channels, int* outChannels,
                   int speakerMode) override;
    Result release(bool freeObject) override;

private:
    float* m_conversionMemory = nullptr;
    float* m_conversion = nullptr;
};

// Makes a unit of the description's kind for the system; 25 for kinds 1-3 and the resampler
// kinds (4, 6, 7) that arrive with the channels, 37 for others.
Result DspCreate(SystemI* system, const DSPUnitDescription* description, DSPI** unit);

// A float buffer of count floats whose start is 16-byte aligned; memory is what to free.
float* AllocAlignedFloats(uint32_t count, float** memory);

} // namespace Smx
