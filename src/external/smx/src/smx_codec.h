// Codecs turn the bytes of a File into PCM. Each codec kind is a static CodecDescription
// of callbacks; a Codec is the common part every codec object has (the file, the tag list,
// an optional PCM staging buffer) and the callbacks receive its CodecState, from which
// they find the codec again. The factory keeps the descriptions in registration order:
// probing walks them from the first.
#pragma once

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class File;
class Codec;
class SoundI;
struct DSPUnitDescription;
struct OutputDescription;

// Tag and data types of MetadataTag.
enum TagType : uint32_t { TAG_ID3V1 = 1, TAG_ID3V2 = 2, TAG_SHOUTCAST = 4, TAG_ICECAST = 5 };
enum TagDataType : uint32_t {
    TAGDATA_BINARY = 0,
    TAGDATA_STRING = 3,       // 8-bit text
    TAGDATA_STRING_UTF16 = 4, // with a byte-order mark
    TAGDATA_STRING_UTF16BE = 5,
    TAGDATA_STRING_UTF8 = 6,
};

struct MetadataTag {
    LinkedListNode node;
    uint32_t type = 0;
    uint32_t dataType = 0;
    char* name = nullptr;
    void* data = nullptr;
    uint32_t length = 0;
    bool updated = false;
    bool unique = false;
};

// What getTag hands out; the pointers stay the list's.
struct MetadataTagInfo {
    uint32_t type;
    uint32_t dataType;
    const char* name;
    const void* data;
    uint32_t length;
    bool updated;
};

class Metadata {
public:
    Metadata();
    ~Metadata(); // frees every tag

    // clang-format off
    Result addTag(uint32_t type, const char* name, const void* data, uint32_t length, uint32_t dataType, bool unique);
    Result getTag(const char* name, int index, MetadataTagInfo* info); // index < 0: the first updated one
    Result getNumTags(int* total, int* updated) const;
    Result merge(Metadata* other);                                     // moves the other's tags in
    // clang-format on

private:
    MetadataTag* find(const char* name, uint32_t type);
    static Result replaceData(MetadataTag* tag, const void* data, uint32_t length,
                              uint32_t dataType);
    LinkedListNode m_head;
};

struct CodecWaveFormat {
    char name[256];
    uint32_t format;
    int32_t channels;
    int32_t frequency;
    uint32_t lengthBytes;
    uint32_t lengthPcm;
    int32_t blockAlign;
    int32_t loopStart;
    int32_t loopEnd;
    uint32_t mode;
    uint32_t channelMask;
};

struct CodecState;

struct CodecDescription {
    const char* name;
    uint32_t version;
    int32_t defaultAsStream;
    uint32_t timeUnits;
    Result (*open)(CodecState* state, uint32_t mode, const SoundCreateInfo* info);
    Result (*close)(CodecState* state);
    Result (*read)(CodecState* state, void* buffer, uint32_t bytes, uint32_t* read);
    Result (*getLength)(CodecState* state, uint32_t* length, uint32_t unit);
    Result (*setPosition)(CodecState* state, int subsound, uint32_t position, uint32_t unit);
    Result (*getPosition)(CodecState* state, uint32_t* position, uint32_t unit);
    Result (*soundCreated)(CodecState* state, int subsound, SoundI* sound);
    Result (*getWaveFormat)(CodecState* state, int index, CodecWaveFormat* format);
    uint32_t type;
    uint32_t instanceSize;
    void* library;
    Result (*reset)(CodecState* state);
    Result (*canPoint)(CodecState* state);
};

enum CodecType : uint32_t {
    CODEC_RAW = 16,
    CODEC_USER = 19,
    CODEC_WAV = 20,
    CODEC_TAG = 1000,
};

