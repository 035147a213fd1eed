/*
 * Drives the view's floating dialogs against a plain 1024 by 768 frame and checks what they leave
 * behind: child frames, window preferences, labels and messages to neighbouring windows. The
 * fixture resets the shared view state, switches every row's saved visibility off and hooks the
 * frame so that Route passes child notifications, key remaps and placement events to the GmView
 * functions. Tests open dialogs through Open, which supplies the records some of them need and
 * runs inside a tick. Results are read back through OpenNames, the preference getters and the logs
 * kept by Child and RecordBroadcast. The table tests need no frames, and a second fixture uses
 * agent views to check GmViewIsOtherPlayer.
 */
#include "hv/ui/game/dialog/gmselectmission.h"
#include "hv/ui/game/dialog/gmvote.h"
#include "hv/ui/game/map/gmmapwindow.h"
#include "hv/ui/game/skill/gmskcapture.h"
#include "hv/ui/game/skill/gmskplace.h"
#include "hv/ui/game/skill/gmsktome.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmdialogs.h"

#include <gtest/gtest.h>

#include "base/services/url.h"
#include "engine/gr/img/imgapi.h"

#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/oskeys.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constkey.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlprogress.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/commander/gmpetcommander.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/dialog/gmnpc.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/feat/featapi.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invaux.h"
#include "hv/ui/game/inventory/invequipment.h"
#include "hv/ui/game/inventory/invsalvage.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/trade/gmtrade.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uigame.h"

namespace gmdialogs_test {

namespace {

using namespace uictltest;

// One bit per start-menu item, as GmStartMenuForceAvailableForTest takes them. With 17 items,
// numbered 0 to 16, this is 0x1FFFF; a mask of 1u << 7 would offer item 7 alone.
constexpr uint32_t ALL_ITEMS = (1u << START_MENU_ITEMS) - 1;

// The list sits behind a function because the broadcast hook is a plain function with no fixture
// to reach. It outlives each test, so SetUp clears it.
std::vector<uint32_t>& Broadcasts() {
    static std::vector<uint32_t> s_ids;
    return s_ids;
}

// Keeps just the message id, in sending order. The arguments are dropped, so tests can ask whether
// a broadcast went out but not what it carried.
void RecordBroadcast(uint32_t msgId, const void*, void*) {
    Broadcasts().push_back(msgId);
}

// A class that refuses to close.
uint32_t VetoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The refusal is the 1 written through out. The query must not go on to FrameDefProc, which
    // could give its own answer, while other messages do go on, so the dialog otherwise behaves
    // normally.
    if (hdr->msgId == FRAME_MSG_CLOSE_QUERY) {
        *static_cast<uint32_t*>(out) = 1;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// A class that notes every activation of the popup it sits on.
std::vector<uint32_t>& Activations() {
    static std::vector<uint32_t> s_frames;
    return s_frames;
}

// The argument of this message is a plain number carried in the pointer, so it is compared and not
// dereferenced. Only the value 1 is noted; the frame id tells which popup it was.
uint32_t ActivationSpyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_POPUP_ACTIVE && reinterpret_cast<uintptr_t>(arg) == 1)
        Activations().push_back(hdr->frameId);
    return FrameDefProc(hdr, arg, out);
}

std::string Narrowed(const std::u16string& text) {
    return frtest::Narrow(text.c_str());
}

// A plain frame stands in for the game view: it routes its dialogs' notifications, the key
// bindings broadcast and the placement event as the view does.
class GmDialogs : public UiEventControlTest {
protected:
    // Prepares the world in a fixed order: the base fixture first, since frames are made after it,
    // then the global view state, and last the view frame with its hook. The view state and the
    // broadcast log are shared by the whole process, so each test has to start by emptying them.
    void SetUp() override {
        ImgStartup(); // as the program does: the map window builds textures
        UiEventControlTest::SetUp();
        ImgStartup(); // as the program does: the score chart's graph makes textures
        // The draw table's art is named, not loaded: the commanders' bars may not tint it.
        static const UiProgressDevice s_noDevice = {[](HandleRec*, const ConstColorAdjust&) {},
                                                    [](uint32_t, HandleRec* const*) {}, nullptr};
        UiProgressSetDeviceForTest(&s_noDevice);
        GmAbsentCalls().clear();
        // The help guide's window reads its record, which lives with the game interface; its
        // links build their addresses in the language the shell sets at start-up.
        UrlSetLanguage(0);
        // The record is created once per test and TearDown destroys it again. The check keeps a
        // record that already exists from being created a second time.
        if (!HelpGuideExists())
            HelpGuideCreate();
        // Availability is forced with an empty mask, so no start-menu item may act until a test
        // passes a mask of its own. Tests of dialogs opened directly are not affected by it.
        GmStartMenuForceAvailableForTest(true, 0);
        Broadcasts().clear();
        FrameSetBroadcastHook(RecordBroadcast);
        // The whole state is reset before the new frame is entered below; the other way round
        // would wipe the frame again. This also clears hiddenBits and lastTradeCloseMs left by an
        // earlier test.
        GmViewGetState() = {};
        m_view = MakeAt(0, 0, 0, 1024, 768);
        GmViewGetState().frame = m_view;
        // Key remaps and placement events are broadcast and do not come as a child's notification,
        // so the view registers for both. Route has a case for each of them.
        FrameRegisterMsg(m_view, FRAME_MSG_KEY_REMAP);
        FrameRegisterMsg(m_view, UI_MSG_WINDOW_PLACED);
        // The hook captures the fixture, so it must not outlive it; TearDown erases it before
        // anything else.
        T().hooks[m_view] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            return Route(hdr, arg);
        };
        // Rows without a preference carry PREF_WINDOWS, which is one past the last valid index, so
        // they are skipped. Starting with every saved state off lets a later true be credited to
        // the code under test.
        InTick([] {
            for (const GmFloatingDialogDef& row : s_floatingDialogs)
                if (row.windowPref < PREF_WINDOWS)
                    PrefSetWindowVisible(row.windowPref, false);
        });
    }
    // The hooks go first because they point into this fixture and the base tear-down could still
    // cause messages. The help guide's record is destroyed after the base tear-down, because its
    // window reads that record.
    void TearDown() override {
        T().hooks.erase(m_view);
        for (auto& [id, hook] : m_children)
            T().hooks.erase(id);
        FrameSetBroadcastHook(nullptr);
        GmStartMenuForceAvailableForTest(false, 0);
        GmViewGetState() = {};
        UiEventControlTest::TearDown();
        if (HelpGuideExists())
            HelpGuideDestroy();
        UiProgressSetDeviceForTest(nullptr);
    }

