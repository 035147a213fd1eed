/*
 * Drives the card carousel as a window would, through frame messages, keys and stepped frames. The
 * fixture builds one row under a fresh parent, and cards are added by message with materials the
 * fixture also holds. Results are read back from the selection query, the notifications, the
 * recorded sound ids and a text listing of the pieces on each layer. Frames must be stepped before
 * a layer is read, as drawing follows the steps.
 */
#include "hv/ui/controls/uictlapi.h"

#include <algorithm>

#include "base/rtl/handle.h"
#include "engine/gr/img/imgapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uicardselect_test {

namespace {

using namespace uictltest;

// Seven places on the arc against at most three cards here. The row gets this record by address,
// so it has static storage.
constexpr UiCardSelectParams PARAMS = {0.5f, 0.7f, 0.2f, 0.8f, 100, 7};

// The sound callback is a plain function without a context argument, so the record is shared by
// the tests and SetUp empties it.
std::vector<uint32_t>& Sounds() {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}

void RecordSound(uint32_t fileId) {
    Sounds().push_back(fileId);
}

class UiCardSelectTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // as the program does: the glow's generated layer is converted
        Sounds().clear();
        UiCtlSetSoundFunc(RecordSound);
        m_parent = MakeParent();
        m_row = FrameCreate(m_parent, 0, 1, UiCardSelectProc, reinterpret_cast<uintptr_t>(&PARAMS),
                            nullptr);
        FrameSetRect(m_row, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // Detach the recorder first, so that sounds made during or after teardown are not
        // recorded.
        UiCtlSetSoundFunc(nullptr);
        if (FrameIsValid(m_row))
            FrameDestroy(m_row);
        for (HandleRec* material : m_materials)
            HandleClose(material);
        UiControlTest::TearDown();
    }
    void AddCards(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            m_materials.push_back(HandleCreate(new CHandleObject, "HGrMaterial", 0));
            UiCardAddMsg msg = {1, m_materials.back(), {0, 0, 1, 1}};
            FrameSendMsg(m_row, UI_CARD_MSG_ADD, &msg, nullptr);
        }
    }
    int32_t Selected() {
        // Start from -2, which is neither an index nor the -1 for no selection, so an unanswered
        // query cannot pass for either.
        int32_t selected = -2;
        FrameSendMsg(m_row, UI_CARD_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i)
            Step(16);
    }

    std::vector<HandleRec*> m_materials; // the cards hold their own handles
    uint32_t m_parent = 0;
    uint32_t m_row = 0;
};

TEST_F(UiCardSelectTest, KeysSelectWithSoundAndNotification) {
    AddCards(3);
    Steps(60);
    EXPECT_EQ(Selected(), -1);
    FrameSetFocus(m_row);
    Key(30); // Right with no selection starts at the first card
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(NotesOf(m_row).back(), UI_CARD_NOTIFY_SELECT);
    EXPECT_EQ(Sounds().back(), 175330u);
}

TEST_F(UiCardSelectTest, DisablingTheSelectedCardMovesTheSelection) {
    AddCards(3);
    // The index itself travels in the pointer argument; it is not an address.
    FrameSendMsg(m_row, UI_CARD_MSG_SET_SELECTED, reinterpret_cast<const void*>(1), nullptr);
    FrameSendMsg(m_row, UI_CARD_MSG_DISABLE, reinterpret_cast<const void*>(1), nullptr);
    // Of cards 0, 1 and 2, both neighbours are enabled, and the selection goes to the later one.
    EXPECT_EQ(Selected(), 2);
    // Card 0 goes while 2 is selected, so disabling 2 then finds nowhere to move.
    FrameSendMsg(m_row, UI_CARD_MSG_DISABLE, reinterpret_cast<const void*>(0), nullptr);
    FrameSendMsg(m_row, UI_CARD_MSG_DISABLE, reinterpret_cast<const void*>(2), nullptr);
    EXPECT_EQ(Selected(), 2) << "no enabled card left: the index stays";
}

TEST_F(UiCardSelectTest, CardsDrawFarthestFirstOverTheirGlowAndOnlyTheSelectedHasABorder) {
    AddCards(3);
    Steps(90);
    // Each card's glow (a model) lies in the layer beneath the faces: in the faces' own layer
    // the renderer's sorting may draw it over them.
    EXPECT_EQ(Layer(m_row, 1), "image image image");
    const std::string glows = Layer(m_row, 0);
    // A glow is listed as one '?', so three marks mean one for each card.
    EXPECT_EQ(std::count(glows.begin(), glows.end(), '?'), 3) << glows;
    EXPECT_EQ(Layer(m_row, 2), "");
    FrameSendMsg(m_row, UI_CARD_MSG_SET_SELECTED, reinterpret_cast<const void*>(2), nullptr);
    // The new selection shows on the layer only after another frame.
    Steps(1);
    EXPECT_EQ(Layer(m_row, 2), "art:164397");
    FrameSendMsg(m_row, UI_CARD_MSG_CLEAR, nullptr, nullptr);
    Steps(1);
    EXPECT_EQ(Layer(m_row, 1), "");
    EXPECT_EQ(Layer(m_row, 0).find('?'), std::string::npos) << "the glows go with their cards";
}

TEST_F(UiCardSelectTest, CaptionsShowOnceDecoded) {
    AddCards(2);
    UiCardCaptionMsg caption = {1, 0, 0, u"\x0108\x0101"};
    FrameSendMsg(m_row, UI_CARD_MSG_SET_CAPTION, &caption, nullptr);
    Steps(60);
    // Even 60 frames draw no caption while its decode is unanswered; one frame after the answer
    // suffices.
    EXPECT_EQ(Layer(m_row, 6), "");
    frtest::AnswerDecodes();
    Steps(1);
    EXPECT_NE(Layer(m_row, 6).find("text '"), std::string::npos) << Layer(m_row, 6);
}

} // namespace

} // namespace uicardselect_test
