/*
 * Tests draw batches by building small command buffers, running them while device calls are
 * traced, and comparing the trace, the context's draw state and the fake core's counters with
 * expected values. A test that draws first registers its geosets, and a shader's pass list under
 * the id that its batch's group command names, because the batch refers to both only by id. The
 * matrix and depth helpers are checked directly, without a device. Several tests run one batch
 * twice or more and rely on the context keeping its state cache between runs, so the order of runs
 * within a test matters.
 */
#include "engine/gr/dx9/dx9draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9drawtest.h"

namespace {

// Three vertices of a format with `stride` words: x, y, z, then zeros.
std::vector<uint32_t> Triangle(uint32_t format) {
    // The stride is in bytes and the data in 32-bit words: a stride of 24 bytes gives 6 words a
    // vertex and 18 for the triangle.
    uint32_t stride = IDxBufferStride(format) / 4;
    std::vector<uint32_t> words(3 * stride, 0);
    const float xy[3][2] = {{-1, -1}, {0, 1}, {1, -1}};
    for (uint32_t v = 0; v < 3; ++v) {
        words[v * stride] = DxTestBits(xy[v][0]);
        words[v * stride + 1] = DxTestBits(xy[v][1]);
        words[v * stride + 2] = DxTestBits(0.5f);
    }
    return words;
}

// Indices 0, 1, 2 count from the geoset's own first vertex; where its vertices start in the buffer
// reaches the draw call as the base vertex.
void AddTriangle(uint32_t geoset, uint32_t format) {
    DxTestGeoset(geoset, format, Triangle(format), {0, 1, 2});
}

// The geosets in the order of the last parsed list.
std::vector<uint32_t> ListOrder(int32_t head) {
    // Follows the next links instead of the array order, since regrouping shows in the links. The
    // head must come from the latest parse, as IDxDrawList answers that parse's entries.
    std::vector<uint32_t> order;
    for (int32_t i = head; i >= 0; i = IDxDrawList()[i].next)
        order.push_back(DdiGetU32(IDxDrawList()[i].item, DDI_ITEM_SOURCE));
    return order;
}

// Base vertex of each drawn geoset, by geoset, from the last list.
std::map<int32_t, uint32_t> BaseVertices(int32_t head) {
    // The key is where an item's vertices begin in the buffer, the same number a draw call carries
    // as its base vertex, so a traced call can be turned back into a geoset. Items sharing one
    // allocation would fall on one key and the last would win, so callers use a different geoset
    // for each item.
    std::map<int32_t, uint32_t> byBase;
    for (int32_t i = head; i >= 0; i = IDxDrawList()[i].next) {
        uint32_t first = 0, count = 0;
        IDxBufferRange(IDxDrawList()[i].vertices, &first, &count);
        byBase[static_cast<int32_t>(first)] = DdiGetU32(IDxDrawList()[i].item, DDI_ITEM_SOURCE);
    }
    return byBase;
}

class DxDrawBatchTest : public DxDeviceTest {
public:
    // Opens the device and gives the shader a list of `passes` equal passes, each one stage
    // followed by its pass record. Call it before running a batch whose group names this shader.
    DxContext* OpenWithShader(uint32_t shaderId, uint32_t passes) {
        DxContext* context = Open();
        std::vector<std::vector<DdiStageDef>> list;
        for (uint32_t p = 0; p < passes; ++p)
            list.push_back({DxTestStage(0, -1), DxTestPassRecord(0)});
        Core().passes[shaderId] = list;
        return context;
    }
    // Answers the batch command's own result, which running the buffer as a whole can hide: the
    // driver error test sees DDI_ERR_DRIVER here and DDI_OK from Run.
    static DdiResult RunBatch(const DxTestBuffer& b) { return One(b); }
};

TEST(DxDraw, MatrixOperations) {
    // The upper 3 x 3 part mixes a scale with swapped axes and has determinant 2 * (0 * 0 - 3 *
    // -1) = 6, so an inverse exists; the last row holds the translation 5, 6, 7.
    const float m[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 5, 6, 7, 1};
    float inverse[16], product[16], transposed[16];
    IDxMatrixInverse(m, inverse);
    IDxMatrixMultiply(m, inverse, product);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6) << "element " << i;
    IDxMatrixTranspose(m, transposed);
    // Element 3 of the result is element 12 of m, the x translation, and element 12 is m's element
    // 3. An unchanged copy would fail both checks.
    EXPECT_EQ(transposed[3], 5.0f);
    EXPECT_EQ(transposed[12], 0.0f);
    // The second row is twice the first, so the determinant is 0 and falls under the header's 1e-8
    // limit.
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    IDxMatrixInverse(singular, inverse);
    for (float f : inverse)
        EXPECT_EQ(f, 0.0f) << "a singular matrix inverts to zero";
}

