#include "engine/gr/grprogram.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <algorithm>
#include <cstring>

namespace {

struct ConstantEntry {
    char* name;
    uint32_t id;
    uint32_t registerCount;
};

// Constants live for the run; name lists and programs are pooled while alive.
struct ProgramState {
    ~ProgramState() {
        for (ConstantEntry& entry : constants)
            MemFree(entry.name);
    }
    TArray<ConstantEntry> constants; // indexed by id
    TArray<CIGrNameList*> nameLists;
    TArray<CIGrMaterialProgram*> programs;
};

ProgramState& TheProgramState() {
    static ProgramState s_state;
    return s_state;
}

bool SameNames(const CIGrNameList* a, const CIGrNameList* b) {
    if (a->m_names.Count() != b->m_names.Count())
        return false;
    for (uint32_t i = 0; i < a->m_names.Count(); ++i)
        if (StrCmpA(a->m_names[i], b->m_names[i], -1))
            return false;
    return true;
}

template <class T> void Forget(TArray<T*>* pool, const T* item) {
    for (uint32_t i = 0; i < pool->Count(); ++i) {
        if ((*pool)[i] == item) {
            pool->RemoveUnordered(i);
            return;
        }
    }
}

CIGrNameList* PooledNames(uint32_t count, const char* const* constants) {
    CIGrNameList* list = new CIGrNameList;
    for (uint32_t i = 0; i < count; ++i)
        list->m_names.Add(StrDupA(constants[i]));
    for (CIGrNameList* pooled : TheProgramState().nameLists) {
        if (SameNames(pooled, list)) {
            delete list;
            pooled->AddRef();
            return pooled;
        }
    }
    TheProgramState().nameLists.Add(list);
    list->AddRef();
    return list;
}

void GetInfo(uint32_t type, uint32_t programId, uint32_t* bytes, const void** code,
             uint32_t* constantCount, const char* const** constantNames) {
    const CIGrMaterialProgram* program =
        static_cast<const CIGrMaterialProgram*>(IGrIdObjectFromId(type, programId));
    *bytes = program->m_code.Count();
    *code = program->m_code.Ptr();
    *constantCount = program->m_names ? program->m_names->m_names.Count() : 0;
    *constantNames = program->m_names ? program->m_names->m_names.Ptr() : nullptr;
}

} // namespace

CIGrNameList::~CIGrNameList() {
    Forget(&TheProgramState().nameLists, this);
    for (char* name : m_names)
        MemFree(name);
}

CIGrMaterialProgram::CIGrMaterialProgram() : IGrIdObject(DDI_IDS) {}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    Forget(&TheProgramState().programs, this);
    if (m_names)
        m_names->Release();
}

uint32_t DdiShaderConstantGetId(const char* name, uint32_t registerCount) {
    TArray<ConstantEntry>& constants = TheProgramState().constants;
    for (ConstantEntry& entry : constants) {
        if (StrCmpA(entry.name, name, -1))
            continue;
        if (entry.registerCount != registerCount) {
            LogMsgA(2, "Constant %s already specified as %u registers not %u.", name,
                    entry.registerCount, registerCount);
            entry.registerCount = std::min(entry.registerCount, registerCount);
        }
        return entry.id;
    }
    const uint32_t id = constants.Count();
    constants.Add(ConstantEntry{StrDupA(name), id, registerCount});
    return id;
}

const char* DdiShaderConstantGetName(uint32_t constantId) {
    const TArray<ConstantEntry>& constants = TheProgramState().constants;
    return constantId < constants.Count() ? constants[constantId].name : "";
}

uint32_t GrMaterialConstantFind(const char* name) {
    return DdiShaderConstantGetId(name, 1);
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants) {
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    ASSERT(PropIsInteractive());
    CIGrMaterialProgram* program = new CIGrMaterialProgram;
    program->m_kind = kind ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL;
    program->m_code.SetCount(size);
    std::memcpy(program->m_code.Ptr(), data, size);
    if (constantCount)
        program->m_names = PooledNames(constantCount, constants);
    for (CIGrMaterialProgram* pooled : TheProgramState().programs) {
        if (pooled->m_kind == program->m_kind && pooled->m_code.Count() == size &&
            !std::memcmp(pooled->m_code.Ptr(), data, size)) {
            delete program;
            return HandleCreate(pooled, "HGrMaterialProgram", GR_KEY_PROGRAM);
        }
    }
    TheProgramState().programs.Add(program);
    program->AssignId(program->m_kind == GR_PROGRAM_VERTEX ? DDI_ID_VERTEX_PROGRAM
                                                           : DDI_ID_PIXEL_PROGRAM);
    return HandleCreate(program, "HGrMaterialProgram", GR_KEY_PROGRAM);
}

CIGrMaterialProgram* IGrMaterialProgramFromHandle(HGrMaterialProgram program) {
    CIGrMaterialProgram* ptr = HandleLookupAs<CIGrMaterialProgram>(program, GR_KEY_PROGRAM);
    ASSERT(ptr);
    return ptr;
}

void DdiPixelProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** code,
                            uint32_t* constantCount, const char* const** constantNames) {
    GetInfo(DDI_ID_PIXEL_PROGRAM, programId, bytes, code, constantCount, constantNames);
}

void DdiVertexProgramGetInfo(uint32_t programId, uint32_t* bytes, const void** code,
                             uint32_t* constantCount, const char* const** constantNames) {
    GetInfo(DDI_ID_VERTEX_PROGRAM, programId, bytes, code, constantCount, constantNames);
}
