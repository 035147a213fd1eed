// libFuzzer target for the DDS reader: input byte 0 chooses the two-dimensional read (see
// img_fuzz.h) or, with bit 0, the cube read into six faces of the probed shape.
#include "img_fuzz.h"

namespace {

uint32_t Probe2d(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                 unsigned* levels) {
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

void Cube(const uint8_t* input, size_t size) {
    const std::vector<uint8_t> data(input, input + size);
    const uint8_t* bytes = size ? data.data() : nullptr;
    unsigned format, levels;
    Coord2u dims;
    if (!ImgDdsProbeCube(bytes, uint32_t(size), &format, &dims, &levels))
        return;
    if (!ImgFileDimsAllowed(format, dims) || !levels || levels > ImgCalcLevelCount(dims))
        FuzzFail("img_dds_fuzz (cube)", "the probe accepted a shape no reader may allocate");
    uint8_t*** faces = ImgMemAllocCube(format, dims, 0);
    const uint32_t result = ImgDdsReadCube(bytes, uint32_t(size), format, dims, levels, faces);
    MemFree(faces);
    if (!result)
        FuzzFail("img_dds_fuzz (cube)", "the read refused a file its probe accepted");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0xFFFFFFFF)
        return 0;
    if (input[0] & 1)
        Cube(input + 1, size - 1);
    else
        ImgFuzzProbeRead("img_dds_fuzz", Probe2d, ImgDdsRead, input + 1, size - 1);
    return 0;
}