// Expected values are in the order func, write, test. For func, 3 is equal, 4 is less-or-equal and
// 8 is always. Most rows change one input of the first; those with several flags fix which one
// wins, such as draw flag 4 turning always back into equal while writes stay off.
TEST(DxDraw, DepthStatesFromGroupDrawAndPassFlags) {
    const struct {
        const char* what;
        bool disabled;
        uint32_t group, draw, pass, passFlags;
        DxDepthStates expect;
    } cases[] = {
        {"pass 0", false, 0, 0, 0, 0, {4, 1, 1}},
        {"later passes test equal", false, 0, 0, 1, 0, {3, 1, 1}},
        {"pass flag 0x10 keeps less-or-equal", false, 0, 0, 1, 0x10, {4, 1, 1}},
        {"draw flag 0x40 keeps less-or-equal", false, 0, 0x40, 2, 0, {4, 1, 1}},
        {"group 0x800000 drops writes", false, 0x800000, 0, 0, 0, {4, 0, 1}},
        {"group 0x4000000 drops writes", false, 0x4000000, 0, 0, 0, {4, 0, 1}},
        {"... unless 0x400000 keeps them unsorted", false, 0x4400000, 0, 0, 0, {4, 1, 1}},
        {"... but not for sorted items", false, 0x4400000, 0x20000, 0, 0, {4, 0, 1}},
        {"group 0x100 drops writes", false, 0x100, 0, 0, 0, {4, 0, 1}},
        {"pass flag 0x40 drops writes", false, 0, 0, 0, 0x40, {4, 0, 1}},
        {"group 0x80 turns the test off", false, 0x80, 0, 0, 0, {4, 1, 0}},
        {"pass flag 0x20 turns the test off", false, 0, 0, 0, 0x20, {4, 1, 0}},
        {"no depth buffer: always, no writes", true, 0, 0, 0, 0, {8, 0, 1}},
        {"draw flag 4 is equal even without depth", true, 0, 0x4, 0, 0, {3, 0, 1}},
    };
    for (const auto& c : cases) {
        DxDepthStates got = IDxDrawDepthRule(c.disabled, c.group, c.draw, c.pass, c.passFlags);
        EXPECT_EQ(got.func, c.expect.func) << c.what;
        EXPECT_EQ(got.write, c.expect.write) << c.what;
        EXPECT_EQ(got.test, c.expect.test) << c.what;
    }
}

TEST_F(DxDrawBatchTest, EmptyBatchSetsTheAmbientColourAndOpensTheScene) {
    DxContext* context = Open();
    DxTestBatch batch(0xFF204060);
    D3d9TraceStart();
    // The same batch runs twice without a reset in between. The second run finds the colour
    // already in force, so the trace holds one call, not two.
    EXPECT_EQ(RunBatch(batch.Done()), DDI_OK);
    EXPECT_EQ(RunBatch(batch.Done()), DDI_OK);
    D3d9TraceStop();
    EXPECT_TRUE(context->sceneOpen);
    EXPECT_EQ(DxTestTrace("SetRenderState(139, 0xff204060)").size(), 1u)
        << "the ambient colour is set once";
    EXPECT_TRUE(DxTestTrace("Draw").empty());
}

