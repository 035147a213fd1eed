#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/dx9/dx9bind.h"
#include "platform/d3d9/d3d9test.h"

TEST(DxBind, CoreFormatsToBackEndFormats) {
    struct Case {
        uint32_t core, backEnd;
    } cases[] = {
        {0x3, 0x8006}, // the position row is consumed by the first row
        {0x1, 0x2},
        {0x101, 0x102},  // one set at bit 8
        {0x8001, 0x802}, // set bit 15: eight sets
        {0x1 | 0x4 | 0x8, 0x2 | 0x10 | 0x40},
        {0x1 | 0x10 | 0x20, 0x2 | D3DFVF_TANGENT | D3DFVF_BITANGENT},
        {0x3 | 0x40 | 0x300, 0x8006 | D3DFVF_TANGENT_FRAME | 0x200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDxFvfFromGr(c.core), c.backEnd) << std::hex << c.core;
    EXPECT_DEATH(IDxFvfFromGr(0x1 | 0x40 | 0x4), "GR_FVF_NORMAL \\| GR_FVF_TANGENT");
    EXPECT_DEATH(IDxFvfFromGr(0x1 | 0x80), "currFlag");
}

TEST(DxBind, DeclarationsOfFormatsWithoutAnFvf) {
    struct Expect {
        uint16_t offset;
        uint8_t type, usage, index;
    };
    struct Case {
        uint32_t fvf;
        std::vector<Expect> elements;
    } cases[] = {
        {0x2 | D3DFVF_TANGENT | 0x40, {{0, 2, 0, 0}, {12, 2, 6, 0}, {24, 4, 10, 0}}},
        {0x8006 | D3DFVF_TANGENT_FRAME | 0x200,
         {{0, 2, 0, 0},
          {12, 4, 2, 0},
          {16, 4, 3, 0},
          {20, 4, 6, 0},
          {24, 4, 7, 0},
          {28, 1, 5, 0},
          {36, 1, 5, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<D3d9VertexElement> elements;
        IDxFvfBuildDeclaration(c.fvf, 0, &elements);
        ASSERT_EQ(elements.size(), c.elements.size() + 1) << std::hex << c.fvf;
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(elements[i].offset, c.elements[i].offset) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].type, c.elements[i].type) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].usage, c.elements[i].usage) << c.fvf << " element " << i;
            EXPECT_EQ(elements[i].usageIndex, c.elements[i].index) << c.fvf << " element " << i;
        }
        EXPECT_EQ(elements.back().stream, 0xFF);
        EXPECT_EQ(elements.back().type, 17);
    }
}

TEST_F(D3d9Test, FormatsBindAsFvfOrCachedDeclarations) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    DxFvfCache cache;
    D3d9TraceStart();
    IDxFvfSet(m_device, &cache, 0, 0x142);
    IDxFvfSet(m_device, &cache, 0, 0x2 | D3DFVF_TANGENT);
    IDxFvfSet(m_device, &cache, 0, 0x2 | D3DFVF_TANGENT);
    IDxFvfSet(m_device, &cache, 0, 0x2 | D3DFVF_BITANGENT);
    D3d9TraceStop();
    EXPECT_EQ(cache.entries.size(), 2u) << "the second use of a format built it again";
    ASSERT_EQ(D3d9TraceLines().size(), 4u);
    EXPECT_EQ(D3d9TraceLines()[0], "SetFVF(0x142)");
    EXPECT_EQ(D3d9TraceLines()[1].rfind("SetVertexDeclaration(", 0), 0u);
    IDxFvfReleaseAll(&cache);
    EXPECT_TRUE(cache.entries.empty());
}

TEST(DxBind, ReferenceCountedBinding) {
    D3d9Reset();
    uint32_t before = D3d9LiveObjects();
    D3d9InjectFault(D3D9_CALL_LOAD_LIBRARY, 1, 1, D3D9_E_FAIL);
    EXPECT_EQ(DxBind(), 0u) << "a missing library";
    EXPECT_EQ(D3d9LiveObjects(), before);
    EXPECT_EQ(DxBind(), 1u);
    EXPECT_EQ(D3d9LiveObjects(), before + 1);
    EXPECT_EQ(IDxAdapterCount(), 1u) << "the adapter list is built with the object";
    DxUnbind();
    EXPECT_EQ(D3d9LiveObjects(), before + 1) << "released while still referenced";
    DxUnbind(); // the failed bind's reference
    EXPECT_EQ(D3d9LiveObjects(), before);
    EXPECT_EQ(IDxAdapterCount(), 0u);
    EXPECT_DEATH(DxUnbind(), "m_refCount");
    EXPECT_DEATH(DxCheckResult(0x8876086C), "!FAILED\\(result\\), result = 0x8876086c");
    DxCheckResult(D3D9_OK);
}
