#include "external/smx/src/smx_codec.h"

#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_output.h"

#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_string.h"

#include <cstring>

namespace Smx {

namespace {

// Text data is kept with its terminator: one byte for 8-bit text, two for UTF-16.
uint32_t StoredLength(uint32_t length, uint32_t dataType) {
    if (dataType == TAGDATA_STRING)
        return length + 1;
    if (dataType == TAGDATA_STRING_UTF16 || dataType == TAGDATA_STRING_UTF16BE)
        return length + 2;
    return length;
}

void* CopyData(const void* data, uint32_t length, uint32_t dataType) {
    const uint32_t stored = StoredLength(length, dataType);
    if (stored < length) // the terminator would wrap the size
        return nullptr;
    void* copy = Pool().AllocZeroed(stored ? stored : 1);
    if (copy && length && data)
        std::memcpy(copy, data, length);
    return copy;
}

void FreeTag(MetadataTag* tag) {
    if (tag->name)
        Pool().Free(tag->name);
    if (tag->data)
        Pool().Free(tag->data);
    PoolDelete(tag);
}

Result StateRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* read) {
    return state->file->read(buffer, 1, bytes, read);
}

Result StateSeek(CodecState* state, uint32_t offset) {
    if (offset > INT32_MAX)
        return ResultCannotSeek;
    return state->file->seek(int32_t(offset), 0);
}

Result StateMetadata(CodecState* state, uint32_t type, const char* name, const void* data,
                     uint32_t length, uint32_t dataType, bool unique) {
    return state->codec->addMetadata(type, name, data, length, dataType, unique);
}

} // namespace

Metadata::Metadata() = default;

Metadata::~Metadata() {
    while (!m_head.isEmpty()) {
        MetadataTag* tag = static_cast<MetadataTag*>(m_head.next->owner);
        tag->node.removeNode();
        FreeTag(tag);
    }
}

MetadataTag* Metadata::find(const char* name, uint32_t type) {
    for (LinkedListNode* node = m_head.next; node != &m_head; node = node->next) {
        MetadataTag* tag = static_cast<MetadataTag*>(node->owner);
        if (tag->type == type && !FmStrcmp(tag->name, name))
            return tag;
    }
    return nullptr;
}

Result Metadata::replaceData(MetadataTag* tag, const void* data, uint32_t length,
                             uint32_t dataType) {
    const bool same = tag->length == StoredLength(length, dataType) &&
                      (!length || !std::memcmp(tag->data, data, length));
    if (!same) {
        void* copy = CopyData(data, length, dataType);
        if (!copy)
            return ResultMemory;
        Pool().Free(tag->data);
        tag->data = copy;
        tag->length = StoredLength(length, dataType);
        tag->dataType = dataType;
    }
    tag->updated = true;
    tag->unique = true;
    return ResultOk;
}

Result Metadata::addTag(uint32_t type, const char* name, const void* data, uint32_t length,
                        uint32_t dataType, bool unique) {
    if (!name || (!data && length))
        return ResultInvalidParam;
    if (unique)
        if (MetadataTag* tag = find(name, type))
            return replaceData(tag, data, length, dataType);
    MetadataTag* tag = PoolNew<MetadataTag>();
    if (!tag)
        return ResultMemory;
    tag->node.owner = tag;
    tag->name = FmStrdup(name);
    tag->data = CopyData(data, length, dataType);
    if (!tag->name || !tag->data) {
        FreeTag(tag);
        return ResultMemory;
    }
    tag->type = type;
    tag->dataType = dataType;
    tag->length = StoredLength(length, dataType);
    tag->updated = true;
    tag->unique = unique;
    tag->node.addBefore(&m_head);
    return ResultOk;
}

Result Metadata::getTag(const char* name, int index, MetadataTagInfo* info) {
    if (!info)
        return ResultInvalidParam;
    int seen = 0;
    for (LinkedListNode* node = m_head.next; node != &m_head; node = node->next) {
        MetadataTag* tag = static_cast<MetadataTag*>(node->owner);
        if (name && FmStrcmp(tag->name, name))
            continue;
        if (index < 0 ? !tag->updated : seen++ != index)
            continue;
        *info = {tag->type, tag->dataType, tag->name, tag->data, tag->length, tag->updated};
        tag->updated = false;
        return ResultOk;
    }
    return ResultTagNotFound;
}

Result Metadata::getNumTags(int* total, int* updated) const {
    int count = 0, fresh = 0;
    for (const LinkedListNode* node = m_head.next; node != &m_head; node = node->next) {
        ++count;
        fresh += static_cast<const MetadataTag*>(node->owner)->updated;
    }
    if (total)
        *total = count;
    if (updated)
        *updated = fresh;
    return ResultOk;
}