    // Plays the view's message procedure. It returns 0 for a message it has taken and ~0u for one
    // it leaves alone, the same value the hook in Child returns after logging.
    uint32_t Route(const FrameMsgHdr* hdr, const void* arg) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
            // The range check has to come before the subtraction below, which is unsigned: child
            // code 17 would turn into dialog 4294967295. Code 26 becomes dialog 8, the attributes.
            if (n->childCode < GM_CONTROL_DIALOG_FIRST || n->childCode > GM_CONTROL_DIALOG_LAST)
                return ~0u;
            // Whether the table handled the notification is dropped here. An answer for the sender
            // travels through param2, which is the address of the sender's variable; a test that
            // needs the return value calls the function directly.
            GmViewOnDialogNotify(m_view, n->childCode - GM_CONTROL_DIALOG_FIRST, n->notifyId,
                                 reinterpret_cast<const void*>(n->param1),
                                 reinterpret_cast<void*>(n->param2));
            return 0;
        }
        case FRAME_MSG_KEY_REMAP:
            GmViewRefreshDialogLabels(m_view);
            return 0;
        case UI_MSG_WINDOW_PLACED:
            // The event's argument points at the id of the window that was placed. It may be a
            // frame that does not belong to this view, and GmViewOnPlacementChanged is expected to
            // sort that out.
            GmViewOnPlacementChanged(m_view, *static_cast<const uint32_t*>(arg));
            return 0;
        default:
            return ~0u;
        }
    }

    // Gives 0 when the dialog is closed. The lookup goes by child code, so it also finds a plain
    // frame that Child made at a dialog's code.
    uint32_t Dialog(uint32_t dialog) {
        return FrameGetChild(m_view, GM_CONTROL_DIALOG_FIRST + dialog);
    }
    // Opens or closes a dialog and returns what GmViewOpenDialog returned. Dialogs that need a
    // record to open get a default one, unless the caller passed a parameter of its own. The
    // defaults are static, so their addresses stay good after this call returns. They are filled
    // in for a close as well, so closing one of these dialogs also passes a parameter.
    uint32_t Open(uint32_t dialog, bool open = true, uintptr_t parameter = 0) {
        // The vote window opens on the character client's name notice only.
        static const GmVoteCreate s_notice = {1, u"Zhed Shadowhoof"};
        if (dialog == DLG_VOTE && !parameter)
            parameter = reinterpret_cast<uintptr_t>(&s_notice);
        // The mission selection opens on the party window's offered lists only.
        static const std::vector<uint32_t> s_missions = {77}, s_foes = {1, 838, 839};
        static const GmSelectMissionLists s_offer = {&s_missions, &s_foes};
        if (dialog == DLG_SELECT_MISSION && !parameter)
            parameter = reinterpret_cast<uintptr_t>(&s_offer);
        // The announcement shows the server's coded text it opens on.
        static const char16_t* const s_announcement = u"\x0108\x0101";
        if (dialog == DLG_ANNOUNCEMENT && !parameter)
            parameter = reinterpret_cast<uintptr_t>(s_announcement);
        // The hair style window opens over a character's look only (a profession, a sex).
        static const uint32_t s_look = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
        // Set for every dialog, whichever is asked for, and taken back after the call, so the
        // appearance is in force during opening only.
        GmHairSetAppearanceForTest(&s_look);
        // The skill dialogs open on their offers: the character client's lists, the placed
        // skill, the tome.
        static const uint32_t s_ids[2] = {501, 11};
        // One small array backs two lists of one entry each: the first starts at s_ids and holds
        // 501, the second starts at s_ids + 1 and holds 11.
        static const GmSkillCaptureCreate s_capture = {0, 1, s_ids, 1, s_ids + 1};
        static const GmSkillPlaceCreate s_place = {11, 0, 0};
        static const GmSkillTomeCreate s_tome = {9, 1, 0};
        const std::pair<uint32_t, const void*> skillOffers[] = {{DLG_SKILL_CAPTURE, &s_capture},
                                                                {DLG_SKILL_PLACE, &s_place},
                                                                {DLG_SKILL_TOME, &s_tome}};
        for (const auto& [skillDialog, offer] : skillOffers)
            if (dialog == skillDialog && !parameter)
                parameter = reinterpret_cast<uintptr_t>(offer);
        uint32_t result = 0;
        // The call is synchronous inside the tick, so result is set by the time InTick returns,
        // and capturing it by reference is sound.
        InTick([&] { result = GmViewOpenDialog(m_view, dialog, open, parameter); });
        GmHairSetAppearanceForTest(nullptr);
        return result;
    }
    void Toggle(uint32_t dialog) {
        InTick([&] { GmViewToggleDialog(m_view, dialog, 0); });
    }
    void SetVisible(uint32_t pref, bool visible) {
        InTick([&] { PrefSetWindowVisible(pref, visible); });
    }
    // The names of the open dialogs, in table order.
    std::vector<std::string> OpenNames() {
        // The list follows the table and not the order of opening, so expected lists are written
        // by rising index: Inventory (17) comes before DlgTrade (53) whichever opened first. Rows
        // 25 and 55 share the name NPCInteract and look the same here.
        std::vector<std::string> names;
        for (uint32_t d = 0; d < GM_DIALOG_COUNT; ++d)
            if (Dialog(d))
                names.push_back(Narrowed(s_floatingDialogs[d].name));
        return names;
    }
    // A window of the view the dialogs talk to; records {message, first word of its argument}.
    uint32_t Child(uint32_t code) {
        // The recording frame takes a child code of the view, so the dialog code finds it by that
        // code as it would find the real window. Using a dialog's code puts the recorder in that
        // dialog's place.
        const uint32_t id = FrameCreate(m_view, 0, code, frtest::LogProc, 0, nullptr);
        m_children[id] = {};
        T().hooks[id] = [this, id](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            // Logs the messages windows define for themselves. The framework's own, below
            // FRAME_MSG_EX, and events from 0x10000000 up, such as a window being placed, are left
            // out, or they would clutter the exact lists the tests compare.
            if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000)
                m_children[id].push_back(
                    {hdr->msgId, arg ? *static_cast<const uint32_t*>(arg) : ~0u});
            // Logging does not consume the message.
            return ~0u;
        };
        return id;
    }
    // Hands over the log and empties it, so each expectation covers just what arrived since the
    // last call. Calling it without using the result discards earlier messages. The log is kept in
    // the fixture, so it can still be read after the frame is gone.
    std::vector<std::pair<uint32_t, uint32_t>> Got(uint32_t child) {
        auto got = m_children[child];
        m_children[child].clear();
        return got;
    }
    // The remap table is indexed by key and holds the command. It starts as zeros and replaces the
    // former bindings as a whole, so a key left out becomes unbound and an empty list unbinds
    // everything.
    void BindKeys(std::initializer_list<std::pair<uint32_t, uint32_t>> keyToCommand) {
        uint32_t table[KEYS] = {};
        for (auto [key, command] : keyToCommand)
            table[key] = command;
        FrameSetKeyRemap(KEYS, table);
    }
    // AnswerDecodes answers a request with the coded text in square brackets. Wrapping the
    // expected code the same way lets a label be compared without any real text.
    static std::string Decoded(const char16_t* coded) { return "[" + frtest::Narrow(coded) + "]"; }
    std::string Title(uint32_t frame) {
        // Frame texts are decoded on request, so the outstanding requests have to be answered
        // before the title is read.
        frtest::AnswerDecodes();
        return frtest::Narrow(FrameGetTitle(frame));
    }
    std::string Hotkey(uint32_t frame) {
        frtest::AnswerDecodes();
        return frtest::Narrow(FrameGetHotkey(frame));
    }

    uint32_t m_view = 0;
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> m_children;
};