TEST_F(DxDrawBatchTest, ItemsOfOneSortKeyRegroupByVertexFormat) {
    OpenWithShader(1, 1);
    // By position these are formats A, B, A, C, D, E for geosets 10 to 15. The first three formats
    // get a chain each and later ones share the fourth, so 12 moves up behind 10 while 14 and 15
    // stay in their order of arrival.
    const uint32_t formats[6] = {DX_TEST_POS,
                                 DX_TEST_POS | DX_TEST_DIFFUSE,
                                 DX_TEST_POS,
                                 DX_TEST_POS | DX_TEST_NORMAL,
                                 DX_TEST_POS | DX_TEST_TEX0,
                                 DX_TEST_POS | DX_TEST_NORMAL | DX_TEST_TEX0};
    for (uint32_t g = 0; g < 6; ++g)
        AddTriangle(g + 10, formats[g]);
    DxTestBatch batch;
    batch.Group(1, 0);
    batch.Material(0);
    for (uint32_t g = 0; g < 6; ++g)
        batch.Item(g + 10, 0, 7);
    // A second sort run keeps its own order after the first.
    batch.Item(11, 0, 8);
    // Under key 8 the formats arrive as B, A, A, and the expected tail is 11, 10, 12. Chains kept
    // over from key 7 would put A first and give 10, 12, 11, so this shows that each sort run
    // starts its chains afresh.
    batch.Item(10, 0, 8);
    batch.Item(12, 0, 8);
    // Only the parse runs here, so the list is checked without any drawing.
    int32_t head = IDxDrawParse(IDxDdiGetContext(0), batch.Done().At(0));
    EXPECT_EQ(ListOrder(head), (std::vector<uint32_t>{10, 12, 11, 13, 14, 15, 11, 10, 12}))
        << "A, B, A, C, D, E draws A, A, B, C, D, E; D and E share the fourth chain";
}

TEST_F(DxDrawBatchTest, RunsDrawEveryItemWithPassZeroThenPassOne) {
    OpenWithShader(3, 2);
    for (uint32_t g : {20u, 21u, 22u})
        AddTriangle(g, DX_TEST_POS | DX_TEST_DIFFUSE);
    DxTestBatch batch;
    batch.Group(3, 0);
    batch.Material(0);
    for (uint32_t g : {20u, 21u, 22u})
        batch.Item(g);
    D3d9TraceStart();
    ASSERT_EQ(RunBatch(batch.Done()), DDI_OK);
    D3d9TraceStop();
    // Parsing the batch again gives the list to look bases up in. This works only while the
    // geosets keep the vertex allocations they had during the traced run.
    std::map<int32_t, uint32_t> byBase =
        BaseVertices(IDxDrawParse(IDxDdiGetContext(0), batch.Done().At(0)));
    std::vector<uint32_t> drawn;
    for (const std::string& line : DxTestTrace("DrawIndexedPrimitive(")) {
        int base = -1;
        // The 4 is the triangle list type and the next argument the base vertex. A line that
        // doesn't match leaves base at -1, which no allocation has, so it is recorded as geoset 0
        // and fails the comparison.
        sscanf(line.c_str(), "DrawIndexedPrimitive(4, %d,", &base);
        drawn.push_back(byBase.count(base) ? byBase[base] : 0);
    }
    EXPECT_EQ(drawn, (std::vector<uint32_t>{20, 21, 22, 20, 21, 22}));
    // Three items are drawn in pass 1, yet the depth function is sent once, because the second and
    // third find it already set.
    EXPECT_EQ(DxTestTrace("SetRenderState(23, 0x3)").size(), 1u) << "pass 1 tests depth equal";
    // 3 items times 2 passes make 6 draws.
    EXPECT_EQ(Core().counters[2], 6);
    EXPECT_EQ(Core().counters[6], 1) << "one material set-up for pass 0";
    EXPECT_EQ(Core().counters[7], 2) << "and one per pass";
}

