// Shared body of the image reader fuzz targets: a reader's probe on any bytes; when it
// accepts, a level chain of the shape it reported, allocated as GrImageRead does, and the
// read into it. The probe promises to accept only files the read takes whole, within the
// readers' size bound, so a refused read after an accepted probe is a finding.
#pragma once

#include "base/rtl/exeheap.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgmem.h"
#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using ImgFuzzProbe = uint32_t (*)(const uint8_t*, uint32_t, unsigned*, Coord2u*, unsigned*);
using ImgFuzzRead = uint32_t (*)(const uint8_t*, uint32_t, unsigned, Coord2u, unsigned,
                                 uint8_t* const*, uint32_t*);

inline void ImgFuzzProbeRead(const char* target, ImgFuzzProbe probe, ImgFuzzRead read,
                             const uint8_t* input, size_t size) {
    if (size > 0xFFFFFFFF)
        return;
    // An exact-size copy, so the sanitizers see any read past the end.
    const std::vector<uint8_t> data(input, input + size);
    const uint8_t* bytes = size ? data.data() : nullptr;
    unsigned format, levels;
    Coord2u dims;
    if (!probe(bytes, uint32_t(size), &format, &dims, &levels))
        return;
    if (!dims.x && !dims.y && !levels)
        return; // an empty texture container
    if (!ImgFileDimsAllowed(format, dims) || !levels || levels > ImgCalcLevelCount(dims))
        FuzzFail(target, "the probe accepted a shape no reader may allocate");
    uint32_t* palette = nullptr;
    const bool paletted = ImgFmtClassify(format) & IMG_FMT_PALETTED;
    uint8_t** bits = ImgMemAlloc(format, dims, 0, paletted ? &palette : nullptr);
    const uint32_t result = read(bytes, uint32_t(size), format, dims, levels, bits, palette);
    MemFree(bits);
    if (!result)
        FuzzFail(target, "the read refused a file its probe accepted");
}
