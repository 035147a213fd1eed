// libFuzzer target for the sound library's codecs: whatever a sound file holds, the tag
// reader, the WAV codec and the raw codec open it or refuse it, and an opened one reads,
// seeks in every unit and reads again without leaving its data or its arithmetic. Byte 0
// picks the codec (bits 0-1), whether the file can seek (bit 2) and the raw format (bits
// 3-5); bytes 1-2 the raw channels and rate step; bytes 3-6 the seek position and byte 7
// its unit; the rest is the file.
#include <cstdint>
#include <string>

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_codec_wav.h"
#include "external/smx/src/smx_codectest.h"
#include "external/smx/src/smx_createinfo.h"
#include "fuzz_util.h"

using namespace Smx;

namespace {

constexpr size_t HEADER = 8;
constexpr uint32_t MAX_READS = 64; // enough to pass the seek; a short file ends sooner

void Exercise(OpenedCodec& opened, uint32_t position, uint32_t unit) {
    Codec* codec = opened.codec;
    CodecWaveFormat format = {};
    codec->getWaveFormat(0, &format);
    char buffer[4096];
    for (uint32_t i = 0; i < MAX_READS; ++i) {
        uint32_t read = 0;
        const Result result = codec->read(buffer, sizeof(buffer), &read);
        if (read > sizeof(buffer))
            FuzzFail("smx_codec_fuzz", "a read reported more than it was given");
        if (result != ResultOk || !read)
            break;
    }
    codec->setPosition(0, position, unit);
    uint32_t at = 0;
    for (uint32_t u : {UNIT_MS, UNIT_PCM, UNIT_PCM_BYTES, UNIT_RAW_BYTES})
        codec->getPosition(&at, u);
    uint32_t read = 0;
    codec->read(buffer, sizeof(buffer), &read);
    if (read > sizeof(buffer))
        FuzzFail("smx_codec_fuzz", "a read after the seek reported more than it was given");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER)
        return 0;
    const unsigned which = data[0] & 3;
    const bool seekable = !(data[0] & 4);
    const uint32_t units[] = {UNIT_MS, UNIT_PCM, UNIT_PCM_BYTES, UNIT_RAW_BYTES};
    const uint32_t position = LoadU32(data + 3);
    const uint32_t unit = units[data[7] & 3];
    std::string file(reinterpret_cast<const char*>(data + HEADER), size - HEADER);
    if (which == 0) {
        OpenedCodec tag(CodecTagDescription(), file, 0, nullptr, seekable);
        if (tag.result == ResultOk)
            Exercise(tag, position, unit);
    } else if (which == 1) {
        OpenedCodec wav(CodecWavDescription(), file, 0, nullptr, seekable);
        if (wav.result == ResultOk)
            Exercise(wav, position, unit);
    } else {
        SoundCreateInfo info;
        info.format = (data[0] >> 3) & 7;
        info.channels = int32_t(data[1] & 15);
        info.defaultFrequency = int32_t(data[2]) * 1000 - 8000;
        OpenedCodec raw(CodecRawDescription(), file, MODE_SOFTWARE | MODE_RAW, &info, seekable);
        if (raw.result == ResultOk)
            Exercise(raw, position, unit);
    }
    return 0;
}