// The floats are compared exactly on purpose: a placement has to pass through unchanged, not
// merely land near its place.
bool SamePlacement(const FramePlacement& a, const FramePlacement& b) {
    return a.flags == b.flags && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// The table's rows, as written down by hand from the dialog list.
TEST(GmDialogsTable, RowsHoldTheListedValues) {
    struct Row {
        uint32_t dialog;
        FrameProc proc;
        const char* name;
        uint32_t dialogFlags, style, flags, title, command, startItem, windowPref;
    };
    // A sample that covers both ends of the table and rows using the none values, which are 100298
    // for the title, 298 for the command, 17 for the start item and 102 for the preference. The
    // flags are compared whole, so the 0x20 of InvAuxiliary counts although the view reads bits
    // 0x1 and 0x2 alone.
    const Row rows[] = {
        {0, GmAgentCommanderProc, "AgentCommander0", 0x63, 0x20, 0x1, 100298, 220, 17, 51},
        {6, GmAgentCommanderProc, "AgentCommander6", 0x63, 0x20, 0x1, 100298, 297, 17, 97},
        {8, Attributes, "Attributes", 0x59, 0x20, 0x1, 706, 138, 1, 54},
        {12, FeatBoard, "FeatBoard", 0x59, 0x20, 0x0, 100298, 298, 17, 102},
        {19, InvAggregateProc, "InvAggregate", 0x59, 0x20, 0x1, 843, 184, 0, 64},
        {20, InvAuxiliaryProc, "InvAuxiliary", 0x41, 0x0, 0x20, 802, 298, 17, 65},
        {22, InvUpgradeProc, "InvUpgrade", 0x41, 0x30, 0x0, 39909, 298, 17, 91},
        {25, GmNpcDialogProc, "NPCInteract", 0x1, 0x20, 0x0, 100298, 298, 17, 102},
        {28, PartyMinions, "PartyMinions", 0x59, 0x20, 0x3, 88052, 253, 17, 93},
        {37, GmPetCommanderProc, "PetCommanderHero6", 0x63, 0x20, 0x0, 100298, 257, 17, 101},
        {49, TempltLoadEquip, "TempltLoadSkill", 0x59, 0x20, 0x0, 50526, 210, 17, 85},
        {53, GmTradeProc, "DlgTrade", 0x41, 0x20, 0x0, 100298, 298, 17, 90},
        {54, VnFrameProc, "Vendor", 0x59, 0x20, 0x0, 100298, 298, 17, 102},
        {55, VnFrameProc, "NPCInteract", 0x41, 0x20, 0x0, 100298, 298, 17, 102},
        {56, GmVoteProc, "Vote", 0x0, 0x30, 0x0, 100298, 298, 17, 102},
    };
    for (const Row& r : rows) {
        const GmFloatingDialogDef& d = s_floatingDialogs[r.dialog];
        EXPECT_EQ(d.proc, r.proc) << "row " << r.dialog;
        EXPECT_EQ(Narrowed(d.name), r.name) << "row " << r.dialog;
        EXPECT_EQ(d.dialogFlags, r.dialogFlags) << "row " << r.dialog;
        EXPECT_EQ(d.style, r.style) << "row " << r.dialog;
        EXPECT_EQ(d.flags, r.flags) << "row " << r.dialog;
        EXPECT_EQ(d.title, r.title) << "row " << r.dialog;
        EXPECT_EQ(d.command, r.command) << "row " << r.dialog;
        EXPECT_EQ(d.startItem, r.startItem) << "row " << r.dialog;
        EXPECT_EQ(d.windowPref, r.windowPref) << "row " << r.dialog;
    }
}

TEST(GmDialogsTable, EveryRowIsWithinItsSets) {
    for (uint32_t i = 0; i < GM_DIALOG_COUNT; ++i) {
        const GmFloatingDialogDef& d = s_floatingDialogs[i];
        EXPECT_TRUE(d.proc && d.name && d.name[0]) << "row " << i;
        // A row names either a real key command or the end value CONST_KEY_TERM, which means it
        // has none.
        EXPECT_TRUE(d.command == CONST_KEY_TERM ||
                    (d.command >= CONST_KEY_FIRST && d.command < CONST_KEY_TERM))
            << "row " << i;
        // The comparison allows equality because the count itself is the none value, here and for
        // the preference.
        EXPECT_LE(d.startItem, START_MENU_ITEMS) << "row " << i;
        EXPECT_LE(d.windowPref, PREF_WINDOWS) << "row " << i;
        // The open state is stored in the row's window preference, so a row that saves it must
        // have a real one, and the none value is not accepted here.
        if (d.flags & GM_DIALOG_SAVE_OPEN) {
            EXPECT_LT(d.windowPref, PREF_WINDOWS) << "row " << i << " saves its open state";
        }
    }
    // One start-menu item opens at most one row.
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        // The loop ends before START_MENU_ITEMS, so the many rows without an item are not counted
        // as sharing one.
        unsigned rows = 0;
        for (const GmFloatingDialogDef& d : s_floatingDialogs)
            rows += d.startItem == item;
        EXPECT_LE(rows, 1u) << "item " << item;
    }
}

TEST(GmDialogsTable, TemplateDialogsMapToTheTemplateRowsInOrder) {
    const char* names[] = {"TempltCodeEquip", "TempltCodeSkill", "TempltLoadEquip",
                           "TempltLoadSkill", "TempltManage",    "TempltSaveEquip",
                           "TempltSaveSkill"};
    for (uint32_t t = 0; t < GM_TEMPLATE_DIALOGS; ++t) {
        // Template dialog 0 is row 46, 4 is row 50 and 6 is row 52. The names are checked too, so
        // moving the rows without adjusting the map would show.
        EXPECT_EQ(GmViewTemplateDialog(t), 46 + t);
        EXPECT_EQ(Narrowed(s_floatingDialogs[GmViewTemplateDialog(t)].name), names[t]);
    }
    EXPECT_EQ(GmViewTemplateDialog(4), uint32_t(DLG_TEMPLATES_MANAGE));
}

