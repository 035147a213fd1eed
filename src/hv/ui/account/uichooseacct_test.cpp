/*
 * Drives the account chooser control through the frame API and checks what the user would see and
 * what the parent is told. Each test hands a name list to the network client, creates the chooser
 * on a parent frame, and then reads its list, its buttons and the notifications collected in
 * m_notes. An entry's code is its position in the list handed over, while the order on screen is
 * sorted, so the tests keep the two apart.
 */
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/merchant/vnapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/controls/uivendorservices.h"

namespace uichooseacct_test {

namespace {

using namespace uictltest;

class UiChooseAccountTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        VnServicesInstall(); // the merchants order the names
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The kept names and the vendor services outlive a single test, so both are reset here
        // before the base class takes the frames down.
        NetCliKeepGameAccounts(nullptr, 0);
        UiVendorServicesInstall(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Open(std::vector<const char16_t*> names) {
        // The names are handed over before the chooser is created, so they are in place whenever
        // it first reads them.
        NetCliKeepGameAccounts(names.data(), uint32_t(names.size()));
        uint32_t chooser = FrameCreate(m_parent, 0, 15, UiChooseAccountProc, 0, nullptr);
        FrameSetRect(chooser, {100, 100}, {300, 360});
        Step();
        return chooser;
    }
    static uint32_t List(uint32_t chooser) { return CtlViewGetPage(FrameGetChild(chooser, 1)); }
    // The names in the list's order.
    static std::vector<std::u16string> Order(uint32_t chooser) {
        std::vector<std::u16string> names;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(List(chooser), CTL_FRAMELIST_FIRST, 0, &item, &code);
        // An item of 0 ends the walk, so an empty list gives an empty vector. The code found by
        // one search is the starting point of the next.
        while (item) {
            std::u16string name;
            FrameSendMsg(item, 72, nullptr, &name);
            names.push_back(name);
            // Zeroed each time round, so a search that finds nothing and leaves its output alone
            // still ends the loop.
            uint32_t next = 0;
            CtlFrameListFindItem(List(chooser), CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return names;
    }

    uint32_t m_parent = 0;
};

TEST_F(UiChooseAccountTest, NamesAreSortedTheFirstSelectedAndChosenOnce) {
    uint32_t chooser = Open({u"zeta", u"alpha", u"mid"});
    EXPECT_EQ(Order(chooser), (std::vector<std::u16string>{u"alpha", u"mid", u"zeta"}));
    uint32_t code = 99;
    ASSERT_TRUE(CtlFrameListGetSelection(List(chooser), &code));
    // Codes follow the order given to Open: zeta 0, alpha 1, mid 2. Alpha therefore has code 1
    // although it stands first in the list.
    EXPECT_EQ(code, 1u) << "alpha, the first in order, is selected";
    uint32_t choose = FrameGetChild(chooser, 3);
    EXPECT_TRUE(FrameIsEnabled(choose));
    CtlBtnClick(choose);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_CHOOSEACCT_NOTIFY_CHOSEN);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(m_notes[0].param1)), u"alpha");
    m_notes.clear();
    EXPECT_FALSE(FrameIsEnabled(choose)) << "one choice only";
    CtlBtnClick(FrameGetChild(chooser, 2));
    EXPECT_EQ(NotesOf(chooser), (std::vector<uint32_t>{UI_CHOOSEACCT_NOTIFY_CANCEL}));
}

TEST_F(UiChooseAccountTest, NoNamesLeaveOnlyCancel) {
    uint32_t chooser = Open({});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(chooser, 3)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(chooser, 2)));
}

TEST_F(UiChooseAccountTest, ADoubleClickChoosesTheSelectedName) {
    uint32_t chooser = Open({u"beta", u"alpha"});
    // Code 0 is beta, which sorts after alpha. Choosing it shows that the selection decides the
    // reported name, not the first place in the list.
    CtlFrameListSetSelection(List(chooser), 0);
    uint32_t item = CtlFrameListGetItemFrameId(List(chooser), 0);
    FrameNotify(item, 8, 0, 0);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(m_notes[0].param1)), u"beta");
}

} // namespace

} // namespace uichooseacct_test
