// What the material fuzz targets ask of a material, as a back end asks it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "fuzz_util.h"

// Its passes through callback slot 23, one after another until the last, with room stage
// records each: every answered pass must end in its terminator.
inline void FuzzMaterialAskPasses(const char* target, uint32_t shaderId, uint32_t room) {
    constexpr uint32_t PASSES =
        66; // more than 32 layers can make, a stage each and an argument each
    std::vector<uint32_t> rooms(PASSES, room);
    std::vector<DdiStageDef> out(room);
    for (uint32_t pass = 0; pass < PASSES; ++pass) {
        uint32_t flags = 0, last = 0;
        const uint32_t answer =
            DdiMaterialShaderGetPass(shaderId, pass, rooms.data(), out.data(), &flags, &last);
        const uint32_t count = rooms[pass];
        if (count < 2 || count > room || out[count - 1].alphaOp != GR_TEXOPS)
            FuzzFail(target, "a pass does not end in its terminator");
        if (!answer || last)
            return;
    }
    FuzzFail(target, "more passes than layers");
}

// A loaded material, then its handle closed: a valid one has a sort order of 1..16 and
// answers its passes; nothing of it may outlive the handle.
inline void FuzzMaterialCheckAndClose(const char* target, HGrMaterial material, uint32_t room) {
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    if (IGrMaterialIsValid(ptr)) {
        uint32_t shaderId, shaderFlags, setId, flags, sort;
        IGrMaterialGetDrawInfo(ptr, &shaderId, &shaderFlags, &setId, &flags, &sort);
        if (!sort || sort >= GR_SORTS)
            FuzzFail(target, "a sort order outside 1..16");
        FuzzMaterialAskPasses(target, shaderId, room);
    }
    HandleClose(material);
}

inline void FuzzMaterialCheckNoneLeft(const char* target) {
    if (IGrMaterialGetCount() || IGrMaterialDataGetCount() || IGrMaterialTexturesGetCount())
        FuzzFail(target, "a material outlived its handle");
}
