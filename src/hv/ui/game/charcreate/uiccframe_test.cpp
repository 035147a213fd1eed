/*
 * Drives the character creation screen by messages, clicks and broadcast events, and checks what
 * it shows, what it asks of the network and what it tells its parent. Tables of lambdas take the
 * place of the network, character and context services; those defined here record into one Script
 * reached through W(), which also holds the answers they give back. The fixture installs the
 * tables before a screen is made, since the screen calls them from its creation on. A test then
 * brings the screen to a state, usually the name state through GoToNameState(), triggers one
 * thing, and compares the script, the child frames and the logged notes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uicctest.h"

namespace uiccframe_test {

namespace {

using namespace uictltest;

// What the screen asked of the servers and the interface, in order.
struct Script {
    std::vector<std::u16string> characters; // the account's, in the login server's order
    // One line of text per request: "play Bryn", "cancel 17", or "create Bryn " followed by the
    // appearance number.
    std::vector<std::string> sent;
    // The argument of each message 81 that reached the pregame frame, repeats included.
    std::vector<uint32_t> cameras;
    // Two formats share this list: "kind" with child code, kind and code, and "code" with child
    // code, code and name.
    std::vector<std::string> errors;
    // The create call's return value; false plays a request that could not be sent.
    bool createGoesOut = true;
    // The pregame frame's answer to message 77. The slot byte is one higher, so 4 appears as \x05
    // in the order string.
    uint32_t createSlot = 4;
    // The account's own agent; profession events that carry another id must be ignored.
    uint32_t agent = 9;
    uint32_t overlays = 0;
    uint32_t releases = 0;
    // What the replaced name page answers, cut to the limit the screen asks for.
    std::u16string name = u"Bryn";
    // One character per existing character, each its slot number + 1; the screen reads it and
    // writes it back whole.
    std::u16string slotOrder;
    std::u16string lastName;
};

// The lambdas in the tables capture nothing, so they need a script with static lifetime. It
// outlives a test, which is why SetUp() assigns a new one.
Script& W() {
    static Script s_script;
    return s_script;
}

// Cuts each unit to one char, which keeps only ASCII names intact. A null pointer gives an empty
// string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// Filled by position: the order of the lambdas must follow the fields of UiCharCreateNet.
const UiCharCreateNet NET = {
    [](unsigned index, uint8_t out[132]) {
        // Past the last character the answer is false and the record is left untouched.
        if (index >= W().characters.size())
            return false;
        std::memset(out, 0, 132);
        const std::u16string& name = W().characters[index];
        // The name is copied without a terminator; the cleared record behind it supplies one.
        std::memcpy(out + UI_CHAR_RECORD_NAME, name.data(), name.size() * 2);
        return true;
    },
    [](const char16_t* name) { W().sent.push_back("play " + Narrow(name)); },
    [](uint32_t kind) { W().sent.push_back("cancel " + std::to_string(kind)); },
    [](const char16_t* name, uint32_t appearance) {
        // Recorded before the result is given, so a request that fails to go out is listed too.
        W().sent.push_back("create " + Narrow(name) + " " + std::to_string(appearance));
        return W().createGoesOut;
    },
    [] { return W().agent; },
    [] { ++W().releases; },
    [] { ++W().overlays; },
    [] { return W().slotOrder; },
    [](const std::u16string& order) { W().slotOrder = order; },
    [](const char16_t* name) { W().lastName = name; },
};

const UiCharServices CHAR_SERVICES = {
    nullptr,
    [](uint32_t, uint32_t childCode, uint32_t kind, uint32_t code) {
        // Child code, kind and code in this order: "kind 18 35 5" is kind 35 with code 5, shown as
        // child 18.
        W().errors.push_back("kind " + std::to_string(childCode) + " " + std::to_string(kind) +
                             " " + std::to_string(code));
        return 0u;
    },
    nullptr,
    nullptr,
    nullptr,
    [](uint32_t, uint32_t childCode, uint32_t code, const char16_t* param) {
        W().errors.push_back("code " + std::to_string(childCode) + " " + std::to_string(code) +
                             " " + Narrow(param));
        return 0u;
    },
    // The panel art class: a class that only passes messages on, found by its address.
    [](const FrameMsgHdr* hdr, const void* arg, void* out) { return FrameDefProc(hdr, arg, out); },
};

// Holds two parent frames: m_parent gets the screen's notes, while m_pregame is handed to the
// screen as a parameter, takes its camera messages and answers its slot query.
class CharCreateFrame : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // the state bar's marks come from an image list
        // Must come before MakeScreen(): the screen already records an overlay call and a camera
        // while it is being created.
        W() = Script();
        // Fixed seeds repeat the same random sequence in each test.
        RandomSeed(7, 11);
        CharCreateCtxSetServicesForTest(&uicctest::ContextServices());
        uicctest::C() = uicctest::ContextScript();
        UiCharCreateSetNetForTest(&NET);
        UiCharSetServices(&CHAR_SERVICES);
        m_parent = MakeParent();
        m_pregame = MakeParent();
        // Returns ~0u even after answering 77, the same value the name page's hook returns for
        // messages it does not handle; the answer travels through out.
        T().hooks[m_pregame] = [](const FrameMsgHdr* hdr, const void* arg, void* out) -> uint32_t {
            // The camera number is the pointer value itself, so arg must not be dereferenced here.
            if (hdr->msgId == 81)
                W().cameras.push_back(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            if (hdr->msgId == 77)
                *static_cast<uint32_t*>(out) = W().createSlot;
            return ~0u;
        };
    }
    // The tables are process-wide, so each setter gets null to keep them from reaching later
    // tests.
    void TearDown() override {
        UiCharSetServices(nullptr);
        UiCharCreateSetNetForTest(nullptr);
        CharCreateCtxSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }

    // The parameters are a local array passed by address, so the screen has to read them during
    // FrameCreate. m_screen keeps only the latest screen; tests that make several destroy the old
    // one first.
    uint32_t MakeScreen(bool pvp = false) {
        const uintptr_t params[2] = {pvp ? 1u : 0u, m_pregame};
        m_screen = FrameCreate(m_parent, 0x80, 3, UiCharCreateFrameProc,
                               reinterpret_cast<uintptr_t>(params), nullptr);
        return m_screen;
    }
    // Stays null if the screen does not answer, and the tests use the result without a check.
    UiCharCreateContext* Ctx() const {
        UiCharCreateContext* ctx = nullptr;
        FrameSendMsg(m_screen, UI_CC_MSG_GET_CONTEXT, nullptr, &ctx);
        return ctx;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_screen, code); }
    void Click(uint32_t code) { FrameSendMsg(Child(code), CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    // Shown children of the screen, by code, below the dialogs.
    std::vector<uint32_t> Shown() const {
        // Codes are collected in ascending order, so expected lists must be sorted the same way. A
        // code without a child is skipped, because some pages are made only when their state is
        // first entered.
        std::vector<uint32_t> shown;
        for (uint32_t code = 0; code < UI_CC_PAGES; ++code) {
            if (Child(code) && FrameIsShown(Child(code)))
                shown.push_back(code);
        }
        return shown;
    }
    // Puts a name page that answers the screen's name query in place of the stand-in.
    void GoToNameState() {
        // Entering the state first lets the screen make its own name page; only then can that page
        // be destroyed and another created under the same code.
        CharCreateCtxSetState(Ctx(), UI_CC_STATE_NAME);
        FrameDestroy(Child(UI_CC_NAME));
        const uint32_t page = FrameCreate(m_screen, 0, UI_CC_NAME, LogProc, 0, nullptr);
        T().hooks[page] = [](const FrameMsgHdr* hdr, const void* arg, void* out) -> uint32_t {
            if (hdr->msgId != UI_CC_MSG_GET_NAME)
                return ~0u;
            // The limit arrives as the pointer value and counts characters without the terminator,
            // so the caller's buffer needs room for limit + 1.
            const size_t limit = reinterpret_cast<uintptr_t>(arg);
            std::u16string name = W().name.substr(0, limit);
            std::memcpy(out, name.c_str(), (name.size() + 1) * 2);
            return 1;
        };
        CharCreateCtxEndRequest(Ctx()); // the chapter's profession went out with no answer
        CharCreateCtxSetNameReady(Ctx(), true);
        // Has the screen look again at whether creation is allowed, now that no request is pending
        // and the name is ready; the tests expect an enabled create button from here on.
        FrameBroadcastMsg(CHAR_CREATE_MSG_ALLOWED, nullptr, nullptr);
        // Drops the requests made on the way here, so that a test can compare the whole list with
        // its own.
        W().sent.clear();
    }
    // Returns the screen's notes as {id, param1} and empties the whole log, other frames' notes
    // included. A second call therefore sees only what was raised since the first.
    std::vector<std::pair<uint32_t, uintptr_t>> ScreenNotes() {
        std::vector<std::pair<uint32_t, uintptr_t>> notes;
        for (const Note& n : m_notes) {
            if (n.child == m_screen)
                notes.push_back({n.id, n.param1});
        }
        m_notes.clear();
        return notes;
    }
    // Delivers the server's answer to the play request as a posted message with a four-byte
    // result. The payload is a local buffer, so it must be used up within the send.
    void PlayAnswer(uint32_t result) {
        uint8_t data[4];
        std::memcpy(data, &result, 4);
        FramePostedMsg msg = {NETCLI_EVENT_PLAY_CHAR, 0, 4, data};
        IFrameSend(m_screen, FRAME_MSG_POSTED, &msg, nullptr);
    }
    // Starting from a zeroed record gives the name its terminator. summaryBytes is stored as
    // given, whatever the summary holds, so a test can state a size beyond the limit.
    static UiCharCreated Created(const char16_t* name, uint32_t summaryBytes) {
        UiCharCreated created = {};
        created.key[0] = 0x11;
        std::memcpy(created.name, name, std::char_traits<char16_t>::length(name) * 2);
        created.mission = 148;
        created.summaryBytes = summaryBytes;
        created.summary[0] = 0xAB;
        return created;
    }
    // Starts at 0, so a query that nobody answers reads as "no".
    uint32_t Query(uint32_t msg) const {
        uint32_t answer = 0;
        FrameBroadcastMsg(msg, nullptr, &answer);
        return answer;
    }

    uint32_t m_parent = 0;
    uint32_t m_pregame = 0;
    uint32_t m_screen = 0;
};

// Walks forward through the states with Next and partly back with Prev, comparing children, title
// and camera at each stop on the way forward.
TEST_F(CharCreateFrame, EachStateShowsItsPagesTitleAndCamera) {
    struct Row {
        std::vector<uint32_t> shown;
        uint32_t title;
    };
    // Indexed by state: the child codes Shown() must return, then the title's text id.
    const Row rows[CHAR_CREATE_STATES] = {
        {{3, 9, 10, 12, 14}, 362},       {{7, 9, 12, 13, 14}, 364},
        {{8, 9, 12, 13, 14}, 366},       {{0, 4, 9, 12, 13, 14}, 360},
        {{1, 4, 5, 9, 12, 13, 14}, 361}, {{2, 4, 6, 9, 11, 13, 14}, 365},
    };
    MakeScreen();
    ASSERT_TRUE(m_screen);
    EXPECT_EQ(W().overlays, 1u);
    EXPECT_TRUE(Child(UI_CC_DOLL)) << "the doll is made at start, hidden until state 3";
    for (uint32_t state = 0; state < CHAR_CREATE_STATES; ++state) {
        SCOPED_TRACE(testing::Message() << "state " << state);
        EXPECT_EQ(Ctx()->state, state);
        EXPECT_EQ(Shown(), rows[state].shown);
        std::u16string title;
        CtlTextGetCodedText(Child(UI_CC_TITLE), &title);
        EXPECT_EQ(title, TextEncode(rows[state].title));
        // The last state is left without a click, so the loop ends in state 5.
        if (state + 1 < CHAR_CREATE_STATES)
            Click(UI_CC_NEXT);
    }
    // Four steps lead from state 5 to state 1. The camera list then has ten entries: 0, 0, 0, 2,
    // 1, 3 for states 0 to 5 on the way forward, and 1, 2, 3, 3 for states 4 to 1 on the way back.
    Click(UI_CC_PREV);
    Click(UI_CC_PREV);
    Click(UI_CC_PREV);
    Click(UI_CC_PREV);
    EXPECT_EQ(Ctx()->state, UI_CC_STATE_PROFESSION);
    // The overview until the character was seen, then the name camera in the first states.
    EXPECT_EQ(W().cameras, (std::vector<uint32_t>{0, 0, 0, 2, 1, 3, 1, 2, 3, 3}));
    FrameDestroy(m_screen);
    EXPECT_EQ(W().releases, 1u);
}

TEST_F(CharCreateFrame, StateBarItemsJumpAndLabelOnlyTheCurrentState) {
    MakeScreen();
    const uint32_t bar = Child(UI_CC_STATE_BAR);
    // Plays an item's mouse-down notice to the bar directly, so no pointer position or layout is
    // needed.
    auto press = [&](uint32_t item, uint32_t button) {
        FrameMouseMsg mouse = {};
        mouse.button = button;
        FrameNotifyMsg msg = {FrameGetChild(bar, item), item, FRAME_NOTIFY_MOUSE_DOWN,
                              reinterpret_cast<uintptr_t>(&mouse), 0};
        IFrameSend(bar, FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
    };
    press(4, 1);
    EXPECT_EQ(Ctx()->state, UI_CC_STATE_CHAPTER) << "only the left button jumps";
    press(4, 0);
    EXPECT_EQ(Ctx()->state, UI_CC_STATE_BODY);
    // Child 1 of an item is its label, which only item 4, the current one, may show.
    for (uint32_t item = 0; item < CHAR_CREATE_STATES; ++item)
        EXPECT_EQ(FrameIsShown(FrameGetChild(FrameGetChild(bar, item), 1)) != 0, item == 4)
            << "item " << item;
    // The current item stands on its label plate; the others show their mark, the states
    // before it with the done mark over it.
    FrameSetRect(bar, {0, 0}, {1024, 64}); // no forms in the test: the bar has no size yet
    Step();
    // Item 5 lies after the current state and so draws the bare mark; its picture is the reference
    // for the other items.
    const std::vector<Piece> mark = LayerPieces(FrameGetChild(bar, 5), 0);
    ASSERT_EQ(mark.size(), 1u) << "a state after the current one: its mark";
    for (uint32_t item = 0; item < 4; ++item) {
        const std::vector<Piece> pieces = LayerPieces(FrameGetChild(bar, item), 0);
        // Stops the test on a wrong count, since pieces[0] is read next.
        ASSERT_EQ(pieces.size(), 2u) << "item " << item << ": the mark and the done mark";
        EXPECT_EQ(pieces[0].what, mark[0].what);
    }
    for (const Piece& piece : LayerPieces(FrameGetChild(bar, 4), 0))
        EXPECT_NE(piece.what, mark[0].what) << "the current item shows its plate, no mark";
}

TEST(CharCreatePlate, EndsKeepTheirWidthAndTheMiddleStretches) {
    UiCtlBandVertex plate[UI_CTL_BAND_VERTICES];
    // Left 10, width 100, height 32. Each end is half the height wide, 16, so the columns stand at
    // 10, 26, 94 and 110. Both inner columns have u 0.5, which stretches one texture column across
    // the 68 between them.
    UiCharCreatePlateVertices(10, 100, 32, plate);
    const float xs[4] = {10, 26, 94, 110};
    const float us[4] = {0, 0.5f, 0.5f, 0};
    for (uint32_t column = 0; column < 4; ++column) {
        for (uint32_t row = 0; row < 2; ++row) {
            // Vertices come in pairs per column, top then bottom: column 2, bottom, is plate[5].
            const UiCtlBandVertex& v = plate[2 * column + row];
            EXPECT_FLOAT_EQ(v.x, xs[column]) << "column " << column;
            EXPECT_FLOAT_EQ(v.u, us[column]) << "column " << column;
            EXPECT_FLOAT_EQ(v.y, row ? 32.0f : 0.0f);
            EXPECT_FLOAT_EQ(v.v, row ? 1.0f : 0.0f);
        }
    }
    // Two ends of 16 would need 32, but the width is 20, so each gets 10 and both inner columns
    // meet at x = 10.
    UiCharCreatePlateVertices(0, 20, 32, plate); // narrower than two ends: they share it
    EXPECT_FLOAT_EQ(plate[2].x, 10);
    EXPECT_FLOAT_EQ(plate[4].x, 10);
}

// The cancel is announced once as a note and also remembered, so a later query still answers 1.
TEST_F(CharCreateFrame, CancelTellsTheParentAndAnswersTheQuery) {
    MakeScreen(true);
    EXPECT_TRUE(CharCreateCtxTestFlag(Ctx(), CHAR_CREATE_FLAG_PVP));
    EXPECT_EQ(Query(UI_CC_MSG_CANCELLED), 0u);
    Click(UI_CC_CANCEL);
    EXPECT_EQ(ScreenNotes(),
              (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_CC_NOTIFY_CANCEL, 0}}));
    EXPECT_EQ(Query(UI_CC_MSG_CANCELLED), 1u);
}

TEST_F(CharCreateFrame, CreateIsEnabledOnlyWhileCreationIsAllowed) {
    MakeScreen();
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_NAME);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CC_CREATE))) << "no name yet";
    GoToNameState();
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CC_CREATE)));
    // A pending request blocks creation even though the name is still ready; the broadcast makes
    // the screen apply that to the button.
    CharCreateCtxBeginRequest(Ctx());
    FrameBroadcastMsg(CHAR_CREATE_MSG_ALLOWED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_CC_CREATE))) << "a request to the server is pending";
}

// The help panel and the create button are made on the first entry into the name state and
// only shown again later; the button is born disabled while creation is not allowed.
TEST_F(CharCreateFrame, NameStatePagesAreMadeOnceAndTheCreateButtonBornDisabled) {
    MakeScreen();
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_NAME);
    // Both children are kept by id, so that a second creation under the same code would show as a
    // different id below.
    const uint32_t help = Child(2);
    const uint32_t create = Child(UI_CC_CREATE);
    ASSERT_TRUE(help && create);
    EXPECT_TRUE(FrameTestStyles(create, FRAME_STYLE_DISABLED)) << "made while not allowed";
    EXPECT_TRUE(FrameHasClass(help, CHAR_SERVICES.panelClass)) << "the panel art class";
    EXPECT_TRUE(FrameGetChild(help, 0) && FrameGetChild(help, 1)) << "its text and picture";
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_BODY);
    EXPECT_FALSE(FrameIsShown(help));
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_NAME);
    EXPECT_EQ(Child(2), help) << "no second help panel";
    EXPECT_EQ(Child(UI_CC_CREATE), create) << "no second create button";
    EXPECT_TRUE(FrameIsShown(help));
    // Made while allowed, the button carries no disabled style.
    FrameDestroy(m_screen);
    MakeScreen();
    GoToNameState();
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_BODY);
    // Removing the button forces the next entry into the name state to make it anew, this time
    // while creation is allowed.
    FrameDestroy(Child(UI_CC_CREATE));
    CharCreateCtxSetState(Ctx(), UI_CC_STATE_NAME);
    ASSERT_TRUE(Child(UI_CC_CREATE));
    EXPECT_FALSE(FrameTestStyles(Child(UI_CC_CREATE), FRAME_STYLE_DISABLED));
}

// The new character's slot byte (the scene's number + 1) goes in at its name's place among
// the account's names sorted, so the select screen lists it there.
TEST_F(CharCreateFrame, CreateRequestInsertsTheSlotAtTheNamesPlace) {
    struct Case {
        std::u16string name;
        std::u16string order;
    };
    // The account's names sort as Alda, Corin, Dana, and the new byte is 4 + 1 = 5. One name sorts
    // before Bryn, so \x05 goes in at index 1; three sort before Zed, index 3; none before Aaron,
    // index 0. The old bytes keep their order.
    const Case cases[] = {
        {u"Bryn", u"\x01\x05\x03\x02"}, // after Alda, before Corin
        {u"Zed", u"\x01\x03\x02\x05"},  // after every name
        {u"Aaron", u"\x05\x01\x03\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name " << Narrow(c.name.c_str()));
        W().characters = {u"Dana", u"Alda", u"Corin"};
        W().name = c.name;
        W().sent.clear();
        // Set again for each case, because the request before it wrote its own order back.
        W().slotOrder = u"\x01\x03\x02";
        MakeScreen();
        GoToNameState();
        const uint32_t appearance = CharCreateCtxGetCurrent(Ctx());
        Click(UI_CC_CREATE);
        EXPECT_EQ(W().slotOrder, c.order);
        EXPECT_EQ(W().sent, (std::vector<std::string>{"create " + Narrow(c.name.c_str()) + " " +
                                                      std::to_string(appearance)}));
        EXPECT_TRUE(Child(UI_CC_NET_WAIT)) << "the request shows the network wait";
        EXPECT_FALSE(FrameIsEnabled(Child(UI_CC_NEXT)) || FrameIsEnabled(Child(UI_CC_CREATE)));
        FrameDestroy(m_screen);
    }
}

TEST_F(CharCreateFrame, RequestsThatCannotGoOutOrWaitTooLongGiveThePagesBack) {
    MakeScreen();
    GoToNameState();
    // The request is refused at once, so the screen must end its waiting state itself; no answer
    // will come to do it.
    W().createGoesOut = false;
    Click(UI_CC_CREATE);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CC_CREATE))) << "nothing was sent: nothing to wait for";
    EXPECT_FALSE(Child(UI_CC_NET_WAIT));

    W().createGoesOut = true;
    Click(UI_CC_CREATE);
    // Raises the wait dialog's cancel notice, after which the dialog must be gone and the button
    // usable again.
    FrameNotify(Child(UI_CC_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    EXPECT_FALSE(Child(UI_CC_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CC_CREATE)));
}

TEST_F(CharCreateFrame, FailedCreationShowsTheCodeWithTheName) {
    MakeScreen();
    GoToNameState();
    Click(UI_CC_CREATE);
    // The error code travels as the pointer value. The screen shows it as child 17 and adds the
    // name: "code 17 104 Bryn".
    FrameBroadcastMsg(UI_CC_EVENT_CREATE_FAILED, reinterpret_cast<const void*>(uintptr_t(104)),
                      nullptr);
    EXPECT_EQ(W().errors, (std::vector<std::string>{"code 17 104 Bryn"}));
    EXPECT_FALSE(Child(UI_CC_NET_WAIT));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_CC_CREATE)));
}

TEST_F(CharCreateFrame, CreatedCharacterIsPlayedAndHandedToTheParent) {
    struct Case {
        uint32_t result;
        uint32_t summaryBytes;
        std::vector<std::pair<uint32_t, uint32_t>> notes; // id, summary bytes passed on
        std::vector<std::string> errors;
    };
    // Result 0 hands the record to the parent, 1 sends the player back to login, and another value
    // such as 5 raises an error dialog and no note. A summary of 65 bytes still counts as created,
    // but its size is passed on as 0.
    const Case cases[] = {
        {0, 12, {{UI_CC_NOTIFY_CREATED, 12}}, {}},
        {0, 65, {{UI_CC_NOTIFY_CREATED, 0}}, {}}, // a summary past 64 bytes is dropped
        {1, 12, {{UI_CC_NOTIFY_BACK_TO_LOGIN, 0}}, {}},
        {5, 12, {}, {"kind 18 35 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << ", " << c.summaryBytes);
        W().sent.clear();
        W().errors.clear();
        MakeScreen();
        GoToNameState();
        // Must outlive the broadcast: the same record is sent twice in this pass.
        const UiCharCreated created = Created(u"Bryn", c.summaryBytes);
        FrameBroadcastMsg(UI_CC_EVENT_CREATED, &created, nullptr);
        EXPECT_EQ(W().lastName, u"Bryn");
        EXPECT_TRUE(Ctx()->locked);
        EXPECT_EQ(W().sent, (std::vector<std::string>{"play Bryn"}));
        EXPECT_TRUE(Child(UI_CC_NET_WAIT));
        EXPECT_FALSE(FrameIsEnabled(Child(UI_CC_CREATE)));
        EXPECT_EQ(Query(UI_CC_MSG_PLAY_PENDING), 1u);
        FrameBroadcastMsg(UI_CC_EVENT_CREATED, &created, nullptr);
        EXPECT_EQ(W().sent.size(), 1u) << "a repeated event does not play twice";
        // Leaves only the notes that the play answer raises.
        m_notes.clear();

        PlayAnswer(c.result);
        EXPECT_EQ(Query(UI_CC_MSG_PLAY_PENDING), 0u);
        EXPECT_FALSE(Child(UI_CC_NET_WAIT));
        std::vector<std::pair<uint32_t, uint32_t>> notes;
        for (const Note& n : m_notes) {
            if (n.child != m_screen)
                continue;
            uint32_t bytes = 0;
            // Only this note carries a record in param1; for the others the byte count stays 0.
            // The record is read after PlayAnswer() has returned, so it has to stay valid beyond
            // the notification.
            if (n.id == UI_CC_NOTIFY_CREATED) {
                const UiCharCreated* record = reinterpret_cast<const UiCharCreated*>(n.param1);
                EXPECT_EQ(std::u16string(record->name), u"Bryn");
                EXPECT_EQ(record->mission, 148u);
                EXPECT_EQ(record->key[0], 0x11u);
                bytes = record->summaryBytes;
            }
            notes.push_back({n.id, bytes});
        }
        m_notes.clear();
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(W().errors, c.errors);
        PlayAnswer(0);
        EXPECT_TRUE(ScreenNotes().empty()) << "a second answer finds nothing pending";
        FrameDestroy(m_screen);
    }
}

// The play request's network wait must not hang: its button cancels the request, whose
// answer (1) leads back to login.
TEST_F(CharCreateFrame, NetworkWaitCancelsThePlayRequest) {
    MakeScreen();
    const UiCharCreated created = Created(u"Bryn", 0);
    // The event is sent in the first state, without a create request before it; the play request
    // still goes out.
    FrameBroadcastMsg(UI_CC_EVENT_CREATED, &created, nullptr);
    W().sent.clear();
    FrameNotify(Child(UI_CC_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    // Cancelling only sends the cancel request. The way back to login starts with the answer that
    // follows.
    EXPECT_EQ(W().sent, (std::vector<std::string>{"cancel 17"}));
    PlayAnswer(1);
    EXPECT_EQ(ScreenNotes(),
              (std::vector<std::pair<uint32_t, uintptr_t>>{{UI_CC_NOTIFY_BACK_TO_LOGIN, 0}}));
}

TEST_F(CharCreateFrame, ProfessionAnswersCountOnlyForTheOwnAgent) {
    MakeScreen();
    // The first word is the agent and the second the profession. Agent 3 is not the script's 9, so
    // the profession stays 1 although the event says 6.
    const uint32_t other[3] = {3, 6, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION, other, nullptr);
    EXPECT_EQ(Ctx()->profession, 1u);
    const uint32_t own[3] = {W().agent, 6, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION, own, nullptr);
    EXPECT_EQ(Ctx()->profession, 6u);
}

} // namespace

} // namespace uiccframe_test