TEST(GmDialogsDeath, IndexesPastTheTablesAreFatal) {
    // The patterns match the text of the failed check, so the parameter and table names are part
    // of the expectation and renaming one in the view's code breaks the test. The frame is 0 in
    // these calls, so the index has to be checked before the frame is put to use.
    EXPECT_DEATH(GmViewOpenDialog(0, GM_DIALOG_COUNT, true, 0),
                 "dialog < arrsize\\(s_floatingDialogs\\)");
    EXPECT_DEATH(GmViewToggleDialog(0, 100, 0), "dialog < arrsize\\(s_floatingDialogs\\)");
    EXPECT_DEATH(GmViewTemplateDialog(GM_TEMPLATE_DIALOGS),
                 "templatesDialog < arrsize\\(templateToDialogMap\\)");
}

TEST_F(GmDialogs, EveryDialogIsChildEighteenPlusItsIndexWithTheDialogClass) {
    for (uint32_t d = 0; d < GM_DIALOG_COUNT; ++d) {
        // Dialogs opened earlier in the loop stay open, so at the end all 57 must exist side by
        // side; one dialog closing another would fail the count below.
        const uint32_t frame = Open(d);
        ASSERT_NE(frame, 0u) << "dialog " << d;
        EXPECT_EQ(FrameGetChildCode(frame), 18 + d);
        EXPECT_EQ(FrameGetParent(frame), m_view);
        EXPECT_TRUE(FrameHasClass(frame, UiCtlDlgProc)) << "dialog " << d;
        EXPECT_TRUE(FrameHasClass(frame, s_floatingDialogs[d].proc)) << "dialog " << d;
        // Only the two style bits 0x10 and 0x20 are compared. InvUpgrade sets both, InvAuxiliary
        // neither.
        EXPECT_EQ(FrameTestStyles(frame, 0x30), s_floatingDialogs[d].style & 0x30)
            << "dialog " << d;
    }
    EXPECT_EQ(OpenNames().size(), size_t(GM_DIALOG_COUNT));
}

TEST_F(GmDialogs, OpenTogglesAndKeepsTheOpenStateOnlyForSavingRows) {
    const uint32_t attributes = Open(DLG_ATTRIBUTES);
    ASSERT_NE(attributes, 0u);
    EXPECT_TRUE(PrefGetWindowVisible(54)) << "the attributes remember being open";
    // The spy is added after the dialog has opened and the log is cleared once Friends has been
    // activated. The single entry expected below can then come only from the second call to open
    // Attributes.
    FrameAddClass(attributes, ActivationSpyProc, 0);
    // Friends must be in front first, otherwise opening Attributes again would have nothing to
    // raise.
    FrameActivate(Open(DLG_FRIENDS));
    Activations().clear();
    EXPECT_EQ(Open(DLG_ATTRIBUTES), attributes) << "opening an open dialog keeps it";
    EXPECT_EQ(Activations(), std::vector<uint32_t>{attributes}) << "and brings it to the front";
    Open(DLG_FRIENDS, false);
    Toggle(DLG_ATTRIBUTES);
    EXPECT_EQ(Dialog(DLG_ATTRIBUTES), 0u);
    EXPECT_FALSE(PrefGetWindowVisible(54));
    Toggle(DLG_ATTRIBUTES);
    EXPECT_NE(Dialog(DLG_ATTRIBUTES), 0u);
    EXPECT_TRUE(PrefGetWindowVisible(54));

    // The dye window keeps a placement but not its open state.
    Open(DLG_DYE);
    EXPECT_FALSE(PrefGetWindowVisible(57));
    // The preference is turned on by hand so that a write on closing would be visible: had the
    // code stored the closed state, it would now read false.
    SetVisible(57, true);
    Open(DLG_DYE, false);
    EXPECT_TRUE(PrefGetWindowVisible(57)) << "a row without flag 1 never writes its open state";
    EXPECT_EQ(Open(DLG_DYE, false), 0u) << "closing a closed dialog is harmless";
}

TEST_F(GmDialogs, APlaceholderWindowStaysOpenAndKeepsEverySavedState) {
    Open(DLG_INVENTORY);
    Open(DLG_INV_AGGREGATE);
    // Five ticks give a window time to close itself or change its saved state after opening,
    // should it do either.
    for (int i = 0; i < 5; ++i)
        InTick([this] { Step(); });
    EXPECT_NE(Dialog(DLG_INVENTORY), 0u);
    EXPECT_NE(Dialog(DLG_INV_AGGREGATE), 0u);
    EXPECT_TRUE(PrefGetWindowVisible(62));
    EXPECT_TRUE(PrefGetWindowVisible(64));
}

// The player moves a placeholder by its title bar and closes it with its close box.
TEST_F(GmDialogs, APlaceholderDialogMovesAndClosesByMouse) {
    const uint32_t friends = Open(DLG_FRIENDS);
    FrameSetRect(friends, {100, 100}, {300, 200});
    // A tick lets the new rectangle take effect before the screen position is read for the mouse.
    InTick([this] { Step(); });
    const FrameRectF at = FrameGetScreenRect(friends);
    // 58 is the preference of the Friends row. It is read before the drag, since the test asks for
    // a change and not for particular coordinates.
    PrefWindow before;
    PrefGetWindow(58, &before);
    InTick([&] {
        // Screen y grows upwards, so the title bar lies just below y2. The drag grabs it 60 from
        // the left edge and moves the window 30 right and 30 down.
        Press(at.x1 + 60, at.y2 - 10);
        MoveTo(at.x1 + 90, at.y2 - 40, 1);
        Release(at.x1 + 90, at.y2 - 40);
    });
    PrefWindow moved;
    PrefGetWindow(58, &moved);
    EXPECT_FALSE(PrefWindowEqual(before, moved)) << "the new place is saved";

    // The window has moved, so its rectangle is read again after a tick; the old coordinates would
    // miss the close box.
    InTick([this] { Step(); });
    const FrameRectF box = FrameGetScreenRect(friends);
    InTick([&] { Click(box.x2 - 16, box.y2 - 10); });
    EXPECT_EQ(Dialog(DLG_FRIENDS), 0u) << "the close box closes it";
    EXPECT_FALSE(PrefGetWindowVisible(58));
}

