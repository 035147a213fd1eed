// Material shaders of the three kinds made in code (texture layers, explicit passes, programs)
// and the packing of texture layers into passes of stage records. Shaders of a kind are pooled:
// a candidate equal to a live shader is destroyed and the live one answered. The packer is
// shared with precompiled shaders, which describe their passes as layers taken from the data.
#pragma once

#include <cstdint>

#include "engine/gr/grmaterial.h"

constexpr uint32_t GR_TEXOP_NONE = GR_TEXOPS;
constexpr uint32_t GR_MAX_LAYERS = 64; // a group's layer sets are 64-bit masks

// One layer list as the packer reads it.
struct GrLayerList {
    uint32_t count;
    const uint32_t* ops;   // 0..15
    const uint32_t* flags; // texture flags
};

// clang-format off

// Stage-op properties (ops 16 and up have none of them).
bool IGrTexOpIsLoad(uint32_t op);
uint32_t IGrTexOpReversed(uint32_t op);        // GR_TEXOP_NONE when there is none
bool IGrTexOpNeedsAlpha(uint32_t op);          // the op reads the source alpha
uint32_t IGrTexFlagsArgOp(uint32_t texFlags);  // the extra argument's op, GR_TEXOP_NONE without
// The failed check of one layer's texture flags as its text, or null when they are sound.
const char* IGrTexFlagsProblem(uint32_t texFlags);

// Packs layers into pass `pass`; earlier passes are packed again without writing. Records of
// texture stages carry the layer index in texLayer (-1 without texture) and are finished as
// far as the layer list allows; the caller sets texArray and texTransform of texture records.
// 1: written, with room[pass] the record count; 0: room too small or no such pass; -1 the
// layers cannot be packed (*problem names the check).
int IGrPackLayers(const GrLayerList& layers, uint32_t pass, uint32_t* room, DdiStageDef* out,
                  uint32_t* lastPass, const char** problem);

// Shader makers; each answers one counted reference to a pooled shader.
CIGrMaterialShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* ops, const uint32_t* texFlags,
                                          const int32_t* texArray, const uint32_t* texTransform,
                                          uint32_t shaderFlags);
// Stages are given pass by pass; texLayer[stage] is the stage's slot in the texture set or -1.
CIGrMaterialShader* IGrShaderPassesCreate(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                          const uint32_t* argFlags, const int32_t* texLayer,
                                          const uint32_t* colorOp, const uint32_t* alphaOp,
                                          const uint32_t* texFlags, const int32_t* texArray,
                                          const uint32_t* texTransform, uint32_t shaderFlags);
CIGrMaterialShader* IGrShaderProgramsCreate(uint32_t passCount, CIGrMaterialProgram* const* pixel,
                                            CIGrMaterialProgram* const* vertex, const uint32_t* textureCount,
                                            const uint32_t* texFlags, const int32_t* texArray,
                                            const uint32_t* texTransform, const uint32_t* frameBlend,
                                            uint32_t materialFlags, uint32_t sortOrder);
void IGrStageSet(DdiStageDef* stage, const uint32_t (&words)[GR_STAGE_WORDS]);
// clang-format on
