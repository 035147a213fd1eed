// Shader constants and material programs. One process-wide registry turns constant names into
// small ids that stay stable for the run, so the back end and the callers that set constant
// values agree on numbering. Programs (compiled tokens plus the constant names they read) are
// shared id objects: equal code of one kind is one program, which keeps the first names.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grid.h"

using HGrMaterialProgram = HandleRec*; // kind "HGrMaterialProgram", key 'grmp'

constexpr uint32_t GR_PROGRAM_PIXEL = 0;
constexpr uint32_t GR_PROGRAM_VERTEX = 1;

// Constant names of a program, shared between equal lists.
class CIGrNameList : public CHandleObject {
public:
    ~CIGrNameList() override;
    TArray<char*> m_names;
};

class CIGrMaterialProgram : public IGrIdObject {
public:
    CIGrMaterialProgram();
    ~CIGrMaterialProgram() override;

    TArray<uint8_t> m_code;
    uint32_t m_kind = GR_PROGRAM_PIXEL;
    CIGrNameList* m_names = nullptr;
};

// clang-format off
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants);
CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program);
uint32_t GrMaterialConstantFind(const char* name); // the id, registered with one register when new

// Callback slots 24, 25, 27 and 28.
uint32_t DdiShaderConstantGetId(const char* name, uint32_t registerCount);
inline uint32_t GrMatConstGetId(const char* name, uint32_t registerCount) { return DdiShaderConstantGetId(name, registerCount); }
const char* DdiShaderConstantGetName(uint32_t constantId); // "" for an unknown id
void DdiPixelProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** code, uint32_t* constantCount,
                            const char* const** constantNames);
void DdiVertexProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** code, uint32_t* constantCount,
                             const char* const** constantNames);
// clang-format on