TEST_F(GmDialogs, AParameterRebuildsTheDialogAtItsSavedPlacement) {
    // Stored before the first opening, so the dialog is placed from it both times.
    const PrefWindow saved = {0x1 | 0x2 | 0x10, {40, 500, 340, 200}};
    InTick([&] { PrefSetWindow(54, saved); });
    const uint32_t first = Open(DLG_ATTRIBUTES);
    // The frame is moved without broadcasting a placement event, so preference 54 keeps the old
    // value. A rebuild that copied the live frame instead of the preference would then give the
    // wrong placement.
    FramePlacement moved = {FRAME_PLACE_LEFT | FRAME_PLACE_LOWER, 5, 6, 7, 8};
    FrameSetPlacement(first, &moved);

    uint32_t record = 7;
    // A parameter that is not 0 forces the rebuild; without one, opening an open dialog just
    // returns the existing frame.
    const uint32_t second = Open(DLG_ATTRIBUTES, true, reinterpret_cast<uintptr_t>(&record));
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(FrameIsValid(first)) << "the old dialog is destroyed";
    EXPECT_NE(second, first);
    FramePlacement expected, placed;
    PrefWindowToPlacement(saved, &expected);
    FrameGetPlacement(second, &placed);
    EXPECT_TRUE(SamePlacement(placed, expected)) << "flags " << placed.flags;
}

TEST_F(GmDialogs, ADialogOpenedUnderAShowTypeStartsHidden) {
    // The array is indexed by child code, so Quest uses entry 18 + 39 = 57, and each show type has
    // one bit. It is set before the dialog exists, so creating the dialog has to look at it.
    GmViewGetState().hiddenBits[18 + DLG_QUEST] = 1u << GM_SHOW_INTERFACE;
    const uint32_t hidden = Open(DLG_QUEST);
    EXPECT_FALSE(FrameIsShown(hidden));
    EXPECT_TRUE(FrameIsShown(Open(DLG_FRIENDS))) << "other codes are not hidden";

    // Whoever clears the show type shows the dialog: it is shown exactly when its byte is 0.
    GmViewShowControl(m_view, 18 + DLG_QUEST, true, GM_SHOW_INTERFACE);
    EXPECT_EQ(FrameIsShown(hidden) != 0, GmViewGetState().hiddenBits[18 + DLG_QUEST] == 0);

    // The entry belongs to the code and not to the frame, so it survives closing the dialog and is
    // cleared here for the last step.
    GmViewGetState().hiddenBits[18 + DLG_QUEST] = 0;
    Open(DLG_QUEST, false);
    EXPECT_TRUE(FrameIsShown(Open(DLG_QUEST))) << "with the bits clear it opens shown";
}

TEST_F(GmDialogs, TitlesAndHotKeysFollowTheKeyBindings) {
    constexpr uint32_t KEY_A = 30, KEY_B = 48;
    // Command 138 is the one in the Attributes row, which is how the key reaches that dialog's
    // label.
    BindKeys({{KEY_A, 138}});
    const std::u16string attributesTitle = TextEncode(706);
    const uint32_t attributes = Open(DLG_ATTRIBUTES);
    EXPECT_EQ(Title(attributes), Narrowed(u"[" + attributesTitle + u"]"));
    EXPECT_EQ(Hotkey(attributes), Decoded(ConstKeyEncodeName(KEY_A)));

    const uint32_t inventory = Open(DLG_INVENTORY);
    EXPECT_EQ(Title(inventory), Narrowed(u"[" + std::u16string(TextEncode(849)) + u"]"))
        << "a row without title leaves the window its own";
    EXPECT_EQ(Hotkey(inventory), "") << "command 139 has no key";
    const uint32_t dye = Open(DLG_DYE);
    EXPECT_EQ(Hotkey(dye), "") << "a row without command has no hot key";

    // Rebinding updates the open dialogs at once.
    BindKeys({{KEY_B, 138}, {KEY_A, 139}});
    // Key A has moved from command 138 to 139 and key B has taken its place, so the labels have to
    // be looked up anew by command. BindKeys alone must bring this about, through the remap
    // broadcast that Route answers.
    EXPECT_EQ(Hotkey(attributes), Decoded(ConstKeyEncodeName(KEY_B)));
    EXPECT_EQ(Hotkey(inventory), Decoded(ConstKeyEncodeName(KEY_A)));
    EXPECT_EQ(Title(attributes), Narrowed(u"[" + attributesTitle + u"]"));
    EXPECT_EQ(Hotkey(dye), "");

    // An unbound command loses its old key's name.
    BindKeys({});
    // The check is only that the old key's name is gone; what the label shows for an unbound
    // command is left open.
    EXPECT_EQ(Hotkey(attributes).find(frtest::Narrow(ConstKeyEncodeName(KEY_B))),
              std::string::npos);
}

TEST_F(GmDialogs, PlacementsAreSavedToTheRowsPreference) {
    struct Case {
        uint32_t code;
        uint32_t pref; // PREF_WINDOWS: nothing saved
    };
    // The vendor and the party window are the special cases: the Vendor row has no preference yet
    // saves to 92, and the party window is no dialog but saves to 72. The announcement and the
    // chat must change nothing.
    const Case cases[] = {
        {18 + DLG_ATTRIBUTES, 54},
        {18 + DLG_INV_UPGRADE, 91},
        {18 + DLG_VENDOR, 92},
        {GM_CONTROL_PARTY_MAIN, 72},
        {18 + DLG_ANNOUNCEMENT, PREF_WINDOWS},
        {GM_CONTROL_CHAT, PREF_WINDOWS},
    };
    float at = 10;
    for (const Case& c : cases) {
        const bool dialog = c.code >= GM_CONTROL_DIALOG_FIRST && c.code <= GM_CONTROL_DIALOG_LAST;
        const uint32_t window = dialog ? Open(c.code - GM_CONTROL_DIALOG_FIRST) : Child(c.code);
        ASSERT_NE(window, 0u);
        // Each case gets its own position, so a leftover from the one before cannot pass for a new
        // save: the first case uses 20, 120, 220 and 21, the second starts at 30.
        at += 10;
        FramePlacement moved = {FRAME_PLACE_LEFT | FRAME_PLACE_UPPER, at, at + 100, at + 200,
                                at + 1};
        FrameSetPlacement(window, &moved);
        // All preferences are copied first, because the test also has to catch a save that lands
        // in the wrong one.
        PrefWindow before[PREF_WINDOWS];
        for (uint32_t p = 0; p < PREF_WINDOWS; ++p)
            PrefGetWindow(p, &before[p]);
        InTick([&] { FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &window, nullptr); });
        for (uint32_t p = 0; p < PREF_WINDOWS; ++p) {
            PrefWindow now;
            PrefGetWindow(p, &now);
            if (p != c.pref) {
                EXPECT_TRUE(PrefWindowEqual(now, before[p])) << "code " << c.code << " pref " << p;
                continue;
            }
            PrefWindow expected;
            PrefBuildWindow(p, moved, &expected);
            EXPECT_TRUE(PrefWindowEqual(now, expected)) << "code " << c.code;
            EXPECT_EQ(now.place[0], at) << "code " << c.code;
        }
    }
    // A frame outside the view is not the view's to save.
    const uint32_t stranger = MakeAt(0, 0, 0, 10, 10, 0, 18 + DLG_ATTRIBUTES);
    PrefWindow before;
    PrefGetWindow(54, &before);
    FramePlacement elsewhere = {FRAME_PLACE_LEFT, 1, 2, 3, 4};
    FrameSetPlacement(stranger, &elsewhere);
    InTick([&] { FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &stranger, nullptr); });
    PrefWindow after;
    PrefGetWindow(54, &after);
    EXPECT_TRUE(PrefWindowEqual(before, after));
}