struct CodecState {
    int32_t subsoundCount;
    CodecWaveFormat* waveFormats;
    void* pluginData;
    File* file;
    uint32_t fileSize;
    Result (*read)(CodecState* state, void* buffer, uint32_t bytes, uint32_t* read);
    Result (*seek)(CodecState* state, uint32_t offset);
    Result (*metadata)(CodecState* state, uint32_t type, const char* name, const void* data,
                       uint32_t length, uint32_t dataType, bool unique);
    CodecWaveFormat* ownedWaveFormats;
    uint32_t type;
    Codec* codec; // the object this state belongs to
};

class Codec {
public:
    Codec();
    virtual ~Codec();
    virtual Result release(); // close, the file, the tags, then the object

    // Gives the codec its file (owned from now on) and runs the description's open.
    Result open(File* file, uint32_t mode, const SoundCreateInfo* info);

    // clang-format off
    Result read(void* buffer, uint32_t bytes, uint32_t* read);
    Result setPosition(int subsound, uint32_t position, uint32_t unit);
    Result getPosition(uint32_t* position, uint32_t unit);
    Result getLength(uint32_t* length, uint32_t unit);
    Result getWaveFormat(int index, CodecWaveFormat* format);
    Result updateMetadata();
    Result addMetadata(uint32_t type, const char* name, const void* data, uint32_t length, uint32_t dataType, bool unique);
    Result setStagingBuffer(uint32_t bytes);  // 0 frees it; 42 when out of memory
    Metadata* tags() { return m_tags; }
    // clang-format on

    CodecState m_state;
    CodecDescription m_description;
    LinkedListNode m_node;
    uint32_t m_dataStart = 0;
    uint32_t m_loopStart = 0;
    uint32_t m_loopEnd = 0;
    int32_t m_currentSubsound = 0;
    unsigned char* m_staging = nullptr;
    uint32_t m_stagingSize = 0;
    uint32_t m_stagingRead = 0;
    uint32_t m_stagingFill = 0;
    uint32_t m_mode = 0;

private:
    Metadata* m_tags = nullptr;
};

Result CodecDefaultGetWaveFormat(CodecState* state, int index, CodecWaveFormat* format);
bool CodecReadExact(CodecState* state, void* buffer, uint32_t bytes); // all of them, or false

class PluginFactory {
public:
    ~PluginFactory();

    // clang-format off
    Result setPluginPath(const char* path);      // shorter than 256 bytes, else 37
    Result registerCodec(const CodecDescription* description, uint32_t* kind, int* index);
    Result getNumCodecs(int* count) const;
    Result getCodec(int index, const CodecDescription** description) const; // 66 outside the list
    Result createCodec(const CodecDescription* description, Codec** codec); // 42 when out of memory
    Result unloadCodec(int index);
    Result unload(uint32_t kind, int index);     // kind 0 output, 1 codec, 2 DSP; 37 for others
    Result registerBuiltinCodecs(int* wavIndex); // tag reader, WAV, raw; the user reader comes last
    Result registerOutput(const OutputDescription* description, int* index);
    Result getNumOutputs(int* count) const;
    Result getOutput(int index, const OutputDescription** description) const; // 66 outside the list
    Result registerDSP(const DSPUnitDescription* description, int* index);
    Result getNumDSPs(int* count) const;
    Result getDSP(int index, const DSPUnitDescription** description) const;  // 66 outside the list
    // clang-format on

private:
    struct CodecRecord {
        LinkedListNode node;
        CodecDescription description;
    };
    CodecRecord* codecAt(int index) const;
    static void* recordAt(const LinkedListNode& list, int index);
    static int countOf(const LinkedListNode& list);

    char m_pluginPath[256] = {};
    LinkedListNode m_codecs;
    LinkedListNode m_outputs;
    LinkedListNode m_dsps;
};

// The built-in codec descriptions.
const CodecDescription* CodecTagDescription();
const CodecDescription* CodecWavDescription();
const CodecDescription* CodecRawDescription();
const CodecDescription* CodecUserDescription();

} // namespace Smx
