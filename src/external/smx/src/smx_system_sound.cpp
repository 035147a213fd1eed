// Sound creation: a file object for the name or data, the first codec that accepts the
// bytes, then a sample holding every decoded PCM sample. The engine's road is raw PCM in
// memory with a creation record; disk files, callback files, WAV data, subsounds and
// inclusion lists take the same steps.
#include "external/smx/src/smx_async.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_netfile.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"

#include <cstring>

namespace Smx {

namespace {

constexpr uint32_t MODE_SAMPLE = 0x100;
constexpr uint32_t MODE_MEMORY = 0x800;
constexpr uint32_t MODE_OPEN_ONLY = 0x2000;
constexpr uint32_t MODE_NONBLOCKING = 0x10000;
constexpr uint32_t MODE_WIDE_NAME = 0x1000000;
constexpr uint32_t MODE_3D_BITS = 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x4000000;
constexpr uint32_t CODEC_LIST_ONLY = 15;

// 2-D drops the 3-D bits; any 3-D bit makes the sound 3-D.
uint32_t SettleDimension(uint32_t mode) {
    if (mode & MODE_2D)
        return mode & ~MODE_3D_BITS;
    return (mode & MODE_3D_BITS) ? mode | MODE_3D : mode;
}

bool AllCallbacks(const SoundCreateInfo* info) {
    return info && info->fileCallbacks.open && info->fileCallbacks.close &&
           info->fileCallbacks.read && info->fileCallbacks.seek;
}

// Case-blind match of one prefix over exactly its length, in byte or UTF-16 text.
bool HasPrefix(const void* name, bool wide, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        unsigned c = wide ? static_cast<const char16_t*>(name)[i]
                          : static_cast<const unsigned char*>(name)[i];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// The data is all in the samples: the file goes, the codec stays without one.
void CloseCodecFile(Codec* codec) {
    if (File* owned = codec->m_state.file) {
        codec->m_state.file = nullptr;
        owned->close();
        PoolDelete(owned);
    }
}

// A stream's buffer is shared by its subsounds: it takes the widest one's channel count and
// block size.
void WidestSubsound(Codec* codec, CodecWaveFormat* wave) {
    for (int i = 1; i < codec->m_state.subsoundCount; ++i) {
        CodecWaveFormat other = {};
        if (codec->getWaveFormat(i, &other) == ResultOk && other.channels > wave->channels) {
            wave->channels = other.channels;
            wave->blockAlign = other.blockAlign;
        }
    }
}

// Only these formats stay coded in a sample; the others are decoded into PCM.
bool KeepsCompressed(uint32_t format) {
    return format == FORMAT_IMAADPCM || format == FORMAT_XMA || format == FORMAT_MPEG;
}

// In-place memory: a sample reads the caller's block where the codec's data lies in it. The
// mixer reads four guard frames on either side of a sample, so the block is used in place
// only where it holds them around the data; elsewhere the data is copied as without the flag.
Result InPlaceMode(Codec* codec, const CodecWaveFormat& wave, uint32_t* mode) {
    if (!(*mode & MODE_IN_PLACE) || (*mode & MODE_COMPRESSED_SAMPLE))
        return ResultOk;
    if (!codec->m_description.canPoint)
        return ResultInPlaceUnsupported;
    if (const Result result = codec->m_description.canPoint(&codec->m_state))
        return result;
    const auto* file = static_cast<const MemoryFile*>(codec->m_state.file);
    uint32_t bytes = 0, guard = 0;
    SamplesToBytes(wave.lengthPcm, uint32_t(wave.channels), wave.format, &bytes);
    SamplesToBytes(4, uint32_t(wave.channels), wave.format, &guard);
    const uint64_t start = codec->m_dataStart;
    if (!file || start < guard || start + bytes + guard > file->dataSize())
        *mode &= ~MODE_IN_PLACE;
    return ResultOk;
}

// A new sample read from the start of its subsound: a compressed one takes the coded bytes
// as they are in the file, any other the decoded PCM samples.
Result FillSample(Codec* codec, int subsound, SoundI* sample, SoundI* owner,
                  const CodecWaveFormat& wave, bool openOnly) {
    const bool compressed = (sample->m_mode & MODE_COMPRESSED_SAMPLE) != 0;
    codec->m_stagingRead = codec->m_stagingFill = 0;
    if (codec->m_description.reset)
        codec->m_description.reset(&codec->m_state);
    codec->setPosition(subsound, 0, compressed ? UNIT_RAW_BYTES : UNIT_PCM);
    if (owner->m_pcmSetPosition)
        owner->m_pcmSetPosition(owner, subsound, 0, UNIT_PCM);
    if (sample->m_mode & MODE_IN_PLACE) {
        const auto* file = static_cast<const MemoryFile*>(codec->m_state.file);
        return static_cast<Sample*>(sample)->setDataPointer(
            const_cast<unsigned char*>(file->data()) + codec->m_dataStart);
    }
    if (openOnly)
        return ResultOk;
    // The codec's byte length counts the coded data alone, without its file's headers.
    const uint32_t length = compressed ? wave.lengthBytes : wave.lengthPcm;
    uint32_t read = 0;
    const Result filled = sample->readIntoSample(0, length, &read);
    if (filled != ResultOk && filled != ResultEndOfData)
        return filled;
    if (!compressed && read < length && sample->m_loopLength == sample->m_length)
        sample->m_loopLength = read;
    sample->m_readPosition = 0;
    return ResultOk;
}

bool Included(const SoundCreateInfo* info, int index) {
    if (!info || !info->inclusionList)
        return true;
    for (int i = 0; i < info->inclusionListCount; ++i)
        if (info->inclusionList[i] == index)
            return true;
    return false;
}

} // namespace

// True for the names of the net file (HTTP and ICY streaming).
bool SoundNameIsNet(const void* name, bool wide) {
    // Seven, seven, eight, eight, six and six characters: the backslash forms carry two.
    static const char* const prefixes[] = {"http://",    "http:\\\\", "https://",
                                           "https:\\\\", "mms://",    "mms:\\\\"};
    for (const bool asWide : {true, false}) {
        if (asWide && !wide)
            continue;
        for (const char* prefix : prefixes)
            if (HasPrefix(name, asWide, prefix))
                return true;
    }
    return false;
}

Result SystemI::createSound(const char* nameOrData, uint32_t mode, SoundCreateInfo* info,
                            SoundI** sound) {
    if (!m_initialised)
        return ResultUninitialized;
    if (!sound)
        return ResultInvalidParam;
    *sound = nullptr;
    if (!nameOrData && !(mode & MODE_USER))
        return ResultInvalidParam;
    if ((mode & MODE_NONBLOCKING) && !(mode & (MODE_HARDWARE | MODE_SOFTWARE)))
        mode |= MODE_HARDWARE;
    if (!(mode & MODE_SOFTWARE) && !m_output)
        return ResultOutputNotSet;
    if (!(mode & MODE_SOFTWARE) && (mode & MODE_IN_PLACE) && !(mode & MODE_STREAM))
        return ResultNeedsSoftware;
    *sound = nullptr;
    if (mode & MODE_NONBLOCKING)
        return createNonBlocking(nameOrData, mode, info, sound);
    const Result result = openSound(nameOrData, mode, info, sound);
    if (*sound && info && info->initialSoundGroup)
        (*sound)->setSoundGroup(static_cast<SoundGroupI*>(info->initialSoundGroup));
    return result;
}

// An empty shell returned at once; the loader opens the sound into it on its own thread.
Result SystemI::createNonBlocking(const char* nameOrData, uint32_t mode, SoundCreateInfo* info,
                                  SoundI** sound) {
    if (info && info->size != sizeof(SoundCreateInfo))
        return ResultInvalidParam;
    AllocScope scope;
    SoundI* shell = nullptr;
    const bool hardware = !(mode & MODE_SOFTWARE) &&
                          hardwareVoices((SettleDimension(mode) & MODE_3D) != 0) &&
                          m_output->m_description.createSample;
    if (mode & MODE_STREAM)
        shell = PoolNew<StreamSound>();
    else if (hardware)
        m_output->m_description.createSample(&m_output->m_state, mode, nullptr, &shell);
    else if (m_softwareOutput)
        m_softwareOutput->createSample(mode, nullptr, &shell);
    if (!shell)
        return m_softwareOutput || hardware || (mode & MODE_STREAM) ? ResultMemory
                                                                    : ResultNeedsSoftware;
    // The loader fills the shell through the output that made it.
    if (!(mode & MODE_STREAM))
        shell->m_mode = hardware ? MODE_HARDWARE : MODE_SOFTWARE;
    shell->m_system = this;
    AsyncRecord* record = PoolNew<AsyncRecord>();
    if (!record) {
        shell->release(true);
        return ResultMemory;
    }
    record->sound = shell;
    record->system = this;
    record->mode = mode;
    if (mode & (MODE_MEMORY | MODE_IN_PLACE)) {
        record->nameOrData = nameOrData;
    } else if (nameOrData) {
        // The caller's name may be gone when the loader runs: a bounded copy travels.
        const size_t unit = (mode & MODE_WIDE_NAME) ? 2 : 1;
        size_t length = 0;
        while (length < 255 &&
               (unit == 1 ? nameOrData[length] != 0
                          : (nameOrData[2 * length] | nameOrData[2 * length + 1]) != 0))
            ++length;
        std::memcpy(record->nameCopy, nameOrData, length * unit);
        record->nameOrData = record->nameCopy;
    }
    if (info) {
        record->info = *info;
        record->haveInfo = true;
        record->callback = info->nonBlockCallback;
    }
    shell->m_async = record;
    shell->m_openState = 1;
    if (info && info->initialSoundGroup)
        shell->setSoundGroup(static_cast<SoundGroupI*>(info->initialSoundGroup));
    // Charged before the loader may touch the shell.
    shell->m_memoryUsed += scope.Delta();
    AsyncThread* loader = nullptr;
    Result result = AsyncThread::get(&loader);
    if (result == ResultOk)
        result = loader->queue(record);
    if (result != ResultOk) {
        shell->m_openState = 2;
        shell->release(true);
        return result;
    }
    *sound = shell;
    return ResultOk;
}

namespace {

// A file the open owns until a codec takes it: closed and freed on every way out before that.
class OwnedFile {
public:
    explicit OwnedFile(File* file) : m_file(file) {}
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() {
        if (!m_file)
            return;
        m_file->close();
        PoolDelete(m_file);
    }
    File* Get() const { return m_file; }
    void Release() { m_file = nullptr; }

private:
    File* m_file;
};

// The kind of sound the mode asks for, settled: a stream holds no sample, a compressed sample
// no plain one, and the dimension is one or the other.
uint32_t SettleKind(uint32_t mode) {
    if (mode & MODE_STREAM)
        mode &= ~(MODE_SAMPLE | MODE_COMPRESSED_SAMPLE);
    else if (mode & MODE_COMPRESSED_SAMPLE)
        mode &= ~MODE_SAMPLE;
    return SettleDimension(mode);
}

// Where the data comes from: memory, the caller's reads, the caller's file callbacks, the net
// or the disk. User data is never raw as well. Null without memory.
File* NewSoundFile(const char* nameOrData, uint32_t* mode, SoundCreateInfo* info, bool wide,
                   bool* net) {
    if (*mode & (MODE_MEMORY | MODE_IN_PLACE))
        return PoolNew<MemoryFile>();
    if (*mode & MODE_USER) {
        *mode &= ~MODE_RAW;
        return PoolNew<UserSoundFile>();
    }
    if (AllCallbacks(info))
        return PoolNew<UserFile>(&info->fileCallbacks);
    if (SoundNameIsNet(nameOrData, wide)) {
        *net = true;
        return PoolNew<NetFile>();
    }
    return PoolNew<DiskFile>();
}

// Opens the file at the caller's offset; a loader's shell shows a net file's progress.
Result OpenSoundFile(File* file, const char* nameOrData, uint32_t mode, const SoundCreateInfo* info,
                     bool wide, bool net, SoundI* shell) {
    if (net && shell)
        shell->m_openState = 3;
    // A stream reads its headers through a larger first buffer than a sample needs.
    if ((mode & MODE_STREAM) && file->blockSize() >= 1 && file->blockSize() <= STREAM_FIRST_BUFFER)
        file->setBlockSize(STREAM_FIRST_BUFFER);
    Result result =
        file->open(nameOrData, info ? info->length : 0, wide, info ? info->encryptionKey : nullptr);
    if (result == ResultOk && net && shell)
        shell->m_openState = 4;
    if (result == ResultOk && info && info->fileOffset)
        result = file->seek(int32_t(info->fileOffset), 0);
    return result;
}

// Whether a codec of the type may read the data: only the suggested type (and a tag reader
// beside type 13), the raw or user codec alone for raw or user data, neither for the rest.
bool CodecFits(uint32_t type, uint32_t mode, const SoundCreateInfo* info) {
    if (info && info->suggestedCodecType && !(mode & MODE_USER) &&
        type != info->suggestedCodecType && !(info->suggestedCodecType == 13 && type == CODEC_TAG))
        return false;
    if (mode & MODE_RAW)
        return type == CODEC_RAW;
    if (mode & MODE_USER)
        return type == CODEC_USER;
    return type != CODEC_RAW && type != CODEC_USER;
}

// The first codec that opens the file, which then owns it, with the tags a tag reader found;
// none (and ResultFormat, or the error that stopped the search) when none takes the data.
Result FindCodec(PluginFactory* factory, File* file, uint32_t mode, SoundCreateInfo* info,
                 Codec** found) {
    Codec* codec = nullptr;
    Codec* tagReader = nullptr;
    Result result = ResultFormat;
    int codecs = 0;
    factory->getNumCodecs(&codecs);
    for (int index = 0; index < codecs && !codec; ++index) {
        const CodecDescription* description = nullptr;
        if (factory->getCodec(index, &description) != ResultOk)
            continue;
        const uint32_t type = description->type;
        if (!CodecFits(type, mode, info))
            continue;
        Codec* candidate = nullptr;
        const Result made = factory->createCodec(description, &candidate);
        if (made == ResultMemory) {
            result = made;
            break;
        }
        if (made != ResultOk)
            continue;
        file->seek(int32_t(info ? info->fileOffset : 0), 0);
        // The codec owns the file once it opened it; a refusing codec hands it back.
        const Result opened = candidate->open(file, mode, info);
        if (type == CODEC_TAG) {
            // The tag reader only collects tags: they go on to the codec that takes the data.
            candidate->m_state.file = nullptr;
            if (tagReader)
                tagReader->release();
            tagReader = candidate;
            continue;
        }
        if (opened == ResultOk) {
            codec = candidate;
            result = ResultOk;
            break;
        }
        candidate->m_state.file = nullptr;
        candidate->release();
        if (opened != ResultFormat && opened != ResultEndOfData) {
            result = opened;
            break;
        }
    }
    if (tagReader) {
        if (codec && codec->tags() && tagReader->tags())
            codec->tags()->merge(tagReader->tags());
        tagReader->release();
    }
    *found = codec;
    return result;
}

// The sound's wave format: raw and user data describe their own, a stream takes its widest
// subsound's. The codec goes when the system cannot play what it holds.
Result SettleWave(Codec* codec, File* file, uint32_t mode, const SoundCreateInfo* info,
                  int maxChannels, CodecWaveFormat* wave) {
    codec->getWaveFormat(0, wave);
    if ((mode & MODE_STREAM) && !(mode & (MODE_USER | MODE_RAW)))
        WidestSubsound(codec, wave);
    if (mode & (MODE_USER | MODE_RAW)) {
        wave->format = info->format;
        wave->channels = info->channels;
        wave->frequency = info->defaultFrequency;
        uint32_t bytes = (mode & MODE_USER) ? info->length : file->length();
        BytesToSamples(bytes, wave->channels, wave->format, &wave->lengthPcm);
        if (!wave->loopEnd)
            wave->loopEnd = int32_t(wave->lengthPcm ? wave->lengthPcm - 1 : 0);
    }
    if (wave->channels > maxChannels) {
        codec->release();
        return ResultTooManyChannels;
    }
    if (codec->m_description.type == CODEC_LIST_ONLY) {
        codec->release();
        return ResultFormat; // nothing here lists without sample data
    }
    return ResultOk;
}

} // namespace

// The whole sound in one sample; a sample that keeps no coded data lets its file go. The mode
// loses the compressed-sample flag for a format that is decoded.
Result SystemI::openWholeSample(Codec* codec, uint32_t* mode, SoundCreateInfo* info,
                                CodecWaveFormat wave, SoundI* shell, SoundI** out) {
    if ((*mode & MODE_COMPRESSED_SAMPLE) && !KeepsCompressed(wave.format))
        *mode &= ~MODE_COMPRESSED_SAMPLE;
    SoundI* sample = shell;
    uint32_t sampleMode = *mode; // the sound's own mode still says where its name came from
    Result result = InPlaceMode(codec, wave, &sampleMode);
    if (result == ResultOk)
        result = createSample(sampleMode, &wave, &sample);
    if (result == ResultOk) {
        sample->adoptCodec(codec);
        sample->m_codecType = codec->m_description.type;
        sample->m_userData = info ? info->userData : nullptr;
        sample->m_pcmRead = info ? info->pcmRead : nullptr;
        sample->m_pcmSetPosition = info ? info->pcmSetPosition : nullptr;
        if (info && info->speakerMap == 1)
            sample->m_channelMask |= 0x10000000;
        else if (info && info->speakerMap == 2)
            sample->m_channelMask |= 0x20000000;
        sample->setSoundGroup(m_masterSoundGroup);
        result = FillSample(codec, 0, sample, sample, wave, (*mode & MODE_OPEN_ONLY) != 0);
    }
    if (result != ResultOk) {
        if (sample && sample != shell) {
            sample->release(true);
        } else {
            // A shell stays for the loader to mark; only the codec goes.
            if (sample)
                sample->m_codec = nullptr;
            codec->release();
        }
        return result;
    }
    if (!(*mode & MODE_OPEN_ONLY))
        CloseCodecFile(codec);
    *out = sample;
    return ResultOk;
}

Result SystemI::openSound(const char* nameOrData, uint32_t mode, SoundCreateInfo* info,
                          SoundI** out) {
    if (!out)
        return ResultInvalidParam;
    // The loader hands in the shell that non-blocking creation returned to the caller.
    SoundI* shell = (mode & MODE_NONBLOCKING) ? *out : nullptr;
    if (!shell)
        *out = nullptr;
    if (info && info->size != sizeof(SoundCreateInfo))
        return ResultInvalidParam;
    AllocScope scope;
    mode = SettleKind(mode);
    if (!(mode & MODE_SOFTWARE) && !hardwareVoices((mode & MODE_3D) != 0))
        mode = (mode & ~MODE_HARDWARE) | MODE_SOFTWARE;
    if ((mode & (MODE_USER | MODE_RAW)) &&
        (!info || !info->format || info->channels < 1 || !info->defaultFrequency))
        return ResultInvalidParam;
    const bool wide = (mode & MODE_WIDE_NAME) != 0;
    bool net = false;
    OwnedFile file(NewSoundFile(nameOrData, &mode, info, wide, &net));
    if (!file.Get())
        return ResultMemory;
    Result result = OpenSoundFile(file.Get(), nameOrData, mode, info, wide, net, shell);
    if (result != ResultOk)
        return result;
    Codec* codec = nullptr;
    result = FindCodec(m_pluginFactory, file.Get(), mode, info, &codec);
    if (!codec)
        return result;
    File* data = file.Get();
    file.Release(); // the codec's now
    CodecWaveFormat wave = {};
    result = SettleWave(codec, data, mode, info, m_maxInputChannels, &wave);
    if (result != ResultOk)
        return result;
    SoundI* sound = shell;
    const int subsounds =
        info && info->subsoundCount ? info->subsoundCount : codec->m_state.subsoundCount;
    if (mode & MODE_STREAM)
        result = createStream(codec, mode, info, wave, &sound);
    else if (subsounds >= 1)
        result = createSubsoundSamples(codec, mode, info, subsounds, &sound);
    else
        result = openWholeSample(codec, &mode, info, wave, shell, &sound);
    if (result != ResultOk)
        return result;
    finishSound(sound, nameOrData, mode, scope.Delta(), shell != nullptr);
    *out = sound;
    return ResultOk;
}

// Each subsound in a sample of its own under an empty parent that holds the table; an
// inclusion list names the ones to load.
Result SystemI::createSubsoundSamples(Codec* codec, uint32_t mode, SoundCreateInfo* info, int count,
                                      SoundI** inOut) {
    SoundI* shell = *inOut;
    SoundI* parent = shell ? shell : PoolNew<SoundI>();
    if (!parent) {
        codec->release();
        return ResultMemory;
    }
    auto fail = [&](Result result) {
        parent->releaseSubSounds();
        if (shell) {
            // The loader marks the shell; only what this creation made goes.
            parent->m_codec = nullptr;
            codec->release();
        } else {
            parent->release(true);
        }
        *inOut = shell;
        return result;
    };
    if (!(mode & MODE_LOW_MEMORY) && !parent->m_name)
        parent->setName("");
    parent->m_system = this;
    parent->m_pcmRead = info ? info->pcmRead : nullptr;
    parent->m_pcmSetPosition = info ? info->pcmSetPosition : nullptr;
    parent->m_userData = info ? info->userData : nullptr;
    parent->m_codec = codec;
    parent->m_codecType = codec->m_description.type;
    parent->m_minDistance = m_distanceFactor;
    parent->m_maxDistance = 10000.0f * m_distanceFactor;
    parent->m_mode = mode;
    parent->m_subSoundIndex = -1;
    if (const Result result = parent->setSubSoundTable(count))
        return fail(result);
    parent->setSoundGroup(m_masterSoundGroup);
    for (int i = 0; i < count; ++i) {
        CodecWaveFormat wave = {};
        if (const Result result = codec->getWaveFormat(i, &wave))
            return fail(result);
        if (!Included(info, i))
            continue;
        if (info && info->speakerMap == 1)
            wave.channelMask |= CHANNEL_MODE_STEREO_CENTRE;
        else if (info && info->speakerMap == 2)
            wave.channelMask |= CHANNEL_MODE_STEREO_SPLIT;
        uint32_t sampleMode = mode;
        if ((mode & MODE_COMPRESSED_SAMPLE) && !KeepsCompressed(wave.format)) {
            sampleMode &= ~MODE_COMPRESSED_SAMPLE;
            parent->m_mode &= ~MODE_COMPRESSED_SAMPLE;
        }
        if (const Result result = InPlaceMode(codec, wave, &sampleMode))
            return fail(result);
        SoundI* sample = nullptr;
        if (const Result result = createSample(sampleMode, &wave, &sample))
            return fail(result);
        sample->adoptCodec(codec);
        sample->m_codecType = codec->m_description.type;
        sample->m_userData = info ? info->userData : nullptr;
        parent->setSubSound(i, sample);
        sample->setSoundGroup(m_masterSoundGroup);
        if (const Result result =
                FillSample(codec, i, sample, parent, wave, (mode & MODE_OPEN_ONLY) != 0))
            return fail(result);
    }
    // Codec type 6 reads the included subsounds again from its file.
    const bool keepFile = codec->m_description.type == 6 && info && info->inclusionList;
    if (!(mode & MODE_OPEN_ONLY) && !keepFile)
        CloseCodecFile(codec);
    *inOut = parent;
    return ResultOk;
}

// The name from the title tag or the path, the memory charged, and the ready state unless
// the loader reports it.
void SystemI::finishSound(SoundI* sound, const char* nameOrData, uint32_t mode, int64_t memory,
                          bool fromLoader) {
    const bool wide = (mode & MODE_WIDE_NAME) != 0;
    if (!(mode & (MODE_MEMORY | MODE_IN_PLACE | MODE_USER)) && nameOrData && !wide) {
        const char* base = nameOrData;
        for (const char* p = nameOrData; *p; ++p)
            if (*p == '\\' || *p == '/')
                base = p + 1;
        sound->setName(base);
    }
    sound->m_memoryUsed += memory;
    if (!fromLoader)
        sound->m_openState = 0;
}

// One sample of the output that mixes it: the hardware output's when the mode is hardware
// and it makes samples, else the software output's.
Result SystemI::outputSample(uint32_t mode, const CodecWaveFormat* format, SoundI** sample) {
    if ((mode & MODE_HARDWARE) && m_output && m_output->m_description.createSample) {
        CodecWaveFormat copy = *format;
        return m_output->m_description.createSample(&m_output->m_state, mode, &copy, sample);
    }
    if (!m_softwareOutput)
        return ResultNeedsSoftware;
    CodecWaveFormat copy = *format;
    return m_softwareOutput->createSample(mode, &copy, sample);
}

// The fields every sample takes from its description, whoever made its memory.
void SystemI::describeSample(SoundI* made, uint32_t mode, const CodecWaveFormat& format) {
    if (!(mode & MODE_LOW_MEMORY) && !made->m_name)
        made->setName("");
    made->m_defaultFrequency = float(format.frequency);
    made->m_channelMask = format.channelMask;
    made->m_mode = mode;
    made->m_loopStart = 0;
    made->m_loopLength = format.lengthPcm;
    made->m_length = format.lengthPcm;
    made->m_channels = format.channels;
    made->m_codecType = CODEC_USER;
    made->m_system = this;
    made->m_minDistance = m_distanceFactor;
    made->m_maxDistance = 10000.0f * m_distanceFactor;
}

Result SystemI::createSample(uint32_t mode, const CodecWaveFormat* format, SoundI** sound) {
    if (!format || !sound)
        return ResultInvalidParam;
    if (format->lengthPcm == 0xFFFFFFFF)
        return ResultMemory;
    if (!(mode & (MODE_HARDWARE | MODE_SOFTWARE)))
        mode |= format->mode & (MODE_HARDWARE | MODE_SOFTWARE | MODE_2D | MODE_3D);
    if (!(mode & (MODE_2D | MODE_3D)))
        mode |= format->mode & (MODE_2D | MODE_3D);
    mode = (mode & MODE_3D) ? (mode & ~MODE_2D) : (mode | MODE_2D);
    // A hardware request without hardware voices of its kind is mixed in software.
    if (!(mode & MODE_SOFTWARE) && hardwareVoices((mode & MODE_3D) != 0))
        mode = (mode & ~MODE_SOFTWARE) | MODE_HARDWARE;
    else
        mode = (mode & ~MODE_HARDWARE) | MODE_SOFTWARE;
    // A non-blocking shell was made by one output already: only that output can fill it.
    if (*sound && !(*sound)->isStream())
        mode = ((*sound)->m_mode & MODE_HARDWARE) ? (mode & ~MODE_SOFTWARE) | MODE_HARDWARE
                                                  : (mode & ~MODE_HARDWARE) | MODE_SOFTWARE;
    if ((mode & MODE_SOFTWARE) && !m_softwareOutput)
        return ResultNeedsSoftware;
    constexpr uint32_t LOOPS = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI;
    if (!(mode & LOOPS))
        mode |= format->mode & LOOPS;
    const uint32_t loop = (mode & MODE_LOOP_NORMAL) ? MODE_LOOP_NORMAL
                          : (mode & MODE_LOOP_BIDI) ? MODE_LOOP_BIDI
                                                    : MODE_LOOP_OFF;
    mode = (mode & ~LOOPS) | loop;
    if (format->mode & MODE_COMPRESSED_SAMPLE)
        mode = (mode & ~MODE_SAMPLE) | MODE_COMPRESSED_SAMPLE;
    if (format->channels > SAMPLE_MAX_CHANNELS)
        return ResultTooManyChannels;
    const Output* maker =
        (mode & MODE_HARDWARE) && m_output->m_description.createSample ? m_output : nullptr;
    int perSample = SAMPLE_MAX_CHANNELS;
    if (maker)
        perSample = maker->m_description.getSampleMaxChannels
                        ? maker->m_description.getSampleMaxChannels(
                              const_cast<OutputState*>(&maker->m_state), mode, format->format)
                        : 1;
    SoundI* made = *sound; // a non-blocking shell is filled in place
    Result result = format->channels >= 2 && perSample < format->channels
                        ? createMultiSample(mode, *format, &made)
                        : outputSample(mode, format, &made);
    if (result != ResultOk)
        return result;
    describeSample(made, mode, *format);
    const uint32_t loopEnd = format->loopEnd ? uint32_t(format->loopEnd)
                                             : (format->lengthPcm ? format->lengthPcm - 1 : 0);
    if (format->lengthPcm > 1)
        made->setLoopPoints(uint32_t(format->loopStart), UNIT_PCM, loopEnd, UNIT_PCM);
    *sound = made;
    return ResultOk;
}

// A container of one mono sample per channel, for outputs whose samples hold fewer channels
// than the sound has. The given sound (a shell) becomes the container.
Result SystemI::createMultiSample(uint32_t mode, const CodecWaveFormat& format, SoundI** inOut) {
    SoundI* given = *inOut;
    Sample* parent = given ? static_cast<Sample*>(given) : PoolNew<Sample>();
    if (!parent)
        return ResultMemory;
    SoundI* channels[SAMPLE_MAX_CHANNELS] = {};
    CodecWaveFormat mono = format;
    mono.channels = 1;
    Result result = ResultOk;
    for (int i = 0; i < format.channels && result == ResultOk; ++i) {
        result = outputSample(mode, &mono, &channels[i]);
        if (result == ResultOk) {
            describeSample(channels[i], mode, mono);
            channels[i]->m_loopLength = mono.lengthPcm;
        }
    }
    parent->m_system = this;
    parent->m_format = format.format;
    if (result == ResultOk)
        result = parent->attachChannels(channels, format.channels);
    if (result != ResultOk) {
        for (SoundI* channel : channels)
            if (channel && channel->m_parent != parent)
                channel->release(true);
        if (!given)
            parent->release(true);
        return result;
    }
    *inOut = parent;
    return ResultOk;
}

} // namespace Smx
