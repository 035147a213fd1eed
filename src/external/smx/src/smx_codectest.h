// Test helpers for the codecs: a RIFF/WAVE writer for fixtures and a codec opened on bytes.
#pragma once

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_memory.h"

#include <string>

namespace Smx {

inline std::string Le16(uint32_t value) {
    std::string out(2, '\0');
    StoreU16(out.data(), uint16_t(value));
    return out;
}

inline std::string Le32(uint32_t value) {
    std::string out(4, '\0');
    StoreU32(out.data(), value);
    return out;
}

// One chunk with its pad byte when the size is odd.
inline std::string Chunk(const char* id, const std::string& body) {
    std::string out = std::string(id, 4) + Le32(uint32_t(body.size())) + body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

inline std::string FmtBody(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    const uint32_t align = channels * bits / 8;
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

// Extensible fmt body: sub-format byte 1 PCM, 3 float.
inline std::string FmtExtensible(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t mask,
                                 unsigned char subFormat) {
    std::string guid =
        std::string(1, char(subFormat)) +
        std::string("\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 15);
    return FmtBody(0xFFFE, channels, rate, bits) + Le16(22) + Le16(bits) + Le32(mask) + guid;
}

inline std::string Riff(const std::string& chunks) {
    return "RIFF" + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// A codec of the description opened on a copy of bytes; null when the open failed (result set).
struct OpenedCodec {
    Codec* codec = nullptr;
    Result result = ResultOk;
    std::string bytes;

    OpenedCodec(const CodecDescription* description, std::string data, uint32_t mode = 0,
                const SoundCreateInfo* info = nullptr, bool seekable = true)
        : bytes(std::move(data)) {
        PluginFactory factory;
        factory.createCodec(description, &codec);
        MemoryFile* file = PoolNew<MemoryFile>();
        if (!seekable) {
            file->setBlockSize(2048);
            file->setFlags(0, FILE_SEEKABLE);
        }
        file->open(bytes.data(), uint32_t(bytes.size()), false, nullptr);
        result = codec->open(file, mode, info);
    }
    ~OpenedCodec() { codec->release(); }
    CodecWaveFormat format() {
        CodecWaveFormat wave = {};
        codec->getWaveFormat(0, &wave);
        return wave;
    }
    std::string readAll(uint32_t step = 7) {
        std::string out;
        char buffer[64];
        for (;;) {
            uint32_t read = 0;
            const Result r = codec->read(buffer, step, &read);
            out.append(buffer, read);
            if (r != ResultOk || !read)
                return out;
        }
    }
};

} // namespace Smx
