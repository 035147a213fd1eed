#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uichselector_test {

namespace {

using namespace uictltest;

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
        m_selector = FrameCreate(MakeParent(), 0, 21, UiCharSelectorProc, 0, nullptr);
        FrameSetRect(m_selector, {0, 0}, {1024, 768});
        Step();
    }
    void Add(const Record* record) {
        UiCharSelectorAdd add = {record ? record->bytes : nullptr, nullptr};
        FrameSendMsg(m_selector, UI_CHARSELECTOR_MSG_ADD, &add, nullptr);
    }
    int32_t Selected() {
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
    UiCardSelectNotice pick = {1, 1};
    FrameNotify(carousel, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&pick), 0);
    UiCardSelectNotice empty = {0, 0};
    FrameNotify(carousel, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&empty), 0);
    EXPECT_EQ(chosen, (std::vector<std::u16string>{u"Alda", u"(empty)"}));
    EXPECT_EQ(activated, (std::vector<uint32_t>{1, 0}));
}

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

} // namespace

} // namespace uichselector_test
