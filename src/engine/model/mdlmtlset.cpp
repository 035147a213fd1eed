// Material sets, as the build takes them. The texture layer that translates a file's
// materials is not built yet: every material of a set is a plain white solid, one set per
// request.
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlinst.h"

namespace {

constexpr uint32_t PLAIN_WHITE = 0xFFFFFFFF;

} // namespace

struct ModelMaterialSet {
    std::vector<HandleRec*> materials; // layered materials, then binary ones
    int32_t refCount = 0;
};

ModelMaterialSet* ModelMaterialSetGet(ModelGeometryFile* geometry, uint32_t,
                                      HandleRec* const[MODEL_NUM_TEX_BLITIDS]) {
    const ModelGeometry& g = geometry->m_geo;
    ModelMaterialSet* set = new ModelMaterialSet;
    set->materials.resize(g.m_materials.size() + g.m_binaryMaterials.size());
    for (HandleRec*& material : set->materials)
        material = GrMaterialCreateColorPlain(PLAIN_WHITE);
    set->refCount = 1;
    return set;
}

void ModelMaterialSetRelease(ModelGeometryFile*, ModelMaterialSet* set) {
    ASSERTMSG(set->refCount > 0, "mtl->refCount");
    if (--set->refCount)
        return;
    for (HandleRec* material : set->materials)
        HandleClose(material);
    delete set;
}

HandleRec* ModelMaterialSetMaterial(const ModelMaterialSet* set, uint32_t index) {
    return set && index < set->materials.size() ? set->materials[index] : nullptr;
}
