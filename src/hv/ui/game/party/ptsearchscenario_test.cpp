// The party search window against the loopback game server playing
// tools/gamepeer/partysearch.gps: the listings of all five kinds arrive in the account's
// territory 2, where the other district language waits for the language check; the leader
// publishes a comment, changes
// only the kind, asks a listing to merge and withdraws, then answers another listing's request.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/testkit/gmpartytest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t PAGE_VIEW = 1; // the parties page's scrolled view of categories

class PartySearchScenario : public pttest::PartyEventTest {
protected:
    void SetUp() override {
        pttest::PartyEventTest::SetUp();
        m_game.reset(); // the game peer is the server end
        PtSearchTab() = 0;
        PrefSetFlag(PT_PREF_SEARCH_ALL_LANGUAGES, 0);
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
        MissionCliSetRowsForTest(nullptr);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        pttest::PartyEventTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    bool Arrived(uint32_t id, size_t count = 1) {
        return m_net.Run([&] { return m_net.Received(id) >= count; });
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // A tab pressed: the page shows and the window hears of it.
    void Turn(uint32_t list) {
        CtlPageSetCurrent(Child(PT_SEARCH_PAGES), int32_t(list));
        FrameNotify(Child(PT_SEARCH_PAGES), CTL_PAGE_NOTIFY_CHANGED, list, 0);
    }
    uint32_t Categories() const {
        return CtlViewGetPage(
            FrameGetChild(CtlPageGetPageFrame(Child(PT_SEARCH_PAGES), 0), PAGE_VIEW));
    }
    uint32_t Rows(uint32_t kind) const {
        return FrameGetChild(CtlFrameListGetItemFrameId(Categories(), kind),
                             PT_SEARCH_CATEGORY_LIST);
    }
    void Pick(uint32_t kind, uint32_t searchId) { CtlFrameListSetSelection(Rows(kind), searchId); }
    // Each listing of its own kind: its row and its category show, or neither does.
    void ExpectShown(bool otherLanguageShown) {
        const struct {
            uint32_t searchId, kind;
            bool ownLanguage;
        } listings[] = {
            {21, 1, true}, {22, 0, true}, {23, 2, false}, {24, 3, false}, {25, 4, true}};
        for (const auto& l : listings) {
            SCOPED_TRACE(l.searchId);
            const bool shown = l.ownLanguage || otherLanguageShown;
            EXPECT_EQ(CtlFrameListIsItemShown(Rows(l.kind), l.searchId) != 0, shown);
            if (l.kind >= 2) {
                EXPECT_EQ(CtlFrameListIsItemShown(Categories(), l.kind) != 0, shown);
            }
        }
    }

    msclitest::NetScene m_net;
    uint32_t m_window = 0;
};

TEST_F(PartySearchScenario, ListingsMergesAndAnswersOverTheNetwork) {
    ASSERT_TRUE(Connect(GAMEPEER_PARTYSEARCH_SCRIPT));
    ASSERT_TRUE(m_net.Run([] { return PartyCliGetSearchEntry(25) && PartyCliTestFlag7(); }));
    m_window = FrameCreate(m_parent, 0x20, 29, PartySearch, 0, u"PartySearch");
    FrameSetRect(m_window, {0, 0}, {900, 600});
    Step();
    // The territory is the account's, as the login gave it.
    ASSERT_EQ(NetCliGetTerritory(), 2);
    const uint32_t check = Child(PT_SEARCH_LANGUAGE);
    ASSERT_TRUE(FrameIsShown(check));
    EXPECT_FALSE(CtlBtnIsChecked(check));
    ExpectShown(false);
    FrameNotify(check, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_TRUE(CtlBtnIsChecked(check));
    ExpectShown(true);
    FrameNotify(check, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(PrefGetFlag(PT_PREF_SEARCH_ALL_LANGUAGES));
    ExpectShown(false);
    const uint32_t editor = Child(PT_SEARCH_DESCRIPTION);
    ASSERT_TRUE(FrameIsShown(editor));
    CtlEditSetText(FrameGetChild(editor, 0), u"Runs");
    FrameNotify(editor, PT_SEARCH_DESC_NOTIFY_ENTER, 0, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_SEARCH_ADVERTISE));
    ASSERT_TRUE(m_net.Run([] { return PartyCliSearchGetOwnId() == 40; }));

    FrameSendMsg(FrameGetChild(editor, 1), CTL_DROPLIST_MSG_SET_SELECTION,
                 reinterpret_cast<const void*>(uintptr_t(PtUtilGetSearchListIndex(3))), nullptr);
    FrameNotify(editor, PT_SEARCH_DESC_NOTIFY_KIND, 3, 0);
    ASSERT_TRUE(Arrived(PARTY_CLI_SEARCH_CATEGORY));

    Pick(1, 21);
    ASSERT_TRUE(FrameIsShown(Child(5)));
    CtlBtnClick(Child(5));
    ASSERT_TRUE(Arrived(PARTY_CLI_SEARCH_REQUEST));
    ASSERT_TRUE(m_net.Run([] { return PartyCliSearchIsRequestSent(21) != 0; }));
    ASSERT_TRUE(FrameIsShown(Child(7)));
    CtlBtnClick(Child(7));
    ASSERT_TRUE(Arrived(PARTY_CLI_SEARCH_REQUEST_CANCEL));

    ASSERT_TRUE(m_net.Run([] { return PartyCliSearchIsRequestReceived(22) != 0; }));
    Pick(0, 22);
    ASSERT_TRUE(FrameIsEnabled(Child(0)));
    CtlBtnClick(Child(0));
    ASSERT_TRUE(Arrived(PARTY_CLI_SEARCH_REQUEST, 2));
    // The whisper names the listing's leader to the chat window.
    gmtestkit::Broadcasts().clear();
    CtlBtnClick(Child(8));
    bool whispered = false;
    for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
        whispered |= b.id == PT_MSG_WHISPER &&
                     std::u16string(reinterpret_cast<const char16_t*>(b.param)) == u"Bo";
    EXPECT_TRUE(whispered);

    Turn(PT_SEARCH_LIST_HEROES);
    ASSERT_TRUE(FrameIsEnabled(Child(1))); // the pool's hero is selected at once
    CtlBtnClick(Child(1));
    ASSERT_TRUE(m_net.Run([this] { return FrameIsEnabled(Child(6)) != 0; })) << "it joined";
    CtlBtnClick(Child(6));

    Turn(PT_SEARCH_LIST_HENCHMEN);
    ASSERT_TRUE(FrameIsEnabled(Child(2)));
    CtlBtnClick(Child(2));
    ASSERT_TRUE(m_net.Run([this] { return FrameIsEnabled(Child(6)) != 0; })) << "it joined";
    CtlBtnClick(Child(6));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
