/*
 * Drives the tabard control through frames and the registry through direct calls, with a scripted
 * ops table in place of the painter so that builds, texture turns and keys can be counted. The
 * fixture clears the script, installs the table and then makes a parent frame. Most tests create
 * controls under it, step the frames so that they paint, and check the script, the entry count or
 * the drawn rectangle. Entry counts are compared with one taken at the start, because the registry
 * outlives a single test.
 */
#include "hv/ui/uitabard.h"

#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uitabard_test {

namespace {

using namespace uictltest;

// What the fake ops record, and the own cape they answer. builds counts entries painted while
// transforms counts models drawn, so sharing shows as the first staying behind the second.
struct Scripted {
    unsigned builds = 0;
    unsigned transforms = 0;
    const uint32_t* ownCape = nullptr;
    std::vector<UiTabardKey> built;
};

Scripted& S() {
    static Scripted s_scripted;
    return s_scripted;
}

// The ops are plain function pointers, so the lambdas capture nothing and reach their state
// through S(). The builder hands a new material to the entry, which closes it on the last release.
const UiTabardOps& FakeOps() {
    static const UiTabardOps s_ops = {
        [](const UiTabardKey& key) -> HandleRec* {
            ++S().builds;
            S().built.push_back(key);
            return GrMaterialCreateColor(0xFFFFFFFF, 0, 0);
        },
        [](HandleRec*) { ++S().transforms; },
        [] { return S().ownCape; },
    };
    return s_ops;
}

constexpr uint32_t CAPE[UI_TABARD_CAPE_WORDS] = {1, 2, 3, 4, 5, 6, 7};

class UiTabard : public UiControlTest {
protected:
    // The script is cleared before the table goes in, so no call from this test is lost or mixed
    // with an earlier one.
    void SetUp() override {
        ImgStartup(); // the colour texture's blits
        UiControlTest::SetUp();
        S() = Scripted();
        UiTabardSetOps(&FakeOps());
        m_parent = MakeParent();
    }
    // The parent and its controls go while the fake table is still installed; the default one
    // comes back after the step.
    void TearDown() override {
        FrameDestroy(m_parent);
        Step();
        UiTabardSetOps(nullptr);
        UiControlTest::TearDown();
    }
    // The show record lives on this stack frame, which is enough because the control copies the
    // cape into its key during creation. m_next gives siblings different child ids.
    uint32_t Make(float w, float h, uint32_t styles = 0, const uint32_t* cape = CAPE,
                  uint32_t team = 0) {
        const UiTabardShow show = {team, cape};
        const uint32_t id = FrameCreate(m_parent, styles, m_next++, UiTabardProc,
                                        reinterpret_cast<uintptr_t>(&show), nullptr);
        FrameSetRect(id, {10, 10}, {w, h});
        return id;
    }
    // Layer 5 is the control's cape layer. Any piece count other than one gives "none", so a test
    // against "none" also proves that the cape was drawn once.
    static std::string CapeRect(uint32_t control) {
        const std::vector<Piece> pieces = LayerPieces(control, 5);
        return pieces.size() == 1 ? Rect(pieces[0].rect) : "none";
    }

