/*
 * Drives the character selector through its messages and checks what comes back: selections by
 * name, notices to the parent, strip vertices, materials and recorded device commands. The base
 * fixture puts a 1024x768 selector under a test parent, and tests add cards before they ask for a
 * selection. The rendering fixture replaces that selector with one created on a recorded device,
 * then reads the command log and the materials of new meshes after a step. Order counts there:
 * recorder, device, selector, cards, and the reverse when closing.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uichselector_test {

namespace {

using namespace uictltest;

// A raw character record that is zero except for the name, stored as 16-bit units from
// UI_CHAR_RECORD_NAME on. The zeros behind the name terminate it, and a record left like this
// counts as having no summary. The loop ends at the name's own terminator, so the name must fit
// the field.
struct Record {
    uint8_t bytes[UI_CHAR_RECORD_BYTES] = {};
    explicit Record(const char16_t* name) {
        for (int i = 0; name[i]; ++i)
            StoreU16(bytes + UI_CHAR_RECORD_NAME + 2 * i, uint16_t(name[i]));
    }
};

class UiCharSelectorTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // as the program does: the cards' glow makes a texture
        m_selector = FrameCreate(MakeParent(), 0, 21, UiCharSelectorProc, 0, nullptr);
        FrameSetRect(m_selector, {0, 0}, {1024, 768});
        Step();
    }
    // A null record makes an empty slot, which still takes an index: after Alda, null and Brin the
    // cards are 0, 1 and 2.
    void Add(const Record* record) {
        UiCharSelectorAdd add = {record ? record->bytes : nullptr, nullptr};
        FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_ADD, &add, nullptr);
    }
    int32_t Selected() {
        // Starts at -2, which is neither an index nor the -1 of no selection, so an unanswered
        // message shows up as a wrong result.
        int32_t index = -2;
        FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_GET_SELECTED, nullptr, &index);
        return index;
    }
    void SelectName(const char16_t* name) {
        FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_SELECT, name, nullptr);
    }
    uint32_t m_selector = 0;
};

TEST_F(UiCharSelectorTest, CardsFollowTheScreensNamesRenamesAndRemovals) {
    Record alda(u"Alda"), brin(u"Brin");
    Add(&alda);
    Add(nullptr);
    Add(&brin);
    SelectName(u"Brin");
    EXPECT_EQ(Selected(), 2);
    SelectName(u"Nobody");
    EXPECT_EQ(Selected(), -1) << "a name no card carries selects nothing";
    SelectName(nullptr);
    EXPECT_EQ(Selected(), -1);

    // The rename message takes one block of two names, each UI_CHAR_NAME_CHARS units long, the old
    // one first. The initializer zeroes the rest of the array, so both halves are terminated.
    char16_t names[2 * UI_CHAR_NAME_CHARS] = u"Alda";
    const std::u16string renamed = u"Aldis";
    std::copy(renamed.begin(), renamed.end(), names + UI_CHAR_NAME_CHARS);
    FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_RENAME, names, nullptr);
    SelectName(u"Aldis");
    EXPECT_EQ(Selected(), 0);
    SelectName(u"Alda");
    EXPECT_EQ(Selected(), -1);

    FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_REMOVE, u"Brin", nullptr);
    SelectName(u"Brin");
    EXPECT_EQ(Selected(), -1) << "the deleted character's card is an empty slot";

    FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_CLEAR, nullptr, nullptr);
    SelectName(u"Aldis");
    EXPECT_EQ(Selected(), -1);
}

TEST_F(UiCharSelectorTest, TheCarouselsChoiceComesUpAsTheCharactersName) {
    Record alda(u"Alda");
    Add(nullptr);
    Add(&alda);
    std::vector<std::u16string> chosen;
    std::vector<uint32_t> activated;
    // Listens on the parent, where the selector's notices arrive. The message id is tested before
    // n is read, since other messages may have another type behind arg.
    T().hooks[FrameGetParent(m_selector)] = [&](const FrameMsgHdr* hdr, const void* arg,
                                                void*) -> uint32_t {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == UI_CHARSELECTOR_NOTIFY_SELECT) {
            const UiCharSelectorNotice* notice =
                reinterpret_cast<const UiCharSelectorNotice*>(n->param1);
            chosen.push_back(notice->name ? notice->name : u"(empty)");
            activated.push_back(notice->activate);
        }
        return ~0u;
    };
    const uint32_t carousel = FrameGetChild(m_selector, 0);
    // Card 1 is Alda because the empty slot went in first. This choice also activates; the next
    // takes the empty card 0 without activating. No Step follows, so the notices must reach the
    // parent while FrameNotify runs.
    UiCardSelectNotice pick = {1, 1};
    FrameNotify(carousel, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&pick), 0);
    UiCardSelectNotice empty = {0, 0};
    FrameNotify(carousel, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&empty), 0);
    EXPECT_EQ(chosen, (std::vector<std::u16string>{u"Alda", u"(empty)"}));
    EXPECT_EQ(activated, (std::vector<uint32_t>{1, 0}));
}

// A record with just a name gives no mission to take a region from, so the region falls back to 7.
// The out-of-range region 1000 gets the same picture file as region 7, while 0 and 21 have files
// of their own.
TEST(UiCharCard, RegionsComeFromTheMissionOrDefaultToSeven) {
    Record none(u"Alda");
    EXPECT_EQ(UiCharCardRegion(none.bytes), 7u) << "no summary";
    EXPECT_EQ(UiCharCardRegionFile(7), 164404u);
    EXPECT_EQ(UiCharCardRegionFile(0), 164400u);
    EXPECT_EQ(UiCharCardRegionFile(21), 293931u);
    EXPECT_EQ(UiCharCardRegionFile(1000), 164404u);
}

TEST_F(UiCharSelectorTest, APanelForANameWithoutARecordShowsItAsNotValid) {
    uint32_t info = FrameCreate(FrameGetParent(m_selector), 0, 14, UiCharInfoProc,
                                reinterpret_cast<uintptr_t>(u"Ghost"), nullptr);
    Step();
    // The start values differ from the expected answers, so a message the panel ignores fails the
    // test instead of passing by chance.
    uint32_t valid = 9, chapter = 9, primary = 0;
    FrameSendMsg(info, UI_CHARINFO_MSG_VALID, nullptr, &valid);
    FrameSendMsg(info, UI_CHARINFO_MSG_CHAPTER, nullptr, &chapter);
    FrameSendMsg(info, UI_CHARINFO_MSG_PRIMARY, nullptr, &primary);
    EXPECT_EQ(valid, 0u);
    EXPECT_EQ(chapter, 0xFFFFFFFFu);
    EXPECT_EQ(primary, 11u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(info, 5))) << "text 460 instead of the facts";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(info, 1)));
}

TEST(UiCharSelectorStrip, CapsShrinkOnNarrowFramesAndTheRightCapMirrorsTheLeft) {
    struct Case {
        FramePoint size;
        float x[4];
        float u[4];
    };
    // At 1024 the caps are 502 wide and cover 0-502 and 522-1024, leaving a middle of 20. At 800
    // two such caps do not fit, so each takes half the width, both inner columns meet at 400 and
    // the middle has no width. From there u falls back to 0 at the right border, which is the
    // mirroring.
    const Case cases[] = {
        {{1024, 768}, {0, 502, 522, 1024}, {1.0f / 1024, 0.98046875f, 0.98046875f, 0}},
        {{800, 600}, {0, 400, 400, 800}, {1.0f / 1024, 400.0f / 502, 400.0f / 502, 0}},
    };
    for (const Case& c : cases) {
        UiCtlBandVertex v[UI_CTL_BAND_VERTICES];
        UiCharSelectorStripVertices(c.size, v);
        for (uint32_t column = 0; column < 4; ++column) {
            for (uint32_t row = 0; row < 2; ++row) {
                // Vertices come column by column with the upper one first, so column 2, row 1 is
                // v[5]. At a height of 768 the band spans y from 768 down to 512.
                const UiCtlBandVertex& vertex = v[2 * column + row];
                EXPECT_FLOAT_EQ(vertex.x, c.x[column]) << c.size.x << " column " << column;
                EXPECT_FLOAT_EQ(vertex.u, c.u[column]) << c.size.x << " column " << column;
                EXPECT_FLOAT_EQ(vertex.y, row ? c.size.y - 256 : c.size.y);
                EXPECT_FLOAT_EQ(vertex.v, row ? 0.998046875f : 1.0f / 512);
            }
        }
    }
}

TEST_F(UiCharSelectorTest, PaintsItsBandOnContentLayerOne) {
    const auto& layers = FrameLookup(m_selector)->content.layers;
    ASSERT_GT(layers.size(), 1u);
    EXPECT_EQ(layers[1].size(), 1u) << "one model of three quads";
}

// The graphics materials the frames' meshes were made with (the controls' own art is named
// by the test's draw table; card materials come from the graphics core).
std::vector<CHandleObject*> s_meshMaterials;
// Notes the material and passes the call on to the usual test operation, so drawing is unchanged.
// Materials in the names table are the controls' art and are left out. The rest are kept as
// looked-up objects, so that equal entries mean the same material object.
HFrameModel RecordMesh(uint32_t count, const FrameVertex* vertices, uint32_t indexCount,
                       const uint16_t* indices, HandleRec* material) {
    if (!frtest::T().names.count(reinterpret_cast<uintptr_t>(material)))
        s_meshMaterials.push_back(HandleLookup(material, GR_KEY_MATERIAL));
    return ArtOps().mesh(count, vertices, indexCount, indices, material);
}

// A selector with two characters around an empty slot on a recorded device, with or without
// the render-target capability.
class UiCharSelectorRender : public UiCharSelectorTest {
protected:
    const FrameDrawOps* Ops() override {
        static FrameDrawOps s_ops = [] {
            FrameDrawOps ops = ArtOps();
            ops.mesh = RecordMesh;
            return ops;
        }();
        return &s_ops;
    }
    // The card materials of the carousel after one more frame.
    std::vector<CHandleObject*> FrameMaterials() {
        s_meshMaterials.clear();
        Step();
        return s_meshMaterials;
    }
    // Replaces the fixture's selector with one made on a recorded device and adds Alda, an empty
    // slot and Brin. With failTargets the render-target command fails while the selector is being
    // created. A failed ASSERT in here leaves Open alone, not the calling test.
    void Open(bool targets, bool failTargets = false) {
        ImgStartup();
        RecProfile profile;
        profile.caps = targets ? profile.caps | GR_CAPS_RENDER_TARGETS
                               : profile.caps & ~GR_CAPS_RENDER_TARGETS;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 1);
        GrDeviceUpdate(m_device);
        if (failTargets)
            RecSetAnswer(DDI_CMD_RENDER_TARGET, DDI_ERR_FAILED);
        if (m_selector)
            FrameDestroy(m_selector);
        m_selector = FrameCreate(MakeParent(), 0, 21, UiCharSelectorProc, 0, nullptr);
        FrameSetRect(m_selector, {0, 0}, {1024, 768});
        // The failing answers end here. A later target switch would succeed and be recorded, so a
        // count of zero shows that the selector does not try again.
        RecClearAnswers();
        const Record alda(u"Alda"), brin(u"Brin");
        // The cast gives the null entry the same pointer type as its neighbours; without it the
        // braced list has no single element type and the loop does not compile.
        for (const Record* record : {&alda, static_cast<const Record*>(nullptr), &brin}) {
            UiCharSelectorAdd add = {record ? record->bytes : nullptr, nullptr};
            FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_ADD, &add, nullptr);
        }
        RecClear();
    }
    void TearDown() override {
        // The selector closes before its device, and the device before the recorder under it.
        // Tests that closed them themselves set both members to null, which prevents a second
        // close here.
        if (m_selector)
            FrameDestroy(m_selector);
        m_selector = 0;
        if (m_device)
            HandleClose(m_device);
        RecStop();
        IGrTransformReset();
        UiCharSelectorTest::TearDown();
    }
    // Per card drawn since the last clear: the target it went into, with a depth clear and
    // the back buffer restored after; "bad" when a draw did not follow that order.
    std::vector<std::string> Draws() {
        std::vector<std::string> targets;
        const std::vector<RecRecord>& records = RecRecords();
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string& text = records[i].text;
            // A switch to texture -1 is the return to the back buffer and begins no card; each
            // other target switch begins one.
            if (records[i].type != DDI_CMD_RENDER_TARGET ||
                text.find("texture=-1") != std::string::npos)
                continue;
            const std::string target = Between(text, "texture=", ' ');
            bool cleared = false, restored = false, drawn = false;
            // Looks ahead to the next target switch, and a draw counts only after the depth clear.
            // Target 3, clear, DRAW_GEOSET, then texture -1 yields "3"; a draw that comes only
            // before the clear, or a log that ends without another switch, yields "bad".
            for (size_t j = i + 1; j < records.size() && !restored; ++j) {
                cleared |= records[j].type == DDI_CMD_CLEAR &&
                           records[j].text.find("flags=00000002") != std::string::npos;
                drawn |= cleared && records[j].text.find("DRAW_GEOSET") != std::string::npos;
                restored = records[j].type == DDI_CMD_RENDER_TARGET;
            }
            const bool backAfter = restored && drawn;
            targets.push_back(backAfter ? target : "bad");
        }
        return targets;
    }
    HGrDevice m_device = nullptr;
};

TEST_F(UiCharSelectorRender, EachFrameDrawsEveryCharacterIntoItsOwnTargetOfTheRing) {
    Open(true);
    std::vector<std::string> draws;
    for (int frame = 0; frame < 5; ++frame) {
        Step();
        const std::vector<std::string> frameDraws = Draws();
        // Stops the test on any other count, because the checks after the loop index up to
        // draws[9]: five frames of two draws give exactly ten.
        ASSERT_EQ(frameDraws.size(), 2u) << "frame " << frame << ": one draw per character card";
        draws.insert(draws.end(), frameDraws.begin(), frameDraws.end());
        RecClear();
    }
    EXPECT_EQ(std::count(draws.begin(), draws.end(), "bad"), 0)
        << "each draw clears the depth, draws the region picture and restores the back buffer";
    const std::set<std::string> ring(draws.begin(), draws.begin() + 8);
    EXPECT_EQ(ring.size(), 8u) << "eight draws use the eight targets in turn";
    EXPECT_EQ(draws[8], draws[0]) << "the ninth draw wraps to the first target";
    EXPECT_EQ(draws[9], draws[1]);

    FrameShow(m_selector, 0);
    Step();
    EXPECT_TRUE(Draws().empty()) << "a hidden selector draws nothing";
}

TEST_F(UiCharSelectorRender, WithoutRenderTargetsTheCardsKeepTheirPictures) {
    for (bool fail : {false, true}) {
        // The first pass takes the capability away. The second keeps it but fails the switch to a
        // target during creation.
        Open(fail, fail); // without the capability, or with targets that cannot be made current
        Step();
        Step();
        EXPECT_EQ(RecCount(DDI_CMD_RENDER_TARGET), 0u) << (fail ? "failing targets" : "no caps");
        SelectName(u"Brin");
        EXPECT_EQ(Selected(), 2) << "the cards still follow the screen";
        FrameDestroy(m_selector);
        m_selector = 0;
        HandleClose(m_device);
        m_device = nullptr;
        RecStop();
    }
}

// The region picture's quad is bound to its own camera: however the screen's projection stands
// when the card is made, the unit square fills the target (clip space -1 to 1).
TEST_F(UiCharSelectorRender, TheRegionPictureFillsTheTargetWhateverCameraIsCurrent) {
    Open(true);
    HGrTexture texture = GrTextureCreateRenderTarget({4, 4}, 1);
    ASSERT_TRUE(texture);
    const uint32_t op = 0, layer = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 0x180, 0);
    ASSERT_TRUE(material);
    const float screen[4] = {0, 0, 1024, 768};
    // Makes an unsuitable camera current while the quad is built: a 1024x768 projection and a view
    // moved by 5 and 7. If the quad picked it up, x = 1 would land near 2 / 1024 - 1 = -0.998
    // instead of at 1.
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
        GrTransformPush(t);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, screen, 1);
    GrTransformTranslate(GR_TRANSFORM_VIEW, std::array<float, 3>{5, 7, 0}.data());
    HGrModel quad = UiCharTargetQuad(material, 0.99f);
    for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
        GrTransformPop(t, 1);
    ASSERT_TRUE(quad);
    const IGrFrustum* frustum = IGrModelFromHandle(quad)->m_frustum;
    ASSERT_TRUE(frustum);
    const float corner[2] = {1, 1};
    for (int row = 0; row < 2; ++row) {
        // Applies the first two matrix rows to the corner (1, 1) by hand, starting from column 3,
        // which holds the translation.
        float clip = frustum->m_projection.m[row][3];
        float seen = frustum->m_view.m[row][3];
        for (int c = 0; c < 2; ++c) {
            clip += frustum->m_projection.m[row][c] * corner[c];
            seen += frustum->m_view.m[row][c] * corner[c];
        }
        EXPECT_FLOAT_EQ(seen, corner[row]) << "the quad's view is not the identity, row " << row;
        EXPECT_FLOAT_EQ(clip, 1.0f) << "the quad's corner misses the target's corner, row " << row;
    }
    HandleClose(quad);
    HandleClose(material);
    HandleClose(texture);
}

// Message 78 hands the carousel the material of the target a character was just drawn into:
// with the ring of eight targets and two characters drawn a frame, the card shows a new target
// each frame and the same one again four frames later. Without targets it keeps its picture.
TEST_F(UiCharSelectorRender, CardsShowTheTargetTheirCharacterWasJustDrawnInto) {
    for (bool targets : {true, false}) {
        Open(targets);
        Step();
        if (targets)
            Step(); // the first target is drawn
        std::vector<CHandleObject*> shown;
        for (int frame = 0; frame < 8; ++frame) {
            const std::vector<CHandleObject*> materials = FrameMaterials();
            shown.insert(shown.end(), materials.begin(), materials.end());
        }
        if (targets) {
            // Two draws a frame go round the ring of eight in 8 / 2 = 4 frames, so the first four
            // materials must differ and frame 4 must repeat frame 0. The exact count also keeps
            // the indexing below in range.
            ASSERT_EQ(shown.size(), 8u) << "the card facing the camera, repainted every frame";
            EXPECT_EQ(std::set<CHandleObject*>(shown.begin(), shown.begin() + 4).size(), 4u);
            for (int frame = 4; frame < 8; ++frame)
                EXPECT_EQ(shown[frame], shown[frame - 4]) << "the ring came round, frame " << frame;
        } else {
            EXPECT_EQ(shown.size(), 1u) << "painted once with its region picture, then kept";
        }
        FrameDestroy(m_selector);
        m_selector = 0;
        HandleClose(m_device);
        m_device = nullptr;
        RecStop();
    }
}

} // namespace

} // namespace uichselector_test
