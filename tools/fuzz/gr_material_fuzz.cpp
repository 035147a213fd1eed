// libFuzzer target for material data as content hands it over. Byte 0 chooses the stage room
// the back end offers per pass (2..9); the rest is the block. The block is read by the chunk
// readers, then made into a precompiled material that is resolved, asked for its passes as a
// back end asks (slot 23, one pass after another until the last) and for its program chunk
// (slot 26). Nothing may assert, every answered pass must end in its terminator, and nothing
// may outlive the material's handle.
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"

#include "fuzz_util.h"
#include "gr_material_fuzz.h"

#include <vector>

namespace {

constexpr char TARGET[] = "gr_material_fuzz";

void ReadChunks(const uint8_t* data, uint32_t bytes) {
    uint32_t size = 0;
    OmatHeader header;
    OmatLayers layers;
    if (const uint8_t* grmt = OmatFindChunk(data, bytes, OMAT_CHUNK_GRMT, &size))
        OmatReadHeader(grmt, size, &header);
    if (const uint8_t* grsn = OmatFindChunk(data, bytes, OMAT_CHUNK_GRSN, &size))
        OmatReadLayers(grsn, size, &layers);
    if (const uint8_t* dx9s = OmatFindChunk(data, bytes, OMAT_CHUNK_DX9S, &size))
        OmatDx9sIsValid(dx9s, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint32_t room = 2 + input[0] % 8;
    const uint8_t* data = input + 1;
    const uint32_t bytes = uint32_t(size - 1);
    ReadChunks(data, bytes);

    const uint32_t transforms[3] = {0, 4, 1};
    const HGrMaterial material =
        GrMaterialCreateFromShaderData(bytes, data, 0, nullptr, 3, transforms, 0);
    CIGrMaterial* ptr = IGrMaterialFromHandle(material);
    uint32_t shaderId, shaderFlags, setId, flags, sort;
    IGrMaterialGetDrawInfo(ptr, &shaderId, &shaderFlags, &setId, &flags, &sort);
    if (!sort || sort >= GR_SORTS)
        FuzzFail(TARGET, "a sort order outside 1..16");
    IGrMaterialIsReady(ptr);
    FuzzMaterialAskPasses(TARGET, shaderId, room);
    uint32_t count = 0;
    const uint32_t* list = nullptr;
    DdiMaterialShaderGetBinary(shaderId, OMAT_CHUNK_DX9S, &shaderFlags, &count, &list);
    HandleClose(material);
    if (IGrMaterialGetCount() || IGrMaterialDataGetCount() || IGrMaterialTexturesGetCount())
        FuzzFail(TARGET, "a material outlived its handle");
    return 0;
}
