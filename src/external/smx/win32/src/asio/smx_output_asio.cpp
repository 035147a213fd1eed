#include "external/smx/win32/src/asio/smx_output_asio.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_pcm.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_output_win32.h"

#include <cctype>
#include <cstring>

namespace Smx {

namespace {

AudioAsioDriver* s_driver = nullptr; // the loaded driver
Output* s_output = nullptr;          // the output that receives its callbacks

void FreeBlock(void* block) {
    if (block)
        Pool().Free(block);
}

// A class id names a driver only when its library is registered and present.
bool LibraryExists(const char* classId) {
    char path[512];
    return AudioAsioClassLibrary(classId, path, sizeof path) && AudioAsioFileExists(path);
}

} // namespace

AsioDriverList::AsioDriverList() {
    AsioDriverNode** tail = &m_first;
    char subkey[128];
    for (unsigned key = 0; AudioAsioEnumEntry(key, subkey, sizeof subkey); ++key) {
        char classId[256] = {};
        if (!AudioAsioQueryEntry(subkey, "clsid", classId, sizeof classId) ||
            !LibraryExists(classId))
            continue;
        AsioDriverNode* node =
            static_cast<AsioDriverNode*>(Pool().AllocZeroed(sizeof(AsioDriverNode)));
        if (!node)
            break;
        node->index = m_count++;
        AudioAsioParseClassId(classId, node->classId);
        if (!AudioAsioQueryEntry(subkey, "description", node->name, sizeof node->name)) {
            // The node is zeroed, so the copy stays terminated.
            std::memcpy(node->name, subkey, strnlen(subkey, sizeof node->name - 1));
        }
        *tail = node;
        tail = &node->next;
    }
}

AsioDriverList::~AsioDriverList() {
    while (m_first) {
        AsioDriverNode* node = m_first;
        m_first = node->next;
        delete node->driver;
        Pool().Free(node);
    }
    m_count = 0;
}

AsioDriverNode* AsioDriverList::find(int index) const {
    for (AsioDriverNode* node = m_first; node; node = node->next)
        if (node->index == index)
            return node;
    return nullptr;
}

int AsioDriverList::open(int index, AudioAsioDriver** driver) {
    if (!driver)
        return ASIO_NO_BUFFER;
    AsioDriverNode* node = find(index);
    if (!node)
        return ASIO_NO_DRIVER;
    if (node->driver)
        return ASIO_ALREADY_OPEN;
    const int32_t result = AudioAsioCreate(node->classId, &node->driver);
    *driver = node->driver;
    return result;
}

int AsioDriverList::close(int index) {
    if (AsioDriverNode* node = find(index)) {
        delete node->driver;
        node->driver = nullptr;
    }
    return 0;
}

int AsioDriverList::nameOf(int index, char* buffer, int size) const {
    if (!buffer)
        return ASIO_NO_BUFFER;
    const AsioDriverNode* node = find(index);
    if (!node)
        return ASIO_NO_DRIVER;
    const int length = int(std::strlen(node->name));
    if (length < size) {
        std::memcpy(buffer, node->name, size_t(length) + 1);
        return 0;
    }
    if (size < 4)
        return ASIO_NO_BUFFER;
    std::memcpy(buffer, node->name, size_t(size) - 4);
    std::memcpy(buffer + size - 4, "...", 4);
    return 0;
}

bool AsioDriverList::currentName(char* name) const {
    name[0] = 0;
    return m_current != -1 && nameOf(m_current, name, 32) == 0;
}

// Names are compared whole: read at 32 bytes, as the list's own users read them, a long
// name ends in "..." and the init's name of 256 bytes would never match it.
bool AsioDriverList::loadByName(const char* name) {
    int index = -1;
    char candidate[128];
    for (int i = 0; i < m_count && index < 0; ++i)
        if (nameOf(i, candidate, sizeof candidate) == 0 && std::strcmp(candidate, name) == 0)
            index = i;
    if (index < 0)
        return false;
    char previous[128] = {};
    const bool hadPrevious = m_current != -1 && nameOf(m_current, previous, sizeof previous) == 0;
    unloadCurrent();
    if (open(index, &s_driver) == 0) {
        m_current = index;
        return true;
    }
    s_driver = nullptr;
    if (hadPrevious && std::strcmp(previous, name) != 0)
        loadByName(previous);
    return false;
}

void AsioDriverList::unloadCurrent() {
    if (m_current != -1)
        close(m_current);
    m_current = -1;
}

AudioAsioDriver* AsioLoadedDriver() {
    return s_driver;
}

namespace {

struct AsioData {
    AsioDriverList* list = nullptr;
    long inputs = 0;
    long outputs = 0;
    long minimumSize = 0, maximumSize = 0, preferredSize = 0, granularity = 0;
    float* mix = nullptr;
    float* ring = nullptr;
    uint32_t writePosition = 0;
    bool loop = false;
    AudioAsioCallbacks callbacks = {};
    AudioAsioBufferInfo* bufferInfos = nullptr;
    AudioAsioChannelInfo* channelInfos = nullptr;
    bool outputReady = false;
};

void ReleaseList(AsioData* data) {
    if (data->list)
        PoolDelete(data->list);
    data->list = nullptr;
}

void ReleaseData(OutputState* state) {
    AsioData* data = static_cast<AsioData*>(state->pluginData);
    FreeBlock(data->mix);
    FreeBlock(data->ring);
    FreeBlock(data->bufferInfos);
    FreeBlock(data->channelInfos);
    ReleaseList(data);
    PoolDelete(data);
}

AsioData* DataOf(OutputState* state) {
    if (!state->pluginData) {
        state->pluginData = PoolNew<AsioData>();
        state->releaseData = ReleaseData;
    }
    return static_cast<AsioData*>(state->pluginData);
}

Result Listed(OutputState* state, AsioData** data) {
    *data = DataOf(state);
    if (!*data)
        return ResultMemory;
    if (!(*data)->list)
        (*data)->list = PoolNew<AsioDriverList>();
    return (*data)->list ? ResultOk : ResultMemory;
}

// Converts one channel between the interleaved float mix and an ASIO buffer of a sample type.
void ConvertOut(void* to, const float* from, int type, uint32_t frames, uint32_t stride) {
    switch (type) {
    case 16:
        PcmConvert(to, from, FORMAT_PCM16, FORMAT_PCMFLOAT, frames, 1, stride, 1.0f);
        break;
    case 17:
        PcmConvert(to, from, FORMAT_PCM24, FORMAT_PCMFLOAT, frames, 1, stride, 1.0f);
        break;
    case 18:
        PcmConvert(to, from, FORMAT_PCM32, FORMAT_PCMFLOAT, frames, 1, stride, 1.0f);
        break;
    case 19:
        PcmConvert(to, from, FORMAT_PCMFLOAT, FORMAT_PCMFLOAT, frames, 1, stride, 1.0f);
        break;
    case 20:
        for (uint32_t n = 0; n < frames; ++n)
            static_cast<double*>(to)[n] = double(from[n * stride]);
        break;
    case 24:
    case 25:
    case 26:
    case 27:
        std::memset(to, 0, size_t(frames) * 4);
        break;
    default:
        break;
    }
}

void ConvertIn(float* to, const void* from, int type, uint32_t frames, uint32_t stride) {
    static const uint32_t FORMATS[] = {FORMAT_PCM16, FORMAT_PCM24, FORMAT_PCM32, FORMAT_PCMFLOAT};
    if (type >= 16 && type <= 19)
        PcmConvert(to, from, FORMAT_PCMFLOAT, FORMATS[type - 16], frames, stride, 1, 1.0f);
    else if (type == 20)
        for (uint32_t n = 0; n < frames; ++n)
            to[n * stride] = float(static_cast<const double*>(from)[n]);
}

uint32_t SampleBytes(int type) {
    switch (type) {
    case 16:
        return 2;
    case 17:
        return 3;
    case 20:
        return 8;
    default:
        return 4;
    }
}

void Capture(Output* output, AsioData* data, long index) {
    SoundI* sound = output->m_recordTarget;
    if (!output->m_recording || !sound || !data->ring)
        return;
    const uint32_t channels = uint32_t(sound->m_channels);
    const long total = data->inputs + data->outputs;
    for (long i = 0; i < total; ++i) {
        const AudioAsioBufferInfo& info = data->bufferInfos[i];
        if (!info.isInput || uint32_t(info.channel) >= channels)
            continue;
        float* to = data->ring + data->writePosition * channels + uint32_t(info.channel);
        ConvertIn(to, info.buffers[index], data->channelInfos[i].type,
                  uint32_t(data->preferredSize), channels);
    }
    data->writePosition += uint32_t(data->preferredSize);
    if (data->writePosition < output->m_ringLength)
        return;
    if (data->loop)
        data->writePosition -= output->m_ringLength;
    else
        output->m_recording = false;
}

AudioAsioTime* BufferSwitchTimeInfo(AudioAsioTime* time, long index, int) {
    Output* output = s_output;
    if (!output)
        return time;
    AsioData* data = static_cast<AsioData*>(output->m_state.pluginData);
    SystemI* system = output->m_system;
    if (!data || !system || system->m_outputChannels <= 0)
        return time;
    Capture(output, data, index);
    const uint32_t frames = uint32_t(data->preferredSize);
    if (output->m_state.readFromMixer(&output->m_state, data->mix, frames) != ResultOk)
        return time;
    const int channels = system->m_outputChannels;
    const long total = data->inputs + data->outputs;
    int n = 0;
    for (long i = 0; i < total; ++i) {
        const AudioAsioBufferInfo& info = data->bufferInfos[i];
        if (info.isInput || info.channel >= channels)
            continue;
        const int source = n < 8 ? system->m_asioChannelMap[n] : 8;
        ++n;
        const int type = data->channelInfos[i].type;
        if (source >= 8 || source >= channels)
            std::memset(info.buffers[index], 0, size_t(frames) * SampleBytes(type));
        else
            ConvertOut(info.buffers[index], data->mix + source, type, frames, uint32_t(channels));
    }
    if (data->outputReady && s_driver)
        s_driver->outputReady();
    return time;
}

void BufferSwitch(long index, int directProcess) {
    AudioAsioTime time = {};
    if (s_driver && s_driver->getSamplePosition(&time.samplePosition, &time.systemTime) == 0)
        time.flags = 3;
    BufferSwitchTimeInfo(&time, index, directProcess);
}

void SampleRateChanged(double) {}

long Message(long selector, long value, void*, double*) {
    switch (selector) {
    case 1:
        return value == 2 || value == 3 || (value >= 5 && value <= 9) ? 1 : 0;
    case 2:
        return 2;
    case 3:
    case 5:
    case 6:
    case 7:
        return 1;
    default:
        return 0;
    }
}

Result GetDriverCount(OutputState* state, int* count) {
    AsioData* data = nullptr;
    if (const Result result = Listed(state, &data))
        return result;
    if (!count)
        return ResultInvalidParam;
    *count = data->list->count();
    return ResultOk;
}

Result GetDriverName(OutputState* state, int driver, char* name, int length) {
    if (!name || length <= 0)
        return ResultOk;
    AsioData* data = nullptr;
    if (const Result result = Listed(state, &data))
        return result;
    data->list->nameOf(driver, name, length);
    return ResultOk;
}

Result GetDriverCaps(OutputState* state, int, uint32_t*) {
    AsioData* data = nullptr;
    if (const Result result = Listed(state, &data))
        return result;
    return data->list->count() ? ResultOk : ResultUnsupportedDriver;
}

void FreeBuffers(AsioData* data) {
    FreeBlock(data->bufferInfos);
    FreeBlock(data->channelInfos);
    FreeBlock(data->mix);
    data->bufferInfos = nullptr;
    data->channelInfos = nullptr;
    data->mix = nullptr;
}

Result LoadDriver(AsioData* data, int driver, void* driverData) {
    char name[256];
    if (data->list->nameOf(driver < 0 ? 0 : driver, name, sizeof name) != 0 ||
        !data->list->loadByName(name) || !s_driver)
        return ResultOutputInit;
    if (!s_driver->init(driverData)) {
        s_driver = nullptr;
        return ResultOutputInit;
    }
    return ResultOk;
}

Result Init(OutputState* state, int driver, uint32_t, int* rate, int channels, uint32_t* format,
            uint32_t, int, void* driverData) {
    AsioData* data = nullptr;
    if (const Result result = Listed(state, &data))
        return result;
    if (!data->list->count())
        return ResultOutputInit;
    if (const Result result = LoadDriver(data, driver, driverData))
        return result;
    *format = FORMAT_PCMFLOAT;
    double driverRate = 0;
    if (s_driver->getBufferSize(&data->minimumSize, &data->maximumSize, &data->preferredSize,
                                &data->granularity) != 0 ||
        s_driver->getSampleRate(&driverRate) != 0 || data->preferredSize <= 0 ||
        s_driver->getChannels(&data->inputs, &data->outputs) != 0 || data->inputs < 0 ||
        data->outputs < 0 || data->inputs + data->outputs > 1024)
        return ResultOutputInit;
    *rate = int(driverRate);
    data->outputReady = s_driver->outputReady() == 0;
    const long total = data->inputs + data->outputs;
    data->bufferInfos = static_cast<AudioAsioBufferInfo*>(
        Pool().AllocZeroed(uint32_t(sizeof(AudioAsioBufferInfo) * size_t(total ? total : 1))));
    data->channelInfos = static_cast<AudioAsioChannelInfo*>(
        Pool().AllocZeroed(uint32_t(sizeof(AudioAsioChannelInfo) * size_t(total ? total : 1))));
    data->mix = static_cast<float*>(
        Pool().AllocZeroed(uint32_t(data->preferredSize) * uint32_t(channels) * 4));
    if (!data->bufferInfos || !data->channelInfos || !data->mix) {
        FreeBuffers(data);
        return ResultMemory;
    }
    for (long i = 0; i < total; ++i) {
        data->bufferInfos[i].isInput = i < data->inputs;
        data->bufferInfos[i].channel = int32_t(i < data->inputs ? i : i - data->inputs);
    }
    data->callbacks = {BufferSwitch, SampleRateChanged, Message, BufferSwitchTimeInfo};
    s_output = state->output;
    if (s_driver->createBuffers(data->bufferInfos, total, data->preferredSize, &data->callbacks) !=
        0) {
        FreeBuffers(data);
        s_output = nullptr;
        return ResultOutputCreateBuffer;
    }
    SystemI* system = state->output->m_system;
    system->m_asioChannelNames = static_cast<char**>(
        Pool().AllocZeroed(uint32_t(sizeof(char*) * size_t(total ? total : 1))));
    system->m_asioChannelNameCount = 0;
    for (long i = 0; i < total; ++i) {
        AudioAsioChannelInfo& info = data->channelInfos[i];
        info.channel = data->bufferInfos[i].channel;
        info.isInput = data->bufferInfos[i].isInput;
        if (s_driver->getChannelInfo(&info) != 0)
            break;
        info.name[31] = 0;
        if (!info.isInput && system->m_asioChannelNames)
            system->m_asioChannelNames[system->m_asioChannelNameCount++] = info.name;
    }
    return ResultOk;
}

Result Close(OutputState* state) {
    AsioData* data = DataOf(state);
    if (!data)
        return ResultOk;
    if (data->bufferInfos && s_driver)
        s_driver->disposeBuffers();
    FreeBuffers(data);
    s_driver = nullptr;
    if (s_output == state->output)
        s_output = nullptr;
    FreeBlock(data->ring);
    data->ring = nullptr;
    ReleaseList(data);
    SystemI* system = state->output->m_system;
    FreeBlock(system->m_asioChannelNames);
    system->m_asioChannelNames = nullptr;
    system->m_asioChannelNameCount = 0;
    return ResultOk;
}

Result GetHandle(OutputState* state, void** handle) {
    if (!handle)
        return ResultInvalidParam;
    AsioData* data = DataOf(state);
    *handle = data ? data->list : nullptr;
    return ResultOk;
}

Result Start(OutputState*) {
    return s_driver && s_driver->start() == 0 ? ResultOk : ResultOutputDriverCall;
}

Result Stop(OutputState*) {
    return s_driver && s_driver->stop() == 0 ? ResultOk : ResultOutputDriverCall;
}

Result RecordGetDriverCount(OutputState* state, int* count) {
    AsioData* data = nullptr;
    if (const Result result = Listed(state, &data))
        return result;
    if (!count)
        return ResultInvalidParam;
    *count = 1;
    return ResultOk;
}

Result RecordGetDriverInfo(OutputState* state, int driver, char* name, int length, uint8_t*) {
    if (driver != 0)
        return ResultInvalidParam;
    return GetDriverName(state, 0, name, length);
}

Result RecordStart(OutputState* state, int, SoundI* sound, bool loop) {
    AsioData* data = DataOf(state);
    if (!sound || !data)
        return ResultInvalidParam;
    data->loop = loop;
    const uint32_t length = 2 * uint32_t(data->preferredSize);
    FreeBlock(data->ring);
    data->ring = static_cast<float*>(
        Pool().AllocZeroed(length * uint32_t(sound->m_channels) * uint32_t(sizeof(float))));
    if (!data->ring)
        return ResultMemory;
    data->writePosition = 0;
    return state->output->recordBegin(sound, FORMAT_PCMFLOAT, sound->m_channels, length,
                                      int(sound->m_defaultFrequency), loop);
}

Result RecordStop(OutputState*) {
    return ResultOk;
}

Result RecordGetPosition(OutputState* state, uint32_t* position) {
    AsioData* data = DataOf(state);
    if (!position || !data)
        return ResultInvalidParam;
    *position = data->writePosition;
    return ResultOk;
}

Result RecordLock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                  void** pointer2, uint32_t* length1, uint32_t* length2) {
    AsioData* data = DataOf(state);
    Output* output = state->output;
    if (!output->m_recordTarget)
        return ResultNoDsp;
    if (!data || !data->ring || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    const uint32_t size = output->m_ringLength * uint32_t(output->m_recordTarget->m_channels) *
                          uint32_t(sizeof(float));
    if (offset >= size) {
        *pointer1 = *pointer2 = nullptr;
        *length1 = *length2 = 0;
        return ResultInvalidParam;
    }
    length = length < size ? length : size;
    OutputRingLock(reinterpret_cast<uint8_t*>(data->ring), size, offset, length, pointer1, pointer2,
                   length1, length2);
    return ResultOk;
}

Result RecordUnlock(OutputState*, void*, void*, uint32_t, uint32_t) {
    return ResultOk;
}

} // namespace

const OutputDescription* OutputASIODescription() {
    static const OutputDescription s_asio = [] {
        OutputDescription description = {};
        description.name = "SMX ASIO Output";
        description.version = 0x00010100;
        description.getDriverCount = GetDriverCount;
        description.getDriverName = GetDriverName;
        description.getDriverCaps = GetDriverCaps;
        description.init = Init;
        description.close = Close;
        description.getHandle = GetHandle;
        description.type = OUTPUT_ASIO;
        description.objectSize = 728;
        description.start = Start;
        description.stop = Stop;
        description.recordGetDriverCount = RecordGetDriverCount;
        description.recordGetDriverInfo = RecordGetDriverInfo;
        description.recordStart = RecordStart;
        description.recordStop = RecordStop;
        description.recordGetPosition = RecordGetPosition;
        description.recordLock = RecordLock;
        description.recordUnlock = RecordUnlock;
        return description;
    }();
    return &s_asio;
}

} // namespace Smx