TEST_F(DxDrawBatchTest, LitItemsTakeTheHighestLightsOfTheirMask) {
    DxContext* context = OpenWithShader(4, 1);
    AddTriangle(30, DX_TEST_POS | DX_TEST_NORMAL);
    AddTriangle(31, DX_TEST_POS | DX_TEST_NORMAL | DX_TEST_DIFFUSE);
    // Writes a light straight into the context's slot, with type 0 for directional and 1 for omni.
    // Its ambient is 0.01 * (slot + 1), a different amount for each slot, so the sum shows which
    // lights were counted.
    auto light = [&](uint32_t slot, uint32_t type) {
        uint32_t* w = context->lights[slot];
        memset(w, 0, sizeof context->lights[slot]);
        w[0] = type;
        w[3] = DxTestBits(1);
        w[8] = DxTestBits(0.01f * static_cast<float>(slot + 1));
        w[12] = DxTestBits(1);
        w[13] = DxTestBits(32);
    };
    const struct {
        const char* what;
        uint32_t omniFrom; // slots from here on are omni lights
        uint32_t drawFlags;
        uint32_t geoset;
        uint32_t dirCount, firstDir, pointCount;
    } cases[] = {
        {"ten directional lights: the eight highest", 10, 0, 30, 8, 9, 0},
        {"six directional and four omni", 6, 0, 30, 6, 5, 4},
        {"draw flag 0x1000 drops directional lights", 6, 0x1000, 30, 0, 0, 4},
        {"vertex colours carry their own lighting", 6, 0, 31, 0, 0, 0},
    };
    // All cases share one context, so each rewrites all ten slots before its batch. With omniFrom
    // 6, slots 0 to 5 are directional and 6 to 9 omni; the highest directional slot, 5, must come
    // first in dirs.
    for (const auto& c : cases) {
        for (uint32_t slot = 0; slot < 10; ++slot)
            light(slot, slot >= c.omniFrom ? 1 : 0);
        DxTestBatch batch;
        batch.Group(4, 0x80000);
        batch.Material(0);
        // The mask 0x3FF has bits 0 to 9 set, one for each slot filled above.
        batch.Item(c.geoset, c.drawFlags, 0, 0x3FF);
        ASSERT_EQ(RunBatch(batch.Done()), DDI_OK) << c.what;
        const DxDrawState& d = context->draw;
        EXPECT_EQ(d.dirCount, c.dirCount) << c.what;
        EXPECT_EQ(d.pointCount, c.pointCount) << c.what;
        if (c.dirCount != 0) {
            EXPECT_EQ(d.dirs[0], c.firstDir) << c.what;
        }
        // 0.01 + 0.02 + ... + 0.10 = 0.55. The sum is the same when only eight of ten directional
        // lights are kept, or when the draw flag drops them all. Geoset 31 has vertex colours and
        // gets no ambient from the lights.
        float sum = c.geoset == 31 ? 0.0f : 0.55f;
        EXPECT_NEAR(d.ambient[0], sum, 1e-5) << c.what << ": every light of the mask adds ambient";
    }
}

TEST_F(DxDrawBatchTest, SecondDrawOfOneBatchSendsNoStatesOrConstants) {
    DxContext* context = OpenWithShader(5, 1);
    AddTriangle(40, DX_TEST_POS | DX_TEST_DIFFUSE);
    DxTestBatch batch;
    batch.Group(5, 0x20000);
    batch.Material(0);
    batch.Item(40, 0, 0, 0, 0xFF336699);
    // The first run fills the state and constant caches and must send something; without that
    // check, the empty trace of the second run would prove little.
    D3d9TraceStart();
    ASSERT_EQ(RunBatch(batch.Done()), DDI_OK);
    D3d9TraceStop();
    EXPECT_EQ(DxTestTrace("SetRenderState(60, 0xff336699)").size(), 1u) << "model colour factor";
    EXPECT_FALSE(DxTestTrace("SetVertexShaderConstantF(").empty());
    D3d9TraceStart();
    ASSERT_EQ(RunBatch(batch.Done()), DDI_OK);
    D3d9TraceStop();
    EXPECT_TRUE(DxTestTrace("SetRenderState(").empty()) << "every state holds its value";
    EXPECT_TRUE(DxTestTrace("SetVertexShaderConstantF(").empty()) << "cached constants";
    // The draw call itself must still be made, so an empty state trace can't come from a skipped
    // batch.
    EXPECT_EQ(DxTestTrace("DrawIndexedPrimitive(").size(), 1u);
    EXPECT_EQ(context->draw.frustum, DDI_INVALID_ID) << "the batch's end forgets the frustum";
}

