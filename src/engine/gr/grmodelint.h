// What the draw-model files share among themselves.
#pragma once

#include <cstdint>

#include "engine/gr/grmodel.h"

// How a submodel's geometry places its groups: the transform counts and the flat table.
struct GrPlacement {
    uint32_t groupCount;
    const uint32_t* groupTransformCounts;
    const uint32_t* table;
    uint32_t transformCount; // world transforms the geometry reads
};

// clang-format off
IGrIdObject* IGrModelResolveGeometry(HGrGeometry geometry);  // fatal when it does not resolve
CIGrMaterial* IGrModelResolveMaterial(HGrMaterial material); // likewise
void IGrModelDropGeometry(CIGrSubmodel* sub); // its geometry references
void IGrModelStoreGeometry(CIGrSubmodel* sub, IGrIdObject* geometry); // takes its references
void IGrModelStoreMaterial(CIGrSubmodel* sub, CIGrMaterial* material); // and its draw info
void IGrModelGetPlacement(const CIGrSubmodel& sub, GrPlacement* out);
// Matrices added before the caller sets them are identities.
void IGrModelGrowIdentities(TArray<GrMatrix>* matrices, uint32_t count);
HGrModel IGrModelWrap(CIGrModel* model); // the handle takes over the creation reference
// Model handles closed so far: while it stands, every open model handle names the model it did.
uint64_t IGrModelHandleCloses();
// clang-format on
