#include "engine/gr/grprogram.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GrProgram, ConstantIdsAreStableForTheRun) {
    const uint32_t first = GrMaterialConstantFind("grprogram_test.a");
    EXPECT_EQ(GrMaterialConstantFind("grprogram_test.b"), first + 1) << "the next new name";
    EXPECT_EQ(GrMaterialConstantFind("grprogram_test.a"), first) << "a known name, no new entry";
    EXPECT_EQ(DdiShaderConstantGetId("grprogram_test.c", 4), first + 2);
    EXPECT_EQ(DdiShaderConstantGetId("grprogram_test.a", 4), first) << "a conflict keeps the id";
    EXPECT_STREQ(DdiShaderConstantGetName(first + 1), "grprogram_test.b");
    EXPECT_STREQ(DdiShaderConstantGetName(0xFFFFFF), "") << "an unknown id has no name";
}

TEST(GrProgram, EqualCodeIsOneProgram) {
    const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8}, other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    const char* first[2] = {"gp.light", "gp.fog"};
    const char* second[1] = {"gp.other"};
    HGrMaterialProgram a = GrMaterialProgramCreate(0, 8, code, 2, first);
    HGrMaterialProgram b = GrMaterialProgramCreate(0, 8, code, 1, second);
    HGrMaterialProgram vertex = GrMaterialProgramCreate(1, 8, code, 0, nullptr);
    HGrMaterialProgram c = GrMaterialProgramCreate(0, 8, other, 2, first);
    const CIGrMaterialProgram* pa = IGrMaterialProgramFromHandle(a);
    EXPECT_EQ(IGrMaterialProgramFromHandle(b), pa) << "two handles, one program";
    EXPECT_EQ(pa->m_type, DDI_ID_PIXEL_PROGRAM);
    const CIGrMaterialProgram* pv = IGrMaterialProgramFromHandle(vertex);
    EXPECT_NE(pv, pa);
    EXPECT_EQ(pv->m_type, DDI_ID_VERTEX_PROGRAM);
    EXPECT_EQ(IGrMaterialProgramFromHandle(c)->m_names, pa->m_names)
        << "equal name lists are shared";

    uint32_t bytes, count;
    const void* data;
    const char* const* names;
    DdiPixelProgramGetInfo(pa->m_id, &bytes, &data, &count, &names);
    EXPECT_EQ(bytes, 8u);
    ASSERT_EQ(count, 2u) << "the first program keeps its names";
    EXPECT_STREQ(names[1], "gp.fog");
    DdiVertexProgramGetInfo(pv->m_id, &bytes, &data, &count, &names);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);
    const uint32_t id = pa->m_id;
    HandleClose(a);
    HandleClose(b);
    HandleClose(vertex);
    HandleClose(c);
    EXPECT_FALSE(IGrIdMgr(DDI_ID_PIXEL_PROGRAM)->Contains(id)) << "the last handle frees it";
    EXPECT_DEATH(GrMaterialProgramCreate(0, 0, code, 0, nullptr), "Assertion: size");
    EXPECT_DEATH(GrMaterialProgramCreate(0, 8, code, 1, nullptr),
                 "!constantCount \\|\\| constants");
}

} // namespace
