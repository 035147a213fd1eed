/*
 * Tests for the character selection screen, driven against an in-memory account instead of a
 * server. The screen reads and writes the account through one table of callbacks and reports
 * errors through another; both tables are backed by statics that the fixture resets before each
 * test. A hook on the parent frame records what the screen tells its scene. A test therefore sets
 * up the account first, opens the screen, sends it messages or made-up server answers, and then
 * compares the recorded requests, errors and notifications with what it expects.
 */
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichrename.h"
#include "hv/ui/controls/uictltest.h"

namespace uichselect_test {

namespace {

using namespace uictltest;

// Child codes of the screen's controls, as passed to Kid. They must equal the codes the screen
// creates its children with, since a lookup that finds nothing is how the tests recognise an
// absent control.
constexpr uint32_t C_ACCT_RESTRICT = 1;
constexpr uint32_t C_PLAY = 7;
constexpr uint32_t C_PLAY_NO_CHAR = 8;
constexpr uint32_t C_CREATE = 10;
constexpr uint32_t C_CREATE_NO_CHAR = 11;
constexpr uint32_t C_DELETE = 12;
constexpr uint32_t C_INFO = 14;
constexpr uint32_t C_STATUS = 17;
constexpr uint32_t C_FORCED_RENAME = 20;
constexpr uint32_t C_SELECTOR = 21;
constexpr uint32_t C_SORT = 23;
constexpr uint32_t C_WAIT_DELETE = 24;
constexpr uint32_t C_WAIT_PLAY = 25;

// Builds one character record as the login client would hand it out. The name must fit the
// UI_CHAR_NAME_CHARS units of its field: the loop has no bound and writes no terminator, relying
// on the zero fill for shorter names.
std::vector<uint8_t> MakeRecord(const char16_t* name, uint32_t nameStatus = 0, uint32_t pvp = 0) {
    std::vector<uint8_t> record(UI_CHAR_RECORD_BYTES, 0);
    for (int i = 0; name[i]; ++i)
        StoreU16(record.data() + UI_CHAR_RECORD_NAME + 2 * i, name[i]);
    // The key is just the low byte of the first letter, so "Alda" gets 'A', which the play test
    // looks for. Names sharing a first letter share a key.
    record[UI_CHAR_RECORD_KEY] = uint8_t(name[0]);
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    summary.pvp = pvp;
    summary.level = 7;
    // The summary is serialised into a buffer first because its length has to be stored in the
    // record beside the bytes themselves.
    TArray<uint8_t> bytes;
    UiCharSummaryWrite(summary, &bytes);
    StoreU32(record.data() + UI_CHAR_RECORD_SUMMARY_BYTES, bytes.Count());
    std::memcpy(record.data() + UI_CHAR_RECORD_SUMMARY, bytes.Ptr(), bytes.Count());
    StoreU32(record.data() + UI_CHAR_RECORD_NAME_STATUS, nameStatus);
    return record;
}

// The login client as the screen sees it, with every request it made.
struct Account {
    // Kept in the order the client lists them, not in slot order. Tests index into it directly, so
    // after SetUp 0 is Cora, 1 is Alda and 2 is Brin.
    std::vector<std::vector<uint8_t>> records;
    std::u16string current;
    // The screen shows two cards more than this number: 2 gives the four cards most tests expect,
    // and 1 leaves exactly enough for the three default characters.
    uint32_t extraSlots = 2;
    uint32_t maskA = 1, maskB = 1;
    uint64_t content = 1;
    std::vector<std::u16string> played, deleted;
    std::vector<uint32_t> cancelled;
    uint32_t offers = 0;
    uint32_t sortOrder = 0;
    // One unit per character in name order, holding that character's slot counted from 1. Empty
    // means nothing has been stored.
    std::u16string slotOrder;
};

// Function-level static, so that the captureless lambdas in NET can reach the account. It outlives
// a single test, which is why SetUp assigns a fresh one.
Account& A() {
    static Account s_account;
    return s_account;
}

// The buffer has one unit more than the name field, leaving room for a terminator after a name
// that fills the field.
std::u16string NameOf(const uint8_t* record) {
    char16_t name[UI_CHAR_NAME_CHARS + 1];
    UiCharRecordGetName(record, name);
    return name;
}

// The entries are matched to UiCharAccountOps by position alone, so their order must follow that
// struct. Queries answer from A(), and requests only leave a trace there; no answer follows until
// a test sends one with Event.
const UiCharAccountOps NET = {
    [](unsigned index, uint8_t* out) {
        // False past the end is what tells a caller counting upwards that there are no more
        // characters.
        if (index >= A().records.size())
            return false;
        std::memcpy(out, A().records[index].data(), UI_CHAR_RECORD_BYTES);
        return true;
    },
    [](const char16_t* name, uint8_t* out) {
        // Zeroed before the search, so an unknown name yields an all-zero record rather than stale
        // bytes. A null name stands for the current character, and an empty one matches nothing.
        std::memset(out, 0, UI_CHAR_RECORD_BYTES);
        const std::u16string wanted = name ? name : A().current;
        for (const auto& record : A().records) {
            if (!wanted.empty() && NameOf(record.data()) == wanted)
                std::memcpy(out, record.data(), UI_CHAR_RECORD_BYTES);
        }
    },
    [](uint32_t product) { return product == 1 ? A().extraSlots : 0u; },
    [] { return int32_t(5); },
    [] { return A().content; },
    [] { return 0u; },
    [](const char16_t* name) { A().played.push_back(name); },
    [](const char16_t* name) { A().deleted.push_back(name); },
    [](uint32_t kind) { A().cancelled.push_back(kind); },
    [] { ++A().offers; },
    [] { return A().maskA; },
    [] { return A().maskB; },
    [] { return A().sortOrder; },
    [](uint32_t mode) { A().sortOrder = mode; },
    [] { return A().slotOrder; },
    [](const std::u16string& slotOrder) { A().slotOrder = slotOrder; },
};

// Errors the screen asked to show, split by the service it used: a bare code, or a pair of the
// event concerned and the code.
struct Errors {
    std::vector<uint32_t> codes;
    std::vector<std::pair<uint32_t, uint32_t>> kinds;
};

Errors& E() {
    static Errors s_errors;
    return s_errors;
}

// Only the two error services are supplied, and both return 0 after recording the call. The order
// is positional here too.
const UiCharServices SERVICES = {
    [](uint32_t, uint32_t, uint32_t code) {
        E().codes.push_back(code);
        return 0u;
    },
    [](uint32_t, uint32_t, uint32_t kind, uint32_t code) {
        E().kinds.push_back({kind, code});
        return 0u;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// What the scene heard, with the records copied while they were valid.
struct Heard {
    // Every recorded notification id in order of arrival, so a test can tell an added card from a
    // full rebuild.
    std::vector<uint32_t> ids;
    std::vector<std::u16string> slots; // "-" for a free slot
    std::vector<uintptr_t> createSlots;
    std::vector<std::u16string> gone, selected;
    std::vector<std::vector<uint8_t>> plays;
};

class UiCharSelectTest : public UiControlTest {
protected:
    // The statics are reset and both tables installed before any screen exists, because opening
    // one already reads the account.
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // as the program's start-up does: the character cards convert their pictures
        A() = Account();
        E() = Errors();
        m_heard = Heard();
        A().records = {MakeRecord(u"Cora"), MakeRecord(u"Alda"), MakeRecord(u"Brin")};
        UiCharSetAccount(&NET);
        UiCharSetServices(&SERVICES);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        // Hooked on the parent before Open, since the screen sends its first notifications while
        // it is being opened. Other messages pass through unrecorded, and the return value is the
        // same for all of them.
        T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
                Hear(static_cast<const FrameNotifyMsg*>(arg));
            return ~0u;
        };
    }
    // Detaches both tables before the base class tears down, so they do not stay installed after
    // this fixture.
    void TearDown() override {
        UiCharSetAccount(nullptr);
        UiCharSetServices(nullptr);
        UiControlTest::TearDown();
    }
    // Copies what a notification carries. The meaning of param1 depends on the id: a pointer to a
    // struct, a name or a play block, or a plain slot number, so each case must cast to what the
    // screen sends for it.
    void Hear(const FrameNotifyMsg* n) {
        // Ids below 6 are dropped, which keeps the exact comparisons of m_heard.ids free of them.
        if (n->notifyId < 6)
            return;
        m_heard.ids.push_back(n->notifyId);
        switch (n->notifyId) {
        case UI_CHARSELECT_NOTIFY_SLOT: {
            const auto* add = reinterpret_cast<const UiCharSelectorAdd*>(n->param1);
            m_heard.slots.push_back(add->record ? NameOf(add->record) : u"-");
            EXPECT_EQ(add->record != nullptr, add->model != nullptr) << "a character has a figure";
            break;
        }
        case UI_CHARSELECT_NOTIFY_CREATE:
            m_heard.createSlots.push_back(n->param1);
            break;
        case UI_CHARSELECT_NOTIFY_GONE:
            m_heard.gone.push_back(reinterpret_cast<const char16_t*>(n->param1));
            break;
        case UI_CHARSELECT_NOTIFY_SELECTED:
            // Null means the selection was cleared, and it must be caught here because a string
            // cannot be built from a null pointer.
            m_heard.selected.push_back(n->param1 ? reinterpret_cast<const char16_t*>(n->param1)
                                                 : u"(none)");
            break;
        case UI_CHARSELECT_NOTIFY_PLAY: {
            const uint8_t* play = reinterpret_cast<const uint8_t*>(n->param1);
            m_heard.plays.emplace_back(play, play + UI_CHAR_PLAY_BYTES);
            break;
        }
        }
    }
    // Reads the account as it stands at this moment, so tests change A() beforehand. A test that
    // opens a second time destroys the old screen first, as the child code under the parent is the
    // same.
    void Open() {
        m_screen = FrameCreate(m_parent, 0, 1, UiCharSelectProc, 0, nullptr);
        FrameSetRect(m_screen, {0, 0}, {1024, 768});
        Step();
    }
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_screen, code); }
    void Click(uint32_t code) { FrameSendMsg(Kid(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    // Delivers a client event straight to the screen. The message only points at the caller's
    // bytes, so they have to stay alive for the whole call.
    void Event(uint32_t code, const std::vector<uint8_t>& data) {
        FramePostedMsg msg = {code, 0, uint32_t(data.size()), data.data()};
        IFrameSend(m_screen, FRAME_MSG_POSTED, &msg, nullptr);
    }
    // Lays out an answer as a 32-bit result followed by the name field from byte 4. Answer(17,
    // u"Cora") has 17 at the start and 'C' at byte 4; the rest stays zero, and a name must not
    // exceed the field.
    static std::vector<uint8_t> Answer(uint32_t result, const char16_t* name = u"") {
        std::vector<uint8_t> data(4 + 2 * UI_CHAR_NAME_CHARS, 0);
        StoreU32(data.data(), result);
        for (int i = 0; name[i]; ++i)
            StoreU16(data.data() + 4 + 2 * i, name[i]);
        return data;
    }
    // Selects as the scene would, by name; null clears the selection.
    void Select(const char16_t* name) {
        FrameSendMsg(m_screen, UI_CHARSELECT_MSG_SELECT, name, nullptr);
    }
    static std::u16string SlotOrder() { return A().slotOrder; }

    uint32_t m_parent = 0;
    // Zero until Open has run. The tests that open in a loop use this to skip the destroy on their
    // first pass.
    uint32_t m_screen = 0;
    Heard m_heard;
};

TEST_F(UiCharSelectTest, OpensWithACardPerSlotInSlotOrder) {
    A().current = u"Brin";
    Open();
    EXPECT_EQ(m_heard.ids.front(), UI_CHARSELECT_NOTIFY_REBUILD);
    EXPECT_EQ(m_heard.slots, (std::vector<std::u16string>{u"Alda", u"Brin", u"Cora", u"-"}))
        << "an empty slot order is the name order, free slots after";
    EXPECT_EQ(m_heard.selected, (std::vector<std::u16string>{u"Brin"}))
        << "the login client's current character is selected";
    EXPECT_TRUE(FrameIsShown(Kid(C_PLAY)));
    EXPECT_FALSE(FrameIsShown(Kid(C_PLAY_NO_CHAR)));
    EXPECT_TRUE(Kid(C_INFO)) << "the panel shows the selection";
    EXPECT_FALSE(Kid(C_ACCT_RESTRICT));
    // Starts at a value that is no valid slot here, so a message that wrote nothing would fail.
    // The answer counts from 0: Brin is second in name order, hence 1.
    uint32_t slot = 9;
    FrameSendMsg(m_screen, UI_CHARSELECT_MSG_GET_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 1u);
    EXPECT_TRUE(m_heard.createSlots.empty());
}

// Runs each sort mode against a stored slot string and checks both the cards and what is stored
// afterwards. The name and type modes must leave an empty string empty; only a faulty string in
// slot mode is rewritten.
TEST_F(UiCharSelectTest, SortModesAndTheStoredSlotOrder) {
    struct Case {
        uint32_t mode;
        std::u16string stored;
        std::vector<std::u16string> slots;
        std::u16string storedAfter;
    };
    // Dorn is the one character with the pvp flag, which puts him first when sorting by type
    // although he is last by name.
    A().records.push_back(MakeRecord(u"Dorn", 0, 1));
    A().extraSlots = 4;
    const Case cases[] = {
        {UI_CHAR_SORT_NAME, u"", {u"Alda", u"Brin", u"Cora", u"Dorn"}, u""},
        {UI_CHAR_SORT_TYPE, u"", {u"Dorn", u"Alda", u"Brin", u"Cora"}, u""},
        {UI_CHAR_SORT_SLOTS,
         u"\x04\x03\x02\x01",
         {u"Dorn", u"Cora", u"Brin", u"Alda"},
         u"\x04\x03\x02\x01"},
        // Two entries claim slot 1: the string is stale and rewritten with the repair.
        {UI_CHAR_SORT_SLOTS,
         u"\x01\x01",
         {u"Alda", u"Brin", u"Cora", u"Dorn"},
         u"\x01\x02\x03\x04"},
        {UI_CHAR_SORT_SLOTS,
         u"\x02\x09",
         {u"Brin", u"Alda", u"Cora", u"Dorn"},
         u"\x02\x01\x03\x04"},
    };
    for (const Case& c : cases) {
        A().slotOrder = c.stored;
        A().sortOrder = c.mode;
        m_heard = Heard();
        if (m_screen)
            FrameDestroy(m_screen);
        Open();
        // Assumes at least four cards were heard; the size check further down comes after this
        // copy.
        std::vector<std::u16string> characters(m_heard.slots.begin(), m_heard.slots.begin() + 4);
        EXPECT_EQ(characters, c.slots) << "mode " << c.mode;
        EXPECT_EQ(m_heard.slots.size(), 4u + 2u) << "four characters and the free slots";
        EXPECT_EQ(SlotOrder(), c.storedAfter) << "mode " << c.mode;
    }
    // The sort box's choice is kept and rebuilds the list.
    m_heard = Heard();
    // The last case left Brin in front, so finding Alda there shows that the list was rebuilt by
    // name. The notification is sent as if from the drop list inside the sort control.
    FrameNotify(FrameGetChild(Kid(C_SORT), 0), CTL_DROPLIST_NOTIFY_CHANGED, UI_CHAR_SORT_NAME, 0);
    EXPECT_EQ(A().sortOrder, UI_CHAR_SORT_NAME);
    EXPECT_EQ(m_heard.slots.front(), u"Alda");
}

// Play and status need both content and a selection, create needs content and a free slot, and
// delete needs only a selection.
TEST_F(UiCharSelectTest, ButtonsFollowContentSelectionAndSlots) {
    struct Case {
        const char* what;
        uint32_t maskA;
        uint32_t characters;
        uint32_t extraSlots;
        const char16_t* selected;
        bool play, create, remove;
    };
    const Case cases[] = {
        {"selected", 1, 3, 2, u"Alda", true, true, true},
        {"no selection", 1, 3, 2, nullptr, false, true, false},
        {"slots full", 1, 3, 1, u"Alda", true, false, true},
        {"no content", 0, 3, 2, u"Alda", false, false, true},
    };
    for (const Case& c : cases) {
        A().maskA = A().maskB = c.maskA;
        A().extraSlots = c.extraSlots;
        // Can only shrink the list or keep it: growing would add empty records, from which NET
        // would copy UI_CHAR_RECORD_BYTES that are not there.
        A().records.resize(c.characters);
        if (m_screen)
            FrameDestroy(m_screen);
        Open();
        Select(c.selected);
        // Play and create each exist in two versions, one for when a character is selected and one
        // for when none is, so the button to inspect depends on the case.
        const uint32_t play = c.selected ? C_PLAY : C_PLAY_NO_CHAR;
        const uint32_t create = c.selected ? C_CREATE : C_CREATE_NO_CHAR;
        EXPECT_TRUE(FrameIsShown(Kid(play))) << c.what;
        EXPECT_EQ(bool(FrameIsEnabled(Kid(play))), c.play) << c.what;
        EXPECT_EQ(bool(FrameIsEnabled(Kid(C_STATUS))), c.play) << c.what;
        EXPECT_EQ(bool(FrameIsEnabled(Kid(create))), c.create) << c.what;
        EXPECT_EQ(bool(FrameIsEnabled(Kid(C_DELETE))), c.remove) << c.what;
        EXPECT_EQ(Kid(C_ACCT_RESTRICT) != 0, c.maskA == 0) << c.what;
    }
}

TEST_F(UiCharSelectTest, AnEmptyAccountGoesToCreationOnlyWithContent) {
    A().records.clear();
    Open();
    EXPECT_EQ(m_heard.createSlots, (std::vector<uintptr_t>{0})) << "creation in the first slot";
    FrameDestroy(m_screen);
    m_heard = Heard();
    A().maskA = A().maskB = 0;
    Open();
    EXPECT_TRUE(m_heard.createSlots.empty()) << "an account without content cannot create";
    EXPECT_TRUE(Kid(C_ACCT_RESTRICT));
}

// The client already holds the current character, so the play notification comes at once, without
// a request or an answer.
TEST_F(UiCharSelectTest, PlayingTheCurrentCharacterSendsNoRequest) {
    A().current = u"Alda";
    Open();
    FrameSendMsg(m_screen, UI_CHARSELECT_MSG_PLAY, u"Alda", nullptr);
    EXPECT_TRUE(A().played.empty());
    ASSERT_EQ(m_heard.plays.size(), 1u);
    const std::vector<uint8_t>& play = m_heard.plays[0];
    EXPECT_EQ(play[UI_CHAR_PLAY_KEY], 'A');
    EXPECT_EQ(LoadU16(play.data() + UI_CHAR_PLAY_NAME), u'A');
    // Index 1 is Alda, as the account keeps its records in SetUp order whatever the screen shows.
    EXPECT_EQ(LoadU32(play.data() + UI_CHAR_PLAY_SUMMARY_BYTES),
              LoadU32(A().records[1].data() + UI_CHAR_RECORD_SUMMARY_BYTES));
    EXPECT_EQ(LoadU32(play.data() + UI_CHAR_PLAY_STATUS), 1u) << "the first status: online";
}

// First the answers to a play request: 0 plays the character, 1 ends the wait without playing or
// showing an error, and 3003 shows an error. Then two characters whose name status stops them
// before any request is sent.
TEST_F(UiCharSelectTest, PlayAnswersAndNameStatuses) {
    A().records.push_back(MakeRecord(u"Evra", UI_CHAR_NAME_STATUS_RENAME));
    A().records.push_back(MakeRecord(u"Fenn", 41));
    Open();
    struct Case {
        const char16_t* name;
        bool asks;
        uint32_t answer; // ~0: none
        size_t plays;
        std::vector<std::pair<uint32_t, uint32_t>> kinds;
    };
    const Case cases[] = {
        {u"Brin", true, 0, 1, {}},
        {u"Brin", true, 1, 0, {}},
        {u"Brin", true, 3003, 0, {{NETCLI_EVENT_PLAY_CHAR, 3003}}},
    };
    for (const Case& c : cases) {
        A().played.clear();
        m_heard.plays.clear();
        E() = Errors();
        Select(c.name);
        Click(C_PLAY);
        EXPECT_EQ(A().played, (std::vector<std::u16string>{c.name}));
        EXPECT_FALSE(FrameIsEnabled(m_screen)) << "disabled until the answer";
        EXPECT_TRUE(Kid(C_WAIT_PLAY));
        Event(NETCLI_EVENT_PLAY_CHAR, Answer(c.answer));
        Step();
        EXPECT_TRUE(FrameIsEnabled(m_screen));
        EXPECT_EQ(m_heard.plays.size(), c.plays) << c.answer;
        EXPECT_EQ(E().kinds, c.kinds) << c.answer;
    }
    // Cleared once for both characters below, so the final check covers Evra as well as Fenn.
    A().played.clear();
    Select(u"Evra");
    Click(C_PLAY);
    ASSERT_TRUE(Kid(C_FORCED_RENAME)) << "name status 107 asks for a new name";
    EXPECT_FALSE(FrameIsEnabled(m_screen)) << "disabled while the dialog shows";
    CtlBtnClick(FrameGetChild(Kid(C_FORCED_RENAME), UI_CHAR_RENAME_BTN_CANCEL));
    Step();
    Step();
    EXPECT_FALSE(Kid(C_FORCED_RENAME));
    EXPECT_TRUE(FrameIsEnabled(m_screen)) << "enabled again once it is gone";
    Select(u"Fenn");
    Click(C_PLAY);
    EXPECT_EQ(E().codes, (std::vector<uint32_t>{41})) << "another status shows its error";
    EXPECT_TRUE(A().played.empty());
}

TEST_F(UiCharSelectTest, ACharacterGoneBeforeTheAnswerIsNotPlayed) {
    Open();
    Select(u"Brin");
    Click(C_PLAY);
    // Removed while the request is still pending, so the successful answer names a character the
    // account no longer has.
    A().records.erase(A().records.begin() + 2); // Brin
    m_heard = Heard();
    Event(NETCLI_EVENT_PLAY_CHAR, Answer(0));
    EXPECT_TRUE(m_heard.plays.empty());
    EXPECT_EQ(m_heard.slots, (std::vector<std::u16string>{u"Alda", u"Cora", u"-", u"-"}))
        << "the list is rebuilt from what the login client holds";
}

// Follows a delete from the dialog through cancel, success and failure, down to the last
// character. Slots are not closed up: Brin's slot 1 becomes a free card while Cora stays in 2 and
// Alda in 3.
TEST_F(UiCharSelectTest, DeletingKeepsTheOthersSlotsAndTheLastGoesToCreation) {
    A().slotOrder = u"\x03\x01\x02"; // Alda 3, Brin 1, Cora 2
    Open();
    EXPECT_EQ(m_heard.slots, (std::vector<std::u16string>{u"Brin", u"Cora", u"Alda", u"-"}));
    Select(u"Brin");
    Click(C_DELETE);
    // The delete dialog hands the typed name back; then the server answers.
    uint32_t dialog = FrameGetChild(m_screen, 15);
    ASSERT_TRUE(dialog);
    FrameNotify(dialog, 6, reinterpret_cast<uintptr_t>(u"Brin"), 0);
    EXPECT_EQ(A().deleted, (std::vector<std::u16string>{u"Brin"}));
    EXPECT_TRUE(Kid(C_WAIT_DELETE));
    FrameNotify(Kid(C_WAIT_DELETE), 7, 0, 0);
    EXPECT_EQ(A().cancelled, (std::vector<uint32_t>{12}));

    // The record has to go before the event is sent, because the screen rebuilds its list from the
    // account when the answer arrives. The wait was cancelled above, yet the answer is still acted
    // on.
    A().records.erase(A().records.begin() + 2);
    m_heard = Heard();
    Event(NETCLI_EVENT_DELETE_CHAR, Answer(0, u"Brin"));
    EXPECT_EQ(m_heard.gone, (std::vector<std::u16string>{u"Brin"}));
    EXPECT_EQ(m_heard.slots, (std::vector<std::u16string>{u"-", u"Cora", u"Alda", u"-"}))
        << "the others keep their slots";
    // The string shrinks with the list: Brin's entry is dropped from the middle, leaving 3 for
    // Alda and 2 for Cora.
    EXPECT_EQ(SlotOrder(), std::u16string(u"\x03\x02"));

    E() = Errors();
    Event(NETCLI_EVENT_DELETE_CHAR, Answer(17, u"Cora"));
    EXPECT_EQ(E().kinds,
              (std::vector<std::pair<uint32_t, uint32_t>>{{NETCLI_EVENT_DELETE_CHAR, 17}}));

    A().records = {MakeRecord(u"Alda")};
    Event(NETCLI_EVENT_DELETE_CHAR, Answer(0, u"Cora"));
    A().records.clear();
    // Reset after the previous delete, so the one creation expected can only come from the account
    // becoming empty.
    m_heard = Heard();
    Event(NETCLI_EVENT_DELETE_CHAR, Answer(0, u"Alda"));
    EXPECT_EQ(m_heard.createSlots, (std::vector<uintptr_t>{0})) << "the last one goes to creation";
}

TEST_F(UiCharSelectTest, ABoughtSlotAddsOneCardWithoutRebuilding) {
    Open();
    m_heard = Heard();
    // One more slot takes the cards from four to five. The exact id list proves that a single card
    // was added and no rebuild was announced.
    A().extraSlots = 3;
    FrameSendMsg(m_screen, UI_MSG_MISSION_CONTENT_MASKS, nullptr, nullptr);
    EXPECT_EQ(m_heard.ids, (std::vector<uint32_t>{UI_CHARSELECT_NOTIFY_SLOT}));
    EXPECT_EQ(m_heard.slots, (std::vector<std::u16string>{u"-"}));
    // Both masks remain 1, so the content value alone is enough to restrict the account.
    A().content = 0;
    FrameSendMsg(m_screen, UI_MSG_MISSION_CONTENT_MASKS, nullptr, nullptr);
    EXPECT_TRUE(Kid(C_ACCT_RESTRICT)) << "content gone from the account";
    Select(u"Alda");
    EXPECT_FALSE(FrameIsEnabled(Kid(C_PLAY)));
}

TEST_F(UiCharSelectTest, TheScenesUnterminatedNameFieldsSelect) {
    A().records.push_back(MakeRecord(u"Abcdefghijklmnopqrst")); // the full 20 units
    Open();
    // Places a full name directly before other text with no terminator between them. Reading on to
    // the first zero would give the name plus "xyz", which matches no character.
    struct {
        char16_t field[UI_CHAR_NAME_CHARS];
        char16_t after[4];
    } scene = {{}, {u'x', u'y', u'z', 0}};
    const std::u16string name = u"Abcdefghijklmnopqrst";
    std::copy(name.begin(), name.end(), scene.field);
    m_heard = Heard();
    FrameSendMsg(m_screen, UI_CHARSELECT_MSG_SELECT, scene.field, nullptr);
    int32_t selected = -2;
    FrameSendMsg(Kid(C_SELECTOR), UI_CHARSELECTOR_MSG_GET_SELECTED, nullptr, &selected);
    // Index 0, because "Ab" sorts before "Al" and the new character therefore precedes Alda.
    EXPECT_EQ(selected, 0) << "the name ends with its field";
    EXPECT_TRUE(m_heard.selected.empty()) << "a selection by the scene is not told back";
}

TEST_F(UiCharSelectTest, TheStoreOfferShowsTheServersFlags) {
    Open();
    EXPECT_FALSE(Kid(9)) << "no offer panel before the server's answer";
    std::vector<uint8_t> answer(8, 0);
    // The flags sit in the second 32-bit word of the answer; the first stays zero. The title is
    // compared in its coded form, against the encoding of the expected text id.
    StoreU32(answer.data() + 4, 0x4000);
    Event(NETCLI_EVENT_ACCOUNT_VALUE, answer);
    ASSERT_TRUE(Kid(9));
    std::u16string title;
    CtlTextGetCodedText(FrameGetChild(Kid(9), 1), &title);
    EXPECT_EQ(title, std::u16string(TextEncode(94707)));
}

TEST_F(UiCharSelectTest, ACardsActivationPlaysOrCreates) {
    // Cora is made current so that playing her needs no server answer and the notification can be
    // checked straight away.
    A().current = u"Cora";
    Open();
    UiCharSelectorNotice card = {u"Cora", 1, 2};
    FrameNotify(Kid(C_SELECTOR), UI_CHARSELECTOR_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&card),
                0);
    EXPECT_EQ(m_heard.plays.size(), 1u) << "a double click on a character plays it";
    // A null name marks a free card. The last field is its slot, and the screen must take it over,
    // as the query at the end expects 3 back.
    UiCharSelectorNotice empty = {nullptr, 1, 3};
    FrameNotify(Kid(C_SELECTOR), UI_CHARSELECTOR_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&empty),
                0);
    EXPECT_EQ(m_heard.createSlots.size(), 1u) << "on a free slot it starts creation";
    uint32_t slot = 0;
    FrameSendMsg(m_screen, UI_CHARSELECT_MSG_GET_SLOT, nullptr, &slot);
    EXPECT_EQ(slot, 3u);
}

} // namespace

} // namespace uichselect_test