// A dialog comes back where it was left; only one with sizing flags keeps its saved size.
TEST_F(GmDialogs, SavedPlacementsComeBackAtTheNextOpen) {
    struct Case {
        uint32_t dialog;
        bool keepsSize;
    };
    for (const Case& c : {Case{DLG_FRIENDS, true}, Case{DLG_INVENTORY, false}}) {
        const uint32_t first = Open(c.dialog);
        const FramePlacement moved = {FRAME_PLACE_LEFT | FRAME_PLACE_LOWER, 12, 34, 256, 300};
        FrameSetPlacement(first, &moved);
        // Setting the placement does not save it; the event does. Without this broadcast the next
        // opening would find the old preference.
        InTick([&] { FrameBroadcastMsg(UI_MSG_WINDOW_PLACED, &first, nullptr); });
        Open(c.dialog, false);
        FramePlacement placed;
        FrameGetPlacement(Open(c.dialog), &placed);
        EXPECT_EQ(placed.flags, moved.flags) << "dialog " << c.dialog;
        EXPECT_EQ(placed.a, moved.a) << "dialog " << c.dialog;
        EXPECT_EQ(placed.b, moved.b) << "dialog " << c.dialog;
        // Width and height 0 stand for the form's.
        EXPECT_EQ(placed.c, c.keepsSize ? moved.c : placed.a) << "dialog " << c.dialog;
        EXPECT_EQ(placed.d, c.keepsSize ? moved.d : placed.b) << "dialog " << c.dialog;
    }
}

TEST_F(GmDialogs, MapEntryReopensTheThirteenSavedDialogs) {
    for (const GmFloatingDialogDef& row : s_floatingDialogs)
        if (row.windowPref < PREF_WINDOWS)
            SetVisible(row.windowPref, true);
    // With every item offered and every preference on, a row comes back if it has a start-menu
    // item or the reopen flag. Twelve rows have an item, and PartyMinions has the flag, which
    // makes thirteen.
    GmStartMenuForceAvailableForTest(true, ALL_ITEMS);
    InTick([this] { GmViewReopenDialogs(m_view); });
    const std::vector<std::string> expected = {
        "Attributes",  "DeckBuilder",  "Friends",   "Guild",         "HelpGuide",
        "Inventory",   "InvAggregate", "MapWindow", "ObserveSelect", "PartyMinions",
        "PartySearch", "Quest",        "ScoreChart"};
    EXPECT_EQ(OpenNames(), expected);
}

TEST_F(GmDialogs, MapEntryAsksTheStartMenuAndThePreferences) {
    SetVisible(64, true); // InvAggregate, start item 0
    SetVisible(62, true); // Inventory, start item 7
    SetVisible(93, true); // PartyMinions, reopened without an item
    SetVisible(51, true); // an agent commander opens only by its events
    // Only item 7 is offered, so InvAggregate stays closed despite its saved state. The commander
    // has neither an item nor the reopen flag, so its saved state alone does not open it.
    GmStartMenuForceAvailableForTest(true, 1u << 7);
    InTick([this] { GmViewReopenDialogs(m_view); });
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Inventory", "PartyMinions"}));
}

TEST_F(GmDialogs, ClosingAllLeavesTradeAndAVetoingDialog) {
    const uint32_t chat = Child(GM_CONTROL_CHAT);
    for (uint32_t d : {DLG_ATTRIBUTES, DLG_INVENTORY, DLG_TRADE, DLG_PARTY_SEARCH, DLG_VOTE})
        Open(d);
    // Added after opening, so the refusal concerns the closing alone.
    FrameAddClass(Dialog(DLG_PARTY_SEARCH), VetoProc, 0);
    InTick([this] { GmViewCloseAllDialogs(m_view); });
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"PartySearch", "DlgTrade"}));
    EXPECT_FALSE(PrefGetWindowVisible(54)) << "a closed dialog forgets being open";
    EXPECT_FALSE(PrefGetWindowVisible(62));
    // 73 is the preference of PartySearch. The saved state must follow whether the dialog really
    // closed, not whether closing was asked for.
    EXPECT_TRUE(PrefGetWindowVisible(73)) << "the vetoing dialog is still open";
    // The chat is a window of the view but not in the table, so closing everything reaches it by a
    // message of its own. The ~0u means the message carried no argument.
    EXPECT_EQ(Got(chat), (std::vector<std::pair<uint32_t, uint32_t>>{{GM_CHAT_MSG_CLOSE, ~0u}}));
}

TEST_F(GmDialogs, WalkingClosesOnlyTheNpcDialogs) {
    for (uint32_t d : {DLG_NPC_INTERACT, DLG_VENDOR_NPC, DLG_VENDOR, DLG_QUEST})
        Open(d);
    InTick([this] { GmViewCloseNpcDialogs(m_view); });
    // The remaining Vendor is row 54. Row 55 uses the same window procedure but counts as an NPC
    // dialog, so a close that went by procedure would take both.
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Quest", "Vendor"}));
}