Result Metadata::merge(Metadata* other) {
    if (!other)
        return ResultInvalidParam;
    while (!other->m_head.isEmpty()) {
        MetadataTag* tag = static_cast<MetadataTag*>(other->m_head.next->owner);
        tag->node.removeNode();
        MetadataTag* present = tag->unique ? find(tag->name, tag->type) : nullptr;
        if (!present) {
            tag->node.addBefore(&m_head);
            continue;
        }
        // The present tag takes over the newer data; the moved record is no longer needed.
        Pool().Free(present->data);
        present->data = tag->data;
        present->length = tag->length;
        present->dataType = tag->dataType;
        present->updated = true;
        present->unique = true;
        tag->data = nullptr;
        FreeTag(tag);
    }
    return ResultOk;
}

Codec::Codec() {
    m_node.owner = this;
    m_state.codec = this;
    m_state.read = StateRead;
    m_state.seek = StateSeek;
    m_state.metadata = StateMetadata;
}

Codec::~Codec() = default;

Result Codec::release() {
    if (m_description.close)
        m_description.close(&m_state);
    if (File* file = m_state.file) {
        file->close();
        PoolDelete(file);
        m_state.file = nullptr;
    }
    if (m_state.type == 8 && m_state.ownedWaveFormats)
        Pool().Free(m_state.ownedWaveFormats);
    if (m_tags)
        PoolDelete(m_tags);
    setStagingBuffer(0);
    PoolDelete(this);
    return ResultOk;
}

Result Codec::open(File* file, uint32_t mode, const SoundCreateInfo* info) {
    if (!file || !m_description.open)
        return ResultInvalidParam;
    m_state.file = file;
    file->getSize(&m_state.fileSize);
    m_mode = mode;
    return m_description.open(&m_state, mode, info);
}

Result Codec::setStagingBuffer(uint32_t bytes) {
    if (m_staging)
        Pool().Free(m_staging);
    m_staging = nullptr;
    m_stagingSize = m_stagingRead = m_stagingFill = 0;
    if (!bytes)
        return ResultOk;
    m_staging = static_cast<unsigned char*>(Pool().Alloc(bytes));
    if (!m_staging)
        return ResultMemory;
    m_stagingSize = bytes;
    return ResultOk;
}

Result Codec::read(void* buffer, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = 0;
    if (!buffer || !m_description.read)
        return ResultInvalidParam;
    if (!m_staging) {
        const Result result = m_description.read(&m_state, buffer, bytes, read);
        if (result == ResultOk)
            updateMetadata();
        return result;
    }
    uint32_t done = 0;
    Result result = ResultOk;
    while (done < bytes) {
        if (!m_stagingRead) {
            uint32_t filled = 0;
            result = m_description.read(&m_state, m_staging, m_stagingSize, &filled);
            if (result != ResultOk && result != ResultEndOfData)
                break;
            m_stagingFill = filled < m_stagingSize ? filled : m_stagingSize;
            updateMetadata();
        }
        const uint32_t available = m_stagingFill - m_stagingRead;
        const uint32_t count = available < bytes - done ? available : bytes - done;
        if (!count)
            break;
        std::memcpy(static_cast<char*>(buffer) + done, m_staging + m_stagingRead, count);
        done += count;
        m_stagingRead += count;
        if (m_stagingRead >= m_stagingFill)
            m_stagingRead = 0;
    }
    if (read)
        *read = done;
    return result;
}

Result Codec::setPosition(int subsound, uint32_t position, uint32_t unit) {
    if (m_state.subsoundCount && subsound >= m_state.subsoundCount)
        return ResultInvalidParam;
    if (!m_description.setPosition)
        return ResultNoCodec;
    if (subsound < 0)
        subsound = m_currentSubsound;
    if (!m_state.subsoundCount)
        subsound = 0;
    const uint32_t units = m_description.timeUnits;
    if (unit != UNIT_RAW_BYTES && !(units & unit)) {
        CodecWaveFormat format;
        const Result result = getWaveFormat(subsound, &format);
        if (result != ResultOk)
            return result;
        uint32_t samples = position;
        if (unit == UNIT_MS)
            samples = MsToSamples(position, format.frequency);
        else if (unit == UNIT_PCM_BYTES)
            BytesToSamples(position, format.channels, format.format, &samples);
        else if (unit != UNIT_PCM)
            return ResultFormat;
        if (units & UNIT_PCM) {
            position = samples;
            unit = UNIT_PCM;
        } else if (units & UNIT_PCM_BYTES) {
            SamplesToBytes(samples, format.channels, format.format, &position);
            unit = UNIT_PCM_BYTES;
        } else if ((units & UNIT_MS) && format.frequency > 0) {
            position = SamplesToMs(samples, format.frequency);
            unit = UNIT_MS;
        } else {
            return ResultFormat;
        }
    }
    m_stagingRead = m_stagingFill = 0;
    const Result result = m_description.setPosition(&m_state, subsound, position, unit);
    if (result != ResultOk && result != ResultEndOfData)
        return result;
    m_currentSubsound = subsound;
    return ResultOk;
}

