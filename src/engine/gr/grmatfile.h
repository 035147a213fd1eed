// Precompiled materials: material data from files (read asynchronously, shared by name) or
// handed over in memory (shared by equal bytes), the shader kind that answers from that data,
// and the check of a material against its header chunk on first use. The rule a reader must
// know: the data is outside input. A file that is missing, short or damaged leaves the holder
// with empty data and its materials invalid; a layer chunk that fails a check makes every pass
// the default pass; nothing read from the data reaches an assertion.
#pragma once

#include <cstdint>

#include "base/file/fileapi.h"
#include "engine/gr/grmaterial.h"

struct CIGrMaterialFile;

// The bytes of one material block, shared by every precompiled shader made from them.
class CIGrMaterialData : public CHandleObject {
public:
    ~CIGrMaterialData() override; // leaves the pool, destroys its file entry

    CIGrShaderData* m_data = nullptr;   // kind 0; null until the file was read
    CIGrMaterialFile* m_file = nullptr; // the entry it was loaded through
    uint32_t m_masks[4] = {0, 0, 0, 0}; // texture masks per detail level, set by resolving
};

// A material file known by name; pending until its load step has run to the end.
struct CIGrMaterialFile {
    char16_t* m_name = nullptr;
    HFile m_file = nullptr;
    CIGrMaterialData* m_holder = nullptr;
    bool m_pending = true;
};

class CIGrShaderBinary : public CIGrMaterialShader {
public:
    CIGrShaderBinary() : CIGrMaterialShader(DDI_IDS) {}
    ~CIGrShaderBinary() override;
    bool GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out, uint32_t* lastPass) override;
    uint32_t GetTextureMask(uint32_t level) override;
    bool IsBinary() const override;

    CIGrMaterialData* m_holder = nullptr;
    TArray<uint32_t> m_texTransform;
};

// clang-format off
void IGrMaterialResolve(CIGrMaterial* material); // the first-use check of a precompiled material
void IGrMaterialFilesPoll();                      // one non-blocking load step per pending file
uint32_t IGrMaterialFilesGetPending();            // files still waiting for their data
uint32_t IGrMaterialDataGetCount();               // live holders
// clang-format on
