// The character figure over real player composites built from generated composite data, on
// the recording back end: the composite's model is what the figure shows and measures, and
// its components follow the figure's component calls.
#include <gtest/gtest.h>

#include "engine/model/mdlapi.h"
#include "hv/composite/cpstest.h"
#include "hv/const/constdye.h"
#include "hv/ui/char/uichapi.h"
#include "mdlgen.h"

namespace uichmodel_test {

namespace {

using cpstest::Appearance;

constexpr uint32_t ATTACH_KEY = 0x2A;
constexpr uint32_t SIGNATURE = 0x51;
constexpr unsigned TYPE_COMPONENT_3 = 15;
constexpr unsigned MODEL_STREAM_EXPANDED = 2;      // where models are read from
constexpr uint32_t SKELETON_FILE_COMPOSITED = 0x1; // the file marks it made for combination

class UiChModelComposite : public cpstest::CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
        m_item = cpstest::AddItemRecord(&spec, TYPE_COMPONENT_3, 1, 0x61000);
        Load(spec);
        // Every part a box made for combination with the skeleton below.
        MdlgenModel piece;
        piece.modelSignature = SIGNATURE;
        piece.visibilitySignature = SIGNATURE + 1;
        piece.fileFlags = 0x2;
        piece.groupedBoxes = true;
        const std::vector<uint8_t> pieceFile = MdlgenContainer(2, MdlgenStream2(piece));
        for (const CompositeRecord& record : spec.records) {
            for (uint32_t file : {record.file[COMPOSITE_FILE_GEOMETRY],
                                  record.file[COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_GEOMETRY]})
                if (file)
                    PutFile(file, pieceFile, MODEL_STREAM_EXPANDED);
        }
        // The figure's skeleton (the second list) of (race 0, profession 1) as a real model
        // with one attach point and the idle list's sequence.
        unsigned count = 0;
        const uint16_t* ids = CompositeDataGetIds(COMPOSITE_TYPE_SKELETON_ALT, 0, 1, &count);
        ASSERT_EQ(count, 1u);
        MdlgenModel skeleton;
        skeleton.skeletonFlags |= SKELETON_FILE_COMPOSITED;
        skeleton.boxes.clear();
        skeleton.modelSignature = SIGNATURE;
        skeleton.visibilitySignature = SIGNATURE + 1;
        skeleton.sequences[0].id = 0x8985FC38;
        skeleton.sequences[0].end = 100000;
        skeleton.actionPoints.push_back({ATTACH_KEY, {1, 2, 3}, 0});
        PutFile(cpstest::ASSET_GEOMETRY + ids[0], MdlgenContainer(2, MdlgenStream2(skeleton)),
                MODEL_STREAM_EXPANDED);
        m_figure = new UiChModel;
        m_figure->AddRef();
    }
    void TearDown() override {
        m_figure->Release();
        CompositeTest::TearDown();
    }
    std::vector<uint32_t> FigureGeometry() {
        CompositeUpdatePending();
        return Geometry(m_figure->m_composite);
    }
    uint32_t m_item = 0;
    UiChModel* m_figure = nullptr;
};

TEST_F(UiChModelComposite, TheFigureShowsTheCompositesModel) {
    ASSERT_EQ(UiChModelSetAppearance(m_figure, Appearance(1, 0, 0)), 1);
    ASSERT_TRUE(m_figure->m_composite);
    ASSERT_TRUE(m_figure->m_model);
    CompositeUpdatePending();
    EXPECT_TRUE(ModelIsLoaded(m_figure->m_model)) << "the skeleton came from the archive";

    std::vector<HandleRec*> drawn;
    UiChModelUpdate(m_figure, 0.25f, &drawn);
    EXPECT_FALSE(drawn.empty());
    for (HandleRec* handle : drawn)
        HandleClose(handle);
    std::vector<HandleRec*> models;
    UiChModelGetModels(m_figure, &models);
    EXPECT_EQ(models.size(), drawn.size());
    for (HandleRec* handle : models)
        HandleClose(handle);

    std::vector<float> positions, directions;
    UiChModelGetAttachPoints(m_figure, ATTACH_KEY, &positions, &directions);
    EXPECT_EQ(positions.size(), 3u) << "the skeleton's one point";
    positions.clear();
    UiChModelGetAttachPoints(m_figure, ATTACH_KEY + 1, &positions, &directions);
    EXPECT_TRUE(positions.empty());
    EXPECT_FLOAT_EQ(UiChModelGetScale(m_figure), ModelGetScale(m_figure->m_model));

    float size[2] = {}, height = 0;
    UiChModelMeasure(m_figure, size, &height);
    EXPECT_GT(height, 0.0f) << "the drawn models have a height";
    EXPECT_LT(size[0], size[1]) << "shortest and tallest body heights";
}

TEST_F(UiChModelComposite, ComponentsAreAddedToAndClearedFromTheComposite) {
    // An empty figure takes no components and nothing asserts.
    UiChModelAddComponent(m_figure, m_item, 0, 0);
    UiChModelClearComponents(m_figure);
    UiChModelDressStarter(m_figure, 1, 0);

    ASSERT_EQ(UiChModelSetAppearance(m_figure, Appearance(1, 0, 0)), 1);
    const std::vector<uint32_t> base = FigureGeometry();
    ASSERT_EQ(base.size(), 6u);
    UiChModelAddComponent(m_figure, m_item, 0, 0);
    std::vector<uint32_t> expect = base;
    expect[2] = 0x61000;
    EXPECT_EQ(FigureGeometry(), expect) << "the item's part in place of the base part";
    UiChModelClearComponents(m_figure);
    EXPECT_EQ(FigureGeometry(), base);

    // The starter outfit clears what was worn and asks for the chapter's four outfit files;
    // this data holds none of them, so each is refused by the composite with its id.
    UiChModelAddComponent(m_figure, m_item, 0, 0);
    cpstest::LogCount log;
    UiChModelDressStarter(m_figure, 1, 0);
    EXPECT_EQ(FigureGeometry(), base);
    unsigned asked = 0;
    for (unsigned type = 0; type < ITEM_STARTER_TYPES; ++type) {
        const uint32_t file = ConstItemGetStarterFile(1, 1, type, nullptr);
        if (!file)
            continue;
        const std::string line = "Undefined component for composite item " + std::to_string(file);
        EXPECT_EQ(log.Count(line.c_str()), type < 4 ? 1u : 0u) << "starter type " << type;
        asked += type < 4;
    }
    EXPECT_GT(asked, 0u) << "the starter table dresses chapter 1";
}

TEST(UiChModelStarter, ColoursOfTheDyeTableStayOthersArePickedFromIt) {
    unsigned dyes = 0;
    while (dyes < 8 && ConstDyeGet(dyes))
        ++dyes;
    ASSERT_GT(dyes, 1u);
    for (unsigned i = 0; i < dyes; ++i)
        EXPECT_EQ(UiChModelStarterColor(ConstDyeGet(i), 5), ConstDyeGet(i)) << i;
    const uint32_t foreign = 0xFFFF;
    for (uint32_t random : {0u, 1u, dyes + 1})
        EXPECT_EQ(UiChModelStarterColor(foreign, random), ConstDyeGet(random % dyes)) << random;
}

} // namespace

} // namespace uichmodel_test