Result Codec::getPosition(uint32_t* position, uint32_t unit) {
    if (!position)
        return ResultInvalidParam;
    if (unit == UNIT_RAW_BYTES) {
        uint32_t at = 0;
        if (m_state.file)
            m_state.file->tell(&at);
        *position = at - m_dataStart;
        return ResultOk;
    }
    if (!(m_description.timeUnits & unit))
        return ResultFormat;
    if (!m_description.getPosition)
        return ResultNoCodec;
    return m_description.getPosition(&m_state, position, unit);
}

Result Codec::getLength(uint32_t* length, uint32_t unit) {
    if (!length)
        return ResultInvalidParam;
    if (unit == UNIT_RAW_BYTES) {
        CodecWaveFormat format;
        const Result result = getWaveFormat(m_currentSubsound, &format);
        *length = result == ResultOk ? format.lengthBytes : 0;
        return result;
    }
    if (!m_description.getLength) {
        *length = 0;
        return ResultNoCodec;
    }
    return m_description.getLength(&m_state, length, unit);
}

Result Codec::getWaveFormat(int index, CodecWaveFormat* format) {
    if (!format)
        return ResultInvalidParam;
    if (!m_description.getWaveFormat)
        return CodecDefaultGetWaveFormat(&m_state, index, format);
    return m_description.getWaveFormat(&m_state, index, format);
}

Result Codec::updateMetadata() {
    if (!m_state.file)
        return ResultOk;
    Metadata* fileTags = nullptr;
    if (m_state.file->getMetadata(&fileTags) != ResultOk || !fileTags)
        return ResultOk;
    if (!m_tags && !(m_tags = PoolNew<Metadata>()))
        return ResultMemory;
    return m_tags->merge(fileTags);
}

Result Codec::addMetadata(uint32_t type, const char* name, const void* data, uint32_t length,
                          uint32_t dataType, bool unique) {
    if (!m_tags && !(m_tags = PoolNew<Metadata>()))
        return ResultMemory;
    return m_tags->addTag(type, name, data, length, dataType, unique);
}

bool CodecReadExact(CodecState* state, void* buffer, uint32_t bytes) {
    uint32_t read = 0;
    const Result result = state->read(state, buffer, bytes, &read);
    return (result == ResultOk || result == ResultEndOfData) && read == bytes;
}

Result CodecDefaultGetWaveFormat(CodecState* state, int index, CodecWaveFormat* format) {
    if (!state->waveFormats)
        return ResultNoDsp;
    if (index < 0 || (!state->subsoundCount && index > 0) ||
        (state->subsoundCount && index >= state->subsoundCount))
        return ResultInvalidParam;
    *format = state->waveFormats[index];
    return ResultOk;
}

namespace {

struct OutputRecord {
    LinkedListNode node;
    OutputDescription description;
};

struct DspRecord {
    LinkedListNode node;
    DSPUnitDescription description;
};

template <class Record, class Description>
Result Register(LinkedListNode& list, const Description* description, int* index) {
    if (!description)
        return ResultInvalidParam;
    Record* record = PoolNew<Record>();
    if (!record)
        return ResultMemory;
    record->node.owner = record;
    record->description = *description;
    int count = 0;
    for (LinkedListNode* node = list.next; node != &list; node = node->next)
        ++count;
    record->node.addBefore(&list);
    if (index)
        *index = count;
    return ResultOk;
}

template <class Record> void FreeAll(LinkedListNode& list) {
    while (!list.isEmpty()) {
        Record* record = static_cast<Record*>(list.next->owner);
        record->node.removeNode();
        PoolDelete(record);
    }
}

} // namespace

PluginFactory::~PluginFactory() {
    while (!m_codecs.isEmpty())
        unloadCodec(0);
    FreeAll<DspRecord>(m_dsps);
    FreeAll<OutputRecord>(m_outputs);
}

void* PluginFactory::recordAt(const LinkedListNode& list, int index) {
    if (index < 0)
        return nullptr;
    for (LinkedListNode* node = list.next; node != &list; node = node->next)
        if (!index--)
            return node->owner;
    return nullptr;
}