    uint32_t m_parent = 0;
    uint32_t m_next = 1;
};

// The two sizes differ on purpose: the frame's size is not in the key, so one build serves both
// controls.
TEST_F(UiTabard, ControlsShowingOneCapeShareOneEntry) {
    const unsigned before = UiTabardGetEntryCount();
    const uint32_t a = Make(64, 128);
    const uint32_t b = Make(32, 64);
    Step();
    EXPECT_EQ(UiTabardGetEntryCount(), before + 1);
    EXPECT_EQ(S().builds, 1u) << "the cape is painted once";
    EXPECT_EQ(S().transforms, 2u) << "each drawn model turns its texture";
    FrameDestroy(a);
    Step();
    EXPECT_EQ(UiTabardGetEntryCount(), before + 1) << "b still holds it";
    // Forces b to paint again after a has gone, which would build anew if a's release had taken
    // the material along.
    FrameInvalidate(b);
    Step();
    EXPECT_EQ(S().builds, 1u) << "the material stayed with the entry";
    EXPECT_NE(CapeRect(b), "none");
    FrameDestroy(b);
    Step();
    EXPECT_EQ(UiTabardGetEntryCount(), before);
}

// Four controls that differ in look or cape give four builds. The recorded keys are read in
// creation order, and the count is asserted first because the checks index into them.
TEST_F(UiTabard, TheLookIsPartOfTheKey) {
    Make(64, 128);
    Make(64, 128, UI_TABARD_STYLE_FULL_SIZE);
    Make(64, 128, UI_TABARD_STYLE_OVERLAY);
    Make(64, 128, 0, nullptr, 3);
    Step();
    ASSERT_EQ(S().built.size(), 4u);
    EXPECT_EQ(S().built[0].flags, 0u);
    EXPECT_EQ(S().built[1].flags, UI_TABARD_KEY_FULL_SIZE);
    EXPECT_EQ(S().built[2].flags, UI_TABARD_KEY_OVERLAY);
    EXPECT_EQ(S().built[3].flags, UI_TABARD_KEY_NO_CAPE);
    EXPECT_EQ(S().built[3].teamColorId, 3u);
    // Without a description the cape words must be zero, or equal looks would get different keys.
    EXPECT_EQ(S().built[3].cape[0], 0u);
}

TEST_F(UiTabard, TheCapeKeepsItsAspectCentred) {
    const uint32_t narrow = Make(40, 200);
    const uint32_t wide = Make(200, 100);
    Step();
    EXPECT_EQ(CapeRect(narrow), "0,60,40,140") << "full width below aspect 0.5";
    EXPECT_EQ(CapeRect(wide), "75,0,125,100") << "full height above it";
    // Offers and the sizes expected for them. In the last one 64 wide would need 128 of height, so
    // the 50 available rule and the width becomes 25.
    struct Case {
        FramePoint avail;
        FramePoint size;
    };
    for (const Case& c :
         {Case{{100, 300}, {64, 128}}, Case{{40, 300}, {40, 80}}, Case{{100, 50}, {25, 50}}}) {
        const FramePoint size = FrameMeasure(narrow, c.avail);
        EXPECT_EQ(size.x, c.size.x) << c.avail.x << "x" << c.avail.y;
        EXPECT_EQ(size.y, c.size.y) << c.avail.x << "x" << c.avail.y;
    }
}

// With no own cape the control holds no entry, so nothing is built. The broadcast makes it ask
// again, and word 6 shows that the cape was copied to its end.
TEST_F(UiTabard, OwnGuildFollowsTheGuildAndStaysBlankWithoutACape) {
    const uint32_t own = Make(64, 128, UI_TABARD_STYLE_OWN_GUILD);
    Step();
    EXPECT_EQ(CapeRect(own), "none");
    EXPECT_EQ(S().builds, 0u);
    S().ownCape = CAPE;
    FrameBroadcastMsg(UI_MSG_GUILD_307, nullptr, nullptr);
    Step();
    EXPECT_NE(CapeRect(own), "none");
    ASSERT_EQ(S().built.size(), 1u);
    EXPECT_EQ(S().built[0].cape[6], 7u);
    EXPECT_EQ(S().built[0].teamColorId, 0u) << "the own guild's cape in its own colours";
}

// There is no step before the check: entries are taken and released inside the message, not at
// paint. A count of one more, not two, proves that the first cape was released.
TEST_F(UiTabard, ShowingAnotherCapeLetsTheFirstGo) {
    const unsigned before = UiTabardGetEntryCount();
    const uint32_t control = Make(64, 128);
    const uint32_t other[UI_TABARD_CAPE_WORDS] = {9, 9, 9, 9, 9, 9, 9};
    const UiTabardShow show = {0, other};
    FrameSendMsg(control, UI_TABARD_MSG_SHOW, &show, nullptr);
    EXPECT_EQ(UiTabardGetEntryCount(), before + 1);
}

TEST_F(UiTabard, KeyHashIsTheByteHashOfTheKeyFields) {
    const UiTabardKey key = {5, UI_TABARD_KEY_OVERLAY, {0x11223344, 2, 3, 4, 5, 6, 0xA0B0C0D0}};
    // The bytes are written out by hand, low byte first, so the test does not lean on the packing
    // it checks: 0x11223344 becomes 44 33 22 11.
    const uint8_t bytes[UI_TABARD_KEY_BYTES] = {5, 0, 0, 0, 4, 0, 0, 0, 0x44, 0x33, 0x22, 0x11,
                                                2, 0, 0, 0, 3, 0, 0, 0, 4,    0,    0,    0,
                                                5, 0, 0, 0, 6, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(UiTabardKeyHash(key), HashKeyBytes(bytes, sizeof(bytes), 0x325D1EAE));
    const uint32_t id = UiTabardAcquire(key);
    EXPECT_NE(id, 0u) << "id 0 is never used";
    EXPECT_EQ(UiTabardAcquire(key), id);
    EXPECT_EQ(UiTabardGetRefCount(id), 2u);
    // Two acquires need two releases; the second one frees the id, which the next new key then
    // receives.
    UiTabardRelease(id);
    UiTabardRelease(id);
    const UiTabardKey other = {6, 0, {}};
    EXPECT_EQ(UiTabardAcquire(other), id) << "a freed id is used again";
    UiTabardRelease(id);
}

TEST_F(UiTabard, NeitherCapeNorTeamColourDrawsNothing) {
    // The composite module paints from a description or a team colour: a key with neither
    // is never handed to it.
    UiTabardSetOps(nullptr);
    // With the default table back, the build answers null before a texture is made. The entry
    // exists all the same and must be released.
    const uint32_t id = UiTabardAcquire({0, UI_TABARD_KEY_NO_CAPE, {}});
    EXPECT_EQ(UiTabardGetMaterial(id), nullptr);
    UiTabardRelease(id);
}

} // namespace

} // namespace uitabard_test
