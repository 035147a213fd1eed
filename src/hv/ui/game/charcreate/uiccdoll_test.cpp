/*
 * Drives the creation doll and its download strip frame by frame and checks what they send and
 * show. The doll tests replace the context services and the file lookup with scripted tables, and
 * a hook on a scene frame records the dress and appearance messages that arrive there. A test
 * changes equipment, state or flags through the context functions, runs frames with Step where
 * time must pass, and then reads the recordings. The scripts live in function statics shared by
 * the tests, so SetUp must reset them before a doll is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uicctest.h"

namespace uiccdoll_test {

namespace {

using namespace uictltest;
using uicctest::C;

constexpr uint32_t HELM = 501;
constexpr uint32_t SWORD = 502;
constexpr uint32_t COAT = 503; // its files arrive late
constexpr uint32_t GLOVES = 504;
constexpr uint32_t UNKNOWN = 599;

// The local set holds the files that count as present, and a test makes a file arrive by inserting
// its number. The requested list is a vector so that a repeated request shows up as a second
// entry.
struct FileScript {
    std::set<uint32_t> local;
    std::vector<uint32_t> requested;
};
FileScript& F() {
    static FileScript s_files;
    return s_files;
}

// Gives an item one file, numbered item + 1000, so COAT (503) needs file 1503. UNKNOWN fails the
// lookup and adds no file. A request is merely recorded; nothing arrives until the test inserts it
// in local.
const UiCharCreateDollFiles& ScriptedFiles() {
    static const UiCharCreateDollFiles s_files = {
        [](uint32_t item, std::vector<uint32_t>* files) {
            if (item == UNKNOWN)
                return false;
            files->push_back(item + 1000);
            return true;
        },
        [](uint32_t file) { F().requested.push_back(file); },
        [](uint32_t file) { return F().local.count(file) != 0; },
    };
    return s_files;
}

class CharCreateDoll : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        C() = uicctest::ContextScript();
        F() = FileScript();
        RandomSeed(7, 11);
        CharCreateCtxSetServicesForTest(&uicctest::ContextServices());
        UiCharCreateDollSetFilesForTest(&ScriptedFiles());
        m_scene = MakeAt(0, 0, 0, 1024, 768);
        // The hook reads message 75 as a pair of item and slot, in that order. The map keeps the
        // last item per slot, so an undress followed by a dress leaves the new item.
        T().hooks[m_scene] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == 75) {
                const uint32_t* pair = static_cast<const uint32_t*>(arg);
                m_worn[pair[1]] = pair[0];
            } else if (hdr->msgId == 74) {
                ++m_words;
            }
            return ~0u;
        };
        CharCreateCtxInit(&m_ctx, m_scene);
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiCharCreateDollSetFilesForTest(nullptr);
        CharCreateCtxSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t MakeDoll() {
        const uint32_t doll = FrameCreate(m_parent, 0, 4, UiCharCreateDollProc,
                                          reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
        FrameSetRect(doll, {0, 0}, {1024, 768});
        return doll;
    }
    // The icons of the download strip, by child code (equip slot + 1), shown or fading.
    static std::vector<uint32_t> Icons(uint32_t doll) {
        std::vector<uint32_t> icons;
        const uint32_t strip = FrameGetChild(doll, 0);
        for (uint32_t code = 1; code <= 9; ++code) {
            const uint32_t icon = FrameGetChild(strip, code);
            if (icon && !FrameIsDestroying(icon))
                icons.push_back(code - 1);
        }
        return icons;
    }

    UiCharCreateContext m_ctx = {};
    uint32_t m_scene = 0;
    uint32_t m_parent = 0;
    // Reading a slot with [] adds a 0 entry, so a test that must tell an empty dressing from no
    // message at all looks at count, size or empty first.
    std::map<uint32_t, uint32_t> m_worn; // equip slot -> item last dressed
    int m_words = 0;
};

// In state 3 the weapons and the helm stay off; in state 4 the weapons show and the helm
// only with the show-helm flag.
TEST_F(CharCreateDoll, WeaponsAndHelmFollowTheStateAndTheShowHelmFlag) {
    // With the three files present nothing waits for a download, so a 0 below comes from the state
    // and flag rules.
    C().equipped = {{4, HELM}, {0, SWORD}, {6, GLOVES}};
    for (uint32_t file : {HELM + 1000, SWORD + 1000, GLOVES + 1000})
        F().local.insert(file);
    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_APPEARANCE);
    MakeDoll();
    EXPECT_EQ(m_words, 1) << "the doll sends the appearance word at once";
    EXPECT_EQ(m_worn[4], 0u);
    EXPECT_EQ(m_worn[0], 0u);
    EXPECT_EQ(m_worn[6], GLOVES);

    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_BODY);
    EXPECT_EQ(m_worn[0], SWORD);
    EXPECT_EQ(m_worn[4], 0u) << "no helm without the flag";
    CharCreateCtxSetFlag(&m_ctx, CHAR_CREATE_FLAG_SHOW_HELM);
    EXPECT_EQ(m_worn[4], HELM);
    CharCreateCtxClearFlag(&m_ctx, CHAR_CREATE_FLAG_SHOW_HELM);
    EXPECT_EQ(m_worn[4], 0u);
}

// An item whose files are missing is worn empty with an icon in the strip; the files are
// asked for once, and the render tick dresses it when they arrive.
TEST_F(CharCreateDoll, AnItemWaitsForItsFilesInTheDownloadStrip) {
    C().equipped = {{2, COAT}, {6, GLOVES}};
    F().local.insert(GLOVES + 1000);
    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_BODY);
    const uint32_t doll = MakeDoll();
    EXPECT_EQ(m_worn[2], 0u) << "the coat waits";
    EXPECT_EQ(m_worn[6], GLOVES);
    EXPECT_EQ(Icons(doll), (std::vector<uint32_t>{2}));
    // Two more ticks with the file still missing must neither dress the coat nor ask for file 1503
    // again.
    Step();
    Step();
    EXPECT_EQ(m_worn[2], 0u);
    EXPECT_EQ(std::count(F().requested.begin(), F().requested.end(), COAT + 1000), 1)
        << "requested once";

    F().local.insert(COAT + 1000);
    Step();
    EXPECT_EQ(m_worn[2], COAT);
    for (int frame = 0; frame < 40; ++frame)
        Step();
    EXPECT_TRUE(Icons(doll).empty()) << "the icon fades out once the coat shows";
}

// The lookup returns false for this item, so slot 6 gets a 0 and no icon. The count check comes
// first, since reading m_worn[6] would itself create the entry.
TEST_F(CharCreateDoll, AnUnknownItemIsWornEmpty) {
    C().equipped = {{6, UNKNOWN}};
    CharCreateCtxSetState(&m_ctx, UI_CC_STATE_BODY);
    const uint32_t doll = MakeDoll();
    EXPECT_EQ(m_worn.count(6), 1u);
    EXPECT_EQ(m_worn[6], 0u);
    EXPECT_TRUE(Icons(doll).empty());
}

// A change of sex, profession or chapter undresses all nine slots before dressing again; a
// change of face only sends the word.
TEST_F(CharCreateDoll, ASexChangeUndressesEverySlot) {
    C().equipped = {{6, GLOVES}};
    F().local.insert(GLOVES + 1000);
    MakeDoll();
    // Forgets what the doll sent when it was made, so that the map's size counts the slots touched
    // afterwards.
    m_worn.clear();
    const int words = m_words;
    CharCreateCtxSetProperty(&m_ctx, CHAR_APPEARANCE_HEIGHT, 3);
    EXPECT_TRUE(m_worn.empty()) << "the same body keeps its clothes";
    CharCreateCtxSetSex(&m_ctx, 1);
    EXPECT_EQ(m_worn.size(), 9u);
    EXPECT_EQ(m_worn[6], GLOVES);
    EXPECT_GT(m_words, words);
}

// Tests the strip alone, without a doll. The text's width depends on the font and string, so it is
// measured after the first layout and the icon positions are expected relative to it.
class CharCreateDownload : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_strip = FrameCreate(MakeParent(), 0, 0, UiCharCreateDownloadProc, 0, nullptr);
        FrameSetRect(m_strip, {0, 0}, {400, 24});
        Step();
        m_textWidth = FrameGetScreenRect(FrameGetChild(m_strip, 0)).x2 -
                      FrameGetScreenRect(FrameGetChild(m_strip, 0)).x1;
    }
    void Send(uint32_t msgId, uint32_t slot) {
        FrameSendMsg(m_strip, msgId, reinterpret_cast<const void*>(uintptr_t(slot)), nullptr);
    }
    float IconX(uint32_t slot) { return FrameGetScreenRect(FrameGetChild(m_strip, slot + 1)).x1; }
    uint32_t m_strip = 0;
    float m_textWidth = 0;
};

// Slots 0 and 1 have no cell in the strip's table and 9 lies beyond its nine entries, so the strip
// takes no entry and the text keeps the opacity 0 it was created with.
TEST_F(CharCreateDownload, WeaponSlotsGetNoIcon) {
    for (uint32_t slot : {0u, 1u, 9u})
        Send(UI_CC_DOWNLOAD_MSG_WAIT, slot);
    for (uint32_t code = 1; code <= 10; ++code)
        EXPECT_FALSE(FrameGetChild(m_strip, code)) << "code " << code;
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(m_strip, 0)), 0.0f) << "the text stays hidden";
}

// Two waiting slots sit side by side; when the first finishes the second slides left to the
// first place over the next frames, and the last one finishing fades the text out.
TEST_F(CharCreateDownload, IconsSlideToStayPacked) {
    Send(UI_CC_DOWNLOAD_MSG_WAIT, 3);
    Send(UI_CC_DOWNLOAD_MSG_WAIT, 5);
    Send(UI_CC_DOWNLOAD_MSG_WAIT, 5); // already listed
    Step();
    EXPECT_FLOAT_EQ(IconX(3), m_textWidth + 4);
    EXPECT_FLOAT_EQ(IconX(5), m_textWidth + 4 + 28);
    // Slot 5 becomes the first entry and now has 28 to travel, from 32 to 4 beyond the text.
    Send(UI_CC_DOWNLOAD_MSG_SHOWN, 3);
    Step();
    Step(); // the place set while rendering shows at the next layout
    EXPECT_GT(IconX(5), m_textWidth + 4) << "the slide takes a while";
    EXPECT_LT(IconX(5), m_textWidth + 4 + 28);
    for (int frame = 0; frame < 80; ++frame)
        Step();
    EXPECT_FLOAT_EQ(IconX(5), m_textWidth + 4);
    EXPECT_FALSE(FrameGetChild(m_strip, 4)) << "the finished icon faded out and went";
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(m_strip, 0)), 1.0f);
    Send(UI_CC_DOWNLOAD_MSG_SHOWN, 5);
    for (int frame = 0; frame < 40; ++frame)
        Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(m_strip, 0)), 0.0f) << "the text fades out";
}

} // namespace

} // namespace uiccdoll_test