int PluginFactory::countOf(const LinkedListNode& list) {
    int count = 0;
    for (LinkedListNode* node = list.next; node != &list; node = node->next)
        ++count;
    return count;
}

Result PluginFactory::unload(uint32_t kind, int index) {
    switch (kind) {
    case 0:
        if (OutputRecord* record = static_cast<OutputRecord*>(recordAt(m_outputs, index))) {
            record->node.removeNode();
            PoolDelete(record);
            return ResultOk;
        }
        return ResultPluginMissing;
    case 1:
        return unloadCodec(index);
    case 2:
        if (DspRecord* record = static_cast<DspRecord*>(recordAt(m_dsps, index))) {
            record->node.removeNode();
            PoolDelete(record);
            return ResultOk;
        }
        return ResultPluginMissing;
    default:
        return ResultInvalidParam;
    }
}

Result PluginFactory::registerOutput(const OutputDescription* description, int* index) {
    return Register<OutputRecord>(m_outputs, description, index);
}

Result PluginFactory::getNumOutputs(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = countOf(m_outputs);
    return ResultOk;
}

Result PluginFactory::getOutput(int index, const OutputDescription** description) const {
    if (!description)
        return ResultInvalidParam;
    OutputRecord* record = static_cast<OutputRecord*>(recordAt(m_outputs, index));
    if (!record)
        return ResultPluginMissing;
    *description = &record->description;
    return ResultOk;
}

Result PluginFactory::registerDSP(const DSPUnitDescription* description, int* index) {
    return Register<DspRecord>(m_dsps, description, index);
}

Result PluginFactory::getNumDSPs(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = countOf(m_dsps);
    return ResultOk;
}

Result PluginFactory::getDSP(int index, const DSPUnitDescription** description) const {
    if (!description)
        return ResultInvalidParam;
    DspRecord* record = static_cast<DspRecord*>(recordAt(m_dsps, index));
    if (!record)
        return ResultPluginMissing;
    *description = &record->description;
    return ResultOk;
}

Result PluginFactory::setPluginPath(const char* path) {
    if (!path || FmStrlen(path) >= sizeof(m_pluginPath))
        return ResultInvalidParam;
    FmStrcpy(m_pluginPath, path);
    return ResultOk;
}

PluginFactory::CodecRecord* PluginFactory::codecAt(int index) const {
    if (index < 0)
        return nullptr;
    for (LinkedListNode* node = m_codecs.next; node != &m_codecs; node = node->next)
        if (!index--)
            return static_cast<CodecRecord*>(node->owner);
    return nullptr;
}

Result PluginFactory::registerCodec(const CodecDescription* description, uint32_t* kind,
                                    int* index) {
    if (!description)
        return ResultInvalidParam;
    CodecRecord* record = PoolNew<CodecRecord>();
    if (!record)
        return ResultMemory;
    record->node.owner = record;
    record->description = *description;
    int count = 0;
    getNumCodecs(&count);
    record->node.addBefore(&m_codecs);
    if (kind)
        *kind = 1;
    if (index)
        *index = count;
    return ResultOk;
}

Result PluginFactory::getNumCodecs(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = 0;
    for (LinkedListNode* node = m_codecs.next; node != &m_codecs; node = node->next)
        ++*count;
    return ResultOk;
}

Result PluginFactory::getCodec(int index, const CodecDescription** description) const {
    if (!description)
        return ResultInvalidParam;
    CodecRecord* record = codecAt(index);
    if (!record)
        return ResultPluginMissing;
    *description = &record->description;
    return ResultOk;
}

Result PluginFactory::unloadCodec(int index) {
    CodecRecord* record = codecAt(index);
    if (!record)
        return ResultPluginMissing;
    record->node.removeNode();
    PoolDelete(record);
    return ResultOk;
}

Result PluginFactory::createCodec(const CodecDescription* description, Codec** codec) {
    if (!description || !codec)
        return ResultInvalidParam;
    *codec = nullptr;
    // Codec state beyond the common part lives behind the state's plug-in data, so the object
    // is the common part whatever instance size the description names.
    Codec* made = PoolNew<Codec>();
    if (!made)
        return ResultMemory;
    made->m_description = *description;
    if (!made->m_description.getWaveFormat)
        made->m_description.getWaveFormat = CodecDefaultGetWaveFormat;
    *codec = made;
    return ResultOk;
}

Result PluginFactory::registerBuiltinCodecs(int* wavIndex) {
    Result result = registerCodec(CodecTagDescription(), nullptr, nullptr);
    if (result == ResultOk)
        result = registerCodec(CodecWavDescription(), nullptr, wavIndex);
    if (result == ResultOk)
        result = registerCodec(CodecRawDescription(), nullptr, nullptr);
    return result;
}

} // namespace Smx
