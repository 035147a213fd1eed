// libFuzzer target for the graphics core's image entry points on downloaded bytes. Input
// byte 0 chooses: 0 GrImageRead keeping a palette, 1 GrImageRead into direct colour,
// 2 GrImageReadCube, 3 GrImageBloat at once, 7 GrImageBloat one step per call. The rest is
// the file. A rebuilt texture must read back as a whole chain of the dims it came with.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"

#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr char TARGET[] = "gr_image_fuzz";

void Read(const uint8_t* data, uint32_t bytes, bool keepPalette) {
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format, levels;
    Coord2u dims;
    if (!GrImageRead(bytes, data, &bits, keepPalette ? &palette : nullptr, &format, &dims, &levels))
        return;
    if (!bits || !levels || format >= GR_FORMATS)
        FuzzFail(TARGET, "a read image has no levels");
    if ((ImgFmtClassify(format) & IMG_FMT_PALETTED) && !palette)
        FuzzFail(TARGET, "a paletted image came back without its palette");
    GrImageFree(bits);
}

void ReadCube(const uint8_t* data, uint32_t bytes) {
    uint8_t*** faces = nullptr;
    unsigned format, levels;
    Coord2u dims;
    if (!GrImageReadCube(bytes, data, &faces, &format, &dims, &levels))
        return;
    if (!faces || !levels)
        FuzzFail(TARGET, "a read cube has no faces");
    MemFree(faces);
}

void Bloat(const uint8_t* data, uint32_t bytes, bool stepped) {
    TArray<uint8_t> out;
    uint32_t result;
    if (stepped) {
        ImgOtexJob* job = nullptr;
        result = GrImageBloat(bytes, data, &out, &job);
        while (job && result)
            result = GrImageBloat(bytes, data, &out, &job);
        if (job)
            FuzzFail(TARGET, "a failed step left its job behind");
    } else {
        result = GrImageBloat(bytes, data, &out, nullptr);
    }
    if (!result)
        return;
    unsigned format, levels, inFormat, inLevels;
    Coord2u dims, inDims;
    if (!ImgOtexProbe(data, bytes, &inFormat, &inDims, &inLevels) ||
        !ImgOtexProbe(out.Ptr(), out.Count(), &format, &dims, &levels))
        FuzzFail(TARGET, "a rebuilt texture does not probe");
    // The chain is written with ImgCalcLevelCount levels, which rounds a side that is not a
    // power of two to the nearer one; the probe counts only the levels with a side above 0.
    unsigned countable = 0;
    while ((dims.x >> countable) || (dims.y >> countable))
        ++countable;
    if (format != inFormat || dims.x != inDims.x || dims.y != inDims.y || levels != countable)
        FuzzFail(TARGET, "a rebuilt texture is not the whole chain of its dims");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0xFFFFFFFF)
        return 0;
    // An exact-size copy, so the sanitizers see any read past the end.
    const std::vector<uint8_t> file(input + 1, input + size);
    const uint8_t* data = file.empty() ? nullptr : file.data();
    const uint32_t bytes = uint32_t(file.size());
    switch (input[0] & 7) {
    case 0:
        Read(data, bytes, true);
        break;
    case 1:
        Read(data, bytes, false);
        break;
    case 2:
        ReadCube(data, bytes);
        break;
    case 3:
        Bloat(data, bytes, false);
        break;
    case 7:
        Bloat(data, bytes, true);
        break;
    default:
        break;
    }
    return 0;
}
