#include "hv/ui/char/uichrename.h"

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace uichrename_test {

namespace {

using namespace uictltest;

struct Script {
    std::vector<std::string> calls;
};

Script& W() {
    static Script s_script;
    return s_script;
}

std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

const UiCharRenameServices SCRIPTED = {
    [](const char16_t* oldName, const char16_t* newName) {
        W().calls.push_back("rename " + Utf8(oldName) + " -> " + Utf8(newName));
    },
    [](uint32_t kind) { W().calls.push_back("cancel " + std::to_string(kind)); },
    [](uint32_t, uint32_t childCode, uint32_t kind, uint32_t code) {
        W().calls.push_back("error " + std::to_string(childCode) + " " + std::to_string(kind) +
                            " " + std::to_string(code));
    },
};

// The login server's answer record: result, new name, old name.
std::vector<uint8_t> Answer(uint32_t result, const char16_t* newName, const char16_t* oldName) {
    std::vector<uint8_t> data(UI_CHAR_RENAME_ANSWER_BYTES, 0);
    StoreU32(data.data(), result);
    for (uint32_t i = 0; newName[i]; ++i)
        StoreU16(data.data() + UI_CHAR_RENAME_ANSWER_NEW + 2 * i, newName[i]);
    for (uint32_t i = 0; oldName[i]; ++i)
        StoreU16(data.data() + UI_CHAR_RENAME_ANSWER_OLD + 2 * i, oldName[i]);
    return data;
}

class UiCharRename : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        W() = Script();
        UiCharRenameSetServicesForTest(&SCRIPTED);
        UiNameCreatorSetTerritoryForTest(0);
        m_parent = MakeParent();
        const UiCharDialogParams params = {u"Old Name"};
        m_id = FrameCreate(m_parent, 48, 4, UiCharRenameProc, reinterpret_cast<uintptr_t>(&params),
                           nullptr);
        FrameSetRect(m_id, {200, 200}, {450, 400});
        Step();
    }
    void TearDown() override {
        UiNameCreatorSetTerritoryForTest(-1);
        UiCharRenameSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }
    void Type(const char16_t* text) {
        const uint32_t edit =
            FrameGetChild(FrameGetChild(m_id, UI_CHAR_RENAME_NAME), NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    bool RenameEnabled() const {
        return FrameIsEnabled(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    }
    void Post(const std::vector<uint8_t>& data) {
        const FramePostedMsg msg = {NETCLI_EVENT_RENAME_CHAR, 0, uint32_t(data.size()),
                                    data.data()};
        IFrameSend(m_id, FRAME_MSG_POSTED, &msg, nullptr);
    }
    void Rename(const char16_t* name) {
        Type(name);
        ASSERT_TRUE(RenameEnabled());
        CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    }
    uint32_t m_parent = 0;
    uint32_t m_id = 0;
};

TEST_F(UiCharRename, ANewValidNameDifferentFromTheOldOneEnablesRename) {
    EXPECT_FALSE(RenameEnabled()) << "no name typed";
    Type(u"Old Name");
    EXPECT_FALSE(RenameEnabled()) << "the old name again";
    Type(u"Fresh Name");
    EXPECT_TRUE(RenameEnabled());
    CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    EXPECT_EQ(W().calls, (std::vector<std::string>{"rename Old Name -> Fresh Name"}));
    EXPECT_FALSE(FrameIsEnabled(m_id)) << "disabled while the request runs";
    EXPECT_TRUE(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT));
    Post(Answer(0, u"Fresh Name", u"Old Name"));
    EXPECT_EQ(NotesOf(m_id), (std::vector<uint32_t>{UI_CHAR_DIALOG_NOTIFY_DONE}));
    EXPECT_FALSE(FrameIsValid(m_id)) << "a successful rename closes the dialog";
}

// The wait's button used to do nothing, leaving the dialog disabled when no answer came.
TEST_F(UiCharRename, TheWaitsButtonCancelsAndTheCancelledAnswerReopensTheDialog) {
    Rename(u"Fresh Name");
    FrameNotify(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(W().calls.back(), "cancel 19");
    Post(Answer(1, u"Fresh Name", u"Old Name"));
    EXPECT_TRUE(FrameIsValid(m_id)) << "a cancelled request leaves the dialog open";
    EXPECT_TRUE(FrameIsEnabled(m_id));
    EXPECT_FALSE(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT));
}

TEST_F(UiCharRename, AnswersForOtherNamesAreIgnoredAndErrorsShowTheDialog) {
    Rename(u"Fresh Name");
    Post(Answer(0, u"Fresh Name", u"Someone Else"));
    Post(Answer(0, u"Other Name", u"Old Name"));
    EXPECT_TRUE(FrameIsValid(m_id));
    EXPECT_FALSE(FrameIsEnabled(m_id)) << "still waiting for its own answer";
    Post({1, 2, 3}); // too short to be an answer
    Post(Answer(17, u"Fresh Name", u"Old Name"));
    EXPECT_EQ(W().calls.back(), "error 3 37 17");
    EXPECT_TRUE(FrameIsEnabled(m_id)) << "open for another try";
}

TEST_F(UiCharRename, CancelRaisesSeven) {
    CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_CANCEL));
    EXPECT_EQ(NotesOf(m_id), (std::vector<uint32_t>{UI_CHAR_DIALOG_NOTIFY_CANCEL}));
    EXPECT_FALSE(FrameIsValid(m_id));
}

} // namespace

} // namespace uichrename_test