TEST_F(DxDrawBatchTest, HazeTurnsFogOnFromTheFirstItem) {
    OpenWithShader(5, 1);
    AddTriangle(40, DX_TEST_POS | DX_TEST_DIFFUSE);
    DxTestBatch batch;
    batch.Group(5, 0);
    batch.Material(0);
    batch.Item(40, 0, 0, 0, 0);
    // Each round reverses the one before, so exactly one fog call is due each time. The third
    // shows that fog comes back after being turned off. The third haze word decides: 100 turns it
    // on, 0 off.
    for (bool on : {true, false, true}) {
        DxTestBuffer haze;
        haze.Words(DDI_CMD_HAZE, {0xFF8090A0, DxTestBits(10), DxTestBits(on ? 100.0f : 0.0f), 1});
        ASSERT_EQ(haze.Run(), DDI_OK);
        D3d9TraceStart();
        ASSERT_EQ(RunBatch(batch.Done()), DDI_OK);
        D3d9TraceStop();
        EXPECT_EQ(DxTestTrace(on ? "SetRenderState(28, 0x1)" : "SetRenderState(28, 0x0)").size(),
                  1u)
            << (on ? "haze on enables fog" : "haze off disables it");
    }
}

TEST_F(DxDrawBatchTest, DriverErrorMidBatchStopsTheWalkAndAsksForAReset) {
    DxContext* context = OpenWithShader(6, 1);
    for (uint32_t g : {50u, 51u, 52u})
        AddTriangle(g, DX_TEST_POS | DX_TEST_DIFFUSE);
    DxTestBatch batch;
    batch.Group(6, 0);
    batch.Material(0);
    for (uint32_t g : {50u, 51u, 52u})
        batch.Item(g);
    // Makes the second draw call fail, once. The failing call is traced as well, so the trace
    // holds the draws of 50 and 51 and none for 52.
    D3d9InjectFault(D3D9_CALL_DRAW, 2, 1, 0x88760827);
    D3d9TraceStart();
    EXPECT_EQ(RunBatch(batch.Done()), DDI_ERR_DRIVER);
    D3d9TraceStop();
    EXPECT_EQ(DxTestTrace("DrawIndexedPrimitive(").size(), 2u) << "the walk stops after it";
    EXPECT_TRUE(context->resetNeeded);
    EXPECT_EQ(batch.Done().Run(), DDI_OK) << "inside a buffer 3 counts as done";
}