TEST_F(GmDialogs, StartMenuItemsRunTheirActions) {
    struct Case {
        uint32_t item;
        uint32_t dialog;    // toggled, or GM_DIALOG_COUNT
        uint32_t broadcast; // or 0
        const char* call;   // placeholder call, or null
        bool confirmBox;
    };
    const uint32_t none = GM_DIALOG_COUNT;
    const Case cases[] = {
        {0, DLG_INV_AGGREGATE, 0, nullptr, false},
        {1, DLG_ATTRIBUTES, 0, nullptr, false},
        {2, DLG_DECK_BUILDER, 0, nullptr, false},
        {3, none, UI_MSG_QUIT_ASK, nullptr, false},
        {4, DLG_FRIENDS, 0, nullptr, false},
        {5, DLG_GUILD, 0, nullptr, false},
        {6, DLG_HELP_GUIDE, 0, nullptr, false},
        {7, DLG_INVENTORY, 0, nullptr, false},
        {8, none, 0, nullptr, false}, // the world map opens, below
        {9, DLG_MAP_WINDOW, 0, nullptr, false},
        {10, DLG_OBSERVE_SELECT, 0, nullptr, false},
        {11, none, 0, nullptr, true},
        {12, none, UI_MSG_OPTIONS_TOGGLE, nullptr, false},
        {13, none, 0, nullptr, false}, // the party window: no party here
        {14, DLG_PARTY_SEARCH, 0, nullptr, false},
        {15, DLG_QUEST, 0, nullptr, false},
        {16, DLG_SCORE_CHART, 0, nullptr, false},
    };
    // Nothing runs while the start menu says the item is not available.
    for (const Case& c : cases) {
        // Starts at the opposite of the expected answer, so a result that was not written would
        // fail too. The second pass below starts from 0 for the same reason.
        uint32_t result = 1;
        InTick([&] { result = GmViewStartMenuCommand(m_view, c.item); });
        EXPECT_EQ(result, 0u) << "item " << c.item;
    }
    EXPECT_TRUE(OpenNames().empty());
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX), 0u);

    GmStartMenuForceAvailableForTest(true, ALL_ITEMS);
    for (const Case& c : cases) {
        GmAbsentCalls().clear();
        Broadcasts().clear();
        uint32_t result = 0;
        InTick([&] { result = GmViewStartMenuCommand(m_view, c.item); });
        EXPECT_EQ(result, 1u) << "item " << c.item;
        if (c.dialog != none) {
            // Exactly one dialog may be open here, which works because each item is run a second
            // time to close its dialog again.
            EXPECT_EQ(OpenNames(),
                      std::vector<std::string>{Narrowed(s_floatingDialogs[c.dialog].name)})
                << "item " << c.item;
            InTick([&] { GmViewStartMenuCommand(m_view, c.item); });
            EXPECT_EQ(Dialog(c.dialog), 0u) << "item " << c.item << " toggles";
        } else {
            EXPECT_TRUE(OpenNames().empty()) << "item " << c.item;
        }
        bool broadcast = false;
        // Opening windows may send broadcasts of their own, so the test searches for the expected
        // id and does not compare the whole list.
        for (uint32_t id : Broadcasts())
            broadcast |= c.broadcast && id == c.broadcast;
        EXPECT_EQ(broadcast, c.broadcast != 0) << "item " << c.item;
        bool called = false;
        for (const std::string& call : GmAbsentCalls())
            called |= c.call && call == c.call;
        EXPECT_EQ(called, c.call != nullptr) << "item " << c.item;
        const uint32_t box = FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX);
        EXPECT_EQ(box != 0, c.confirmBox) << "item " << c.item;
        // The box would otherwise stay and be found again when item 12 is checked.
        if (box)
            FrameDestroy(box);
    }
    EXPECT_NE(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 0u) << "item 8 opens the world map";
}

TEST_F(GmDialogs, TheConfirmBoxAsksWithYesAndNo) {
    GmStartMenuForceAvailableForTest(true, ALL_ITEMS);
    InTick([this] { GmViewStartMenuCommand(m_view, 11); });
    const uint32_t box = FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(FrameHasClass(box, UiCtlDlgProc));
    EXPECT_TRUE(FrameHasClass(box, UiCtlMsgDlgProc));
    // Asking again while the box is up must leave the existing frame in place; a rebuilt box would
    // have another id.
    InTick([this] { GmViewStartMenuCommand(m_view, 11); });
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_LEAVE_BOX), box) << "one box at a time";
}

TEST_F(GmDialogs, ACloseRequestClosesAndForgetsTheDialog) {
    const uint32_t quest = Open(DLG_QUEST);
    // This goes through the frame's own close request and not through GmViewOpenDialog, yet the
    // saved state in 79, the Quest preference, must still be cleared.
    InTick([&] { FrameClose(quest); });
    EXPECT_EQ(Dialog(DLG_QUEST), 0u);
    EXPECT_FALSE(PrefGetWindowVisible(79));
}

TEST_F(GmDialogs, TheInventoryDrivesTheAggregateAndEquipmentSets) {
    // The recorder sits at the inventory's own code, 35, so messages meant for the inventory
    // arrive in its log, and notifications sent from it are routed as those of dialog 17.
    const uint32_t inventoryWindow = Child(18 + DLG_INVENTORY);
    // The aggregate inventory tells the inventory when it comes and goes.
    const uint32_t aggregate = Open(DLG_INV_AGGREGATE);
    EXPECT_EQ(Got(inventoryWindow),
              (std::vector<std::pair<uint32_t, uint32_t>>{{INV_MSG_AGGREGATE_OPENED, ~0u}}));
    // 7 is neither possible answer, so it shows whether the handler wrote one. The address travels
    // as the second parameter and reaches the handler as its out argument.
    uint32_t answer = 7;
    InTick([&] {
        FrameNotify(inventoryWindow, INV_NOTIFY_KEEP_BAG, 0, reinterpret_cast<uintptr_t>(&answer));
    });
    EXPECT_EQ(answer, 1u);

    InTick([&] { FrameNotify(inventoryWindow, INV_NOTIFY_BAR_USED, 0, 0); });
    EXPECT_FALSE(FrameIsValid(aggregate));
    EXPECT_FALSE(PrefGetWindowVisible(64)) << "the aggregate inventory forgets being open";
    EXPECT_EQ(Got(inventoryWindow),
              (std::vector<std::pair<uint32_t, uint32_t>>{{INV_MSG_AGGREGATE_CLOSED, ~0u}}));
    InTick([&] {
        FrameNotify(inventoryWindow, INV_NOTIFY_KEEP_BAG, 0, reinterpret_cast<uintptr_t>(&answer));
    });
    // The variable still held 1 from the first question, so this 0 had to be written: the answer
    // follows whether the aggregate inventory is open.
    EXPECT_EQ(answer, 0u);

    InTick([&] { FrameNotify(inventoryWindow, INV_NOTIFY_EQUIP_SETS, 0, 0); });
    EXPECT_NE(Dialog(DLG_INV_EQUIP_SET), 0u);
    // The same notification closes the window again, so it acts as a toggle.
    InTick([&] { FrameNotify(inventoryWindow, INV_NOTIFY_EQUIP_SETS, 0, 0); });
    EXPECT_EQ(Dialog(DLG_INV_EQUIP_SET), 0u);
    InTick([&] { FrameNotify(inventoryWindow, INV_NOTIFY_PVP_ITEMS, 0, 0); });
    EXPECT_EQ(Dialog(DLG_PVP_ITEM_CREATE), 0u) << "without the alternate access";
}