// The model's texture and bump matrices are asked for by the stages' transform ids (0x100 marks
// a bump stage's), never by their coordinate codes: a generated coordinate's code names no
// matrix, a coordinate set need not be the transform slot, and a projected stage is no bump
// stage.
TEST_F(DxDrawBatchTest, ModelMatricesAreAskedForByTheStagesTransformIds) {
    Open();
    AddTriangle(70, DX_TEST_POS | DX_TEST_NORMAL | DX_TEST_TEX0);
    // A coordinate code of -1 stands for generated coordinates, 0 and up for a vertex coordinate
    // set. The transform is set apart from it, so the two can differ within a stage.
    auto stage = [](int32_t layer, int32_t coords, int32_t transform, uint32_t texFlags) {
        DdiStageDef s = DxTestStage(0, layer);
        s.texArray = coords;
        s.texTransform = transform;
        s.texFlags = texFlags;
        return s;
    };
    constexpr uint32_t BUMP = 0x800000, PROJECTED = 0x1000 | 0x1000000; // projected 3-D
    // The ids are the expected request, in stage order. In the second case the bump stage asks for
    // 0x100 | 0 = 0x100 and the projected stage for plain 2, though both have texture flags set.
    const struct {
        const char* what;
        DdiStageDef first, second;
        std::vector<uint32_t> ids;
        bool bump;
    } cases[] = {
        {"generated coordinates, then set 1 through transform 0",
         stage(0, -1, 2, 0),
         stage(1, 1, 0, 0),
         {2, 0},
         false},
        {"a bump stage on set 1 through transform 0, then projected generated coordinates",
         stage(0, 1, 0, BUMP),
         stage(1, -1, 2, PROJECTED),
         {0x100, 2},
         true},
    };
    uint32_t shaderId = 80;
    for (const auto& c : cases) {
        // Each case has its own shader id, 80 and then 81. The passes must be stored before the
        // Group call below, which uses the id and then advances it.
        Core().passes[shaderId] = {{c.first, c.second, DxTestPassRecord(0)}};
        // The fake core's record of requests grows from batch to batch, so it is emptied for each
        // case.
        Core().textureMatrixAsks.clear();
        Core().bumpMatrixAsks.clear();
        DxTestBatch batch;
        batch.Group(shaderId++, 0);
        batch.Material(0);
        batch.Item(70);
        D3d9TraceStart();
        ASSERT_EQ(RunBatch(batch.Done()), DDI_OK) << c.what;
        D3d9TraceStop();
        ASSERT_EQ(DxTestTrace("DrawIndexedPrimitive(").size(), 1u) << c.what;
        // The outer list has one entry: the ids of both stages go out in a single request.
        EXPECT_EQ(Core().textureMatrixAsks, (std::vector<std::vector<uint32_t>>{c.ids})) << c.what;
        if (!c.bump) {
            EXPECT_TRUE(Core().bumpMatrixAsks.empty()) << c.what;
            // State 7 is the first of the four bump matrix states; a shader with no bump stage
            // must leave it alone.
            EXPECT_TRUE(DxTestTrace("SetTextureStageState(0, 7,").empty()) << c.what;
            continue;
        }
        EXPECT_EQ(Core().bumpMatrixAsks, (std::vector<std::vector<uint32_t>>{c.ids})) << c.what;
        const std::array<float, 4> m = DxFakeCore::BumpMatrixOf(0);
        // The four matrix states have consecutive numbers, so + e walks through them. Values are
        // compared as the float's bits in hexadecimal, the form in which the trace shows them.
        for (uint32_t e = 0; e < 4; ++e) {
            char line[64];
            snprintf(line, sizeof line, "SetTextureStageState(0, %u, 0x%x)",
                     D3D9_TSS_BUMPENVMAT00 + e, DxTestBits(m[e]));
            EXPECT_EQ(DxTestTrace(line).size(), 1u) << c.what << ": " << line;
            // The text ends at the comma after the state number, so it matches a call with any
            // value.
            snprintf(line, sizeof line, "SetTextureStageState(1, %u,", D3D9_TSS_BUMPENVMAT00 + e);
            EXPECT_TRUE(DxTestTrace(line).empty()) << c.what << ": the second stage is no bump";
        }
    }
}

TEST_F(DxDrawBatchTest, LostDeviceDrawsNothing) {
    DxContext* context = OpenWithShader(7, 1);
    AddTriangle(60, DX_TEST_POS | DX_TEST_DIFFUSE);
    DxTestBatch batch;
    batch.Group(7, 0);
    batch.Material(0);
    batch.Item(60);
    // This run, with the device still present, leaves the scene open, which the first check after
    // the loss depends on.
    ASSERT_EQ(RunBatch(batch.Done()), DDI_OK);
    D3d9LoseDevice(context->device);
    context->devLost = 1;
    D3d9TraceStart();
    EXPECT_EQ(RunBatch(batch.Done()), DDI_OK) << "an open scene skips the batch";
    // Closing the scene by hand makes the next batch try to begin one, which is where the loss is
    // reported; while a scene was open the same batch answered DDI_OK without drawing.
    context->sceneOpen = 0;
    EXPECT_EQ(RunBatch(batch.Done()), DDI_ERR_LOST) << "a new scene cannot begin";
    D3d9TraceStop();
    EXPECT_TRUE(DxTestTrace("Draw").empty());
}

} // namespace