TEST_F(GmDialogs, MapWindowAndMissionSelectionReachTheirWindows) {
    const uint32_t compass = Child(GM_CONTROL_COMPASS);
    const uint32_t party = Child(GM_CONTROL_PARTY_MAIN);
    const uint32_t map = Open(DLG_MAP_WINDOW);
    const uint32_t point[2] = {123, 456};
    InTick([&] {
        FrameNotify(map, GM_MAP_WINDOW_NOTIFY_DROP, reinterpret_cast<uintptr_t>(point), 0);
    });
    // The recorder keeps the first word of the argument only, so 123 shows that the point arrived
    // and 456 is not checked.
    EXPECT_EQ(Got(compass), (std::vector<std::pair<uint32_t, uint32_t>>{{COMPASS_MSG_PLACE, 123}}));

    const uint32_t select = Open(DLG_SELECT_MISSION);
    const uint32_t chosen[2] = {77, 2};
    InTick([&] {
        FrameNotify(select, GM_SELECT_MISSION_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(chosen),
                    0);
    });
    // The list must match exactly and covers everything since the party recorder was made, so
    // opening the selection may not have sent the party window anything.
    EXPECT_EQ(Got(party),
              (std::vector<std::pair<uint32_t, uint32_t>>{{GM_PARTY_MSG_MISSION_CHOSEN, 77}}));
    Open(DLG_SELECT_MISSION, false);
    EXPECT_EQ(Got(party),
              (std::vector<std::pair<uint32_t, uint32_t>>{{GM_PARTY_MSG_MISSION_SELECTING, 0}}));
}

TEST_F(GmDialogs, TheTradeWindowNotesItsCloseAndShowsTheInventory) {
    const uint32_t trade = Open(DLG_TRADE);
    GmViewGetState().lastTradeCloseMs = 0;
    uint32_t before = 0, after = 0;
    InTick([&] {
        // The handler reads the clock itself, so its value cannot be known exactly; readings taken
        // on either side bracket it. The field was set to 0 beforehand so that an old time could
        // not fit.
        before = TimeGetMs();
        FrameNotify(trade, GM_TRADE_NOTIFY_CLOSED, 0, 0);
        after = TimeGetMs();
    });
    EXPECT_GE(GmViewGetState().lastTradeCloseMs, before);
    EXPECT_LE(GmViewGetState().lastTradeCloseMs, after);

    // The inventory opens by the usual way and so also stores its open state in 62. The trade
    // window has to stay open beside it.
    InTick([&] { FrameNotify(trade, GM_TRADE_NOTIFY_SHOW_INVENTORY, 0, 0); });
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Inventory", "DlgTrade"}));
    EXPECT_TRUE(PrefGetWindowVisible(62));
}

TEST_F(GmDialogs, DestroyingTheViewTellsItsWindowsNothing) {
    const uint32_t inventoryWindow = Child(18 + DLG_INVENTORY);
    Open(DLG_INV_AGGREGATE);
    Open(DLG_TRADE);
    // Throws away the message sent when the aggregate inventory opened, so that the empty list
    // below speaks for the destruction alone.
    Got(inventoryWindow);
    InTick([this] { FrameDestroy(m_view); });
    EXPECT_FALSE(FrameIsValid(m_view));
    // Closing the aggregate inventory normally sends INV_MSG_AGGREGATE_CLOSED and clears
    // preference 64. When the view itself goes, neither may happen, or leaving a map would count
    // as the player closing the dialog.
    EXPECT_TRUE(Got(inventoryWindow).empty());
    EXPECT_TRUE(PrefGetWindowVisible(64)) << "the aggregate inventory comes back at the next map";
}

TEST_F(GmDialogs, NotificationsOfOtherDialogsAreNotTheTables) {
    const uint32_t vote = Open(DLG_VOTE);
    uint32_t handled = 1;
    // Called directly because Route discards the return value. The 0 says the table has no
    // handling for this notification, and the dialog must be left standing.
    InTick([&] { handled = GmViewOnDialogNotify(m_view, DLG_VOTE, 7, nullptr, nullptr); });
    EXPECT_EQ(handled, 0u);
    EXPECT_TRUE(FrameIsValid(vote));
}

// Agent views stand in for the characters the trade button asks about.
class GmOtherPlayer : public avtest::AvTest {};

TEST_F(GmOtherPlayer, OnlyAnotherPlayersCharacterOutsideAllegianceThreeCounts) {
    struct Case {
        uint32_t agent;
        uint32_t playerId;
        uint32_t allegiance;
        bool other;
    };
    const Case cases[] = {
        {21, 4, CHAR_ALLEGIANCE_TEAM, true},
        {22, 5, CHAR_ALLEGIANCE_NEUTRAL, true},
        {23, 6, CHAR_ALLEGIANCE_OTHER_TEAM, false}, // an opponent
        {24, 0, CHAR_ALLEGIANCE_TEAM, false},       // a character no player plays
    };
    float x = 0;
    for (const Case& c : cases) {
        // Each agent is created before its view is added, and they stand 2 apart. Agent 24 has
        // player id 0, which marks a character that no player controls.
        Create(c.agent, x += 2, 0);
        ManagerAddAgent(new IAgentView::CCharView(c.agent, 1, c.allegiance, c.playerId));
    }
    for (const Case& c : cases)
        EXPECT_EQ(GmViewIsOtherPlayer(c.agent), c.other) << "agent " << c.agent;
    // Ids without a view have to give false and not fail, since nothing can be asked about such an
    // agent.
    EXPECT_FALSE(GmViewIsOtherPlayer(0));
    EXPECT_FALSE(GmViewIsOtherPlayer(99)) << "an agent without a view";
}

} // namespace

} // namespace gmdialogs_test

namespace gmdialogs_test {
namespace {

TEST_F(GmDialogs, ScoreChartRowOpensTheChartWithItsGraph) {
    const uint32_t dialog = Open(DLG_SCORE_CHART);
    // Stops the test here if the chart did not open, since the child lookups below need its frame.
    // The graph is asserted the same way before its class is asked for.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, ScoreChartProc));
    EXPECT_TRUE(FrameGetChild(dialog, SCORE_CHART_KINDS));
    EXPECT_TRUE(FrameGetChild(dialog, SCORE_CHART_SCROLL));
    const uint32_t graph = FrameGetChild(dialog, SCORE_CHART_HISTORY);
    ASSERT_TRUE(graph);
    EXPECT_TRUE(FrameHasClass(graph, ScoreHistoryProc));
}

} // namespace
} // namespace gmdialogs_test
