// The stylist and the dialogs of the server's offers against the loopback game server playing
// tools/gamepeer/stylist.gps: the character channel's event opens the hair style window (as the
// game view's routing does), a picked hair colour goes out after the confirmation as the new
// appearance word (83), the deck builder's profession list sends the secondary profession (63)
// in an outpost; then the vote, a skill to place (twice), a capture offer (twice), a tome and an
// announcement each open their window from the server's message, and the player's answers go
// out as the script expects them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/gr/grapi.h"
#include "engine/model/mdlapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/const/constskill.h"
#include "hv/gameproto/gameproto.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uinameconfirm.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/controls/gmctlsklistgroup.h"
#include "hv/ui/game/dialog/gmvote.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/doll/gmmercenaryroster.h"
#include "hv/ui/game/doll/gmposseroster.h"
#include "hv/ui/game/notice/gmannouncement.h"
#include "hv/ui/game/skill/gmdeckbuilder.h"
#include "hv/ui/game/skill/gmskcapture.h"
#include "hv/ui/game/skill/gmskplace.h"
#include "hv/ui/game/skill/gmsktome.h"
#include "hv/ui/game/testkit/gmscenetest.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmstylistscenario_test {

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 50;
constexpr uint32_t HAIR_CODE = 15;

constexpr uint32_t VOTE_CODE = 16, PLACE_CODE = 17, CAPTURE_CODE = 18, TOME_CODE = 19,
                   ANNOUNCEMENT_CODE = 20, MERCENARY_CODE = 21;
constexpr uint32_t MERCENARY_SLOTS_FEATURE = 119;
constexpr uint32_t TOME = 60;
// Skills of the test's table: profession 1, chapter 0.
constexpr uint32_t BAR_SKILL = 40, CAPTURED = 11, LEARNT = 12;

// The game view's part: each event opens its window on the event's record, replacing one that
// is open (the stylist's only when none is).
uint32_t StylistHost(const FrameMsgHdr* hdr, const void* arg, void* out) {
    static const struct {
        uint32_t event, code;
        FrameProc proc;
    } WINDOWS[] = {
        {UI_MSG_CHAR_NAME_NOTICE, VOTE_CODE, GmVoteProc},
        {UI_MSG_CHAR_SKILL_INVENTORY_BIT, PLACE_CODE, GmSkillPlaceProc},
        {UI_MSG_CHAR_INT_LISTS, CAPTURE_CODE, GmSkillCaptureProc},
        {ITEM_EVENT_339, TOME_CODE, GmSkillTomeProc},
        {UI_MSG_CHAR_SERVER_TEXT, ANNOUNCEMENT_CODE, AnnouncementProc},
        {GM_EVENT_MERCENARIES, MERCENARY_CODE, GmMercenaryRosterProc},
    };
    if (hdr->msgId == FRAME_MSG_CREATE) {
        FrameRegisterMsg(hdr->frameId, GM_EVENT_HAIR_STYLE);
        for (const auto& window : WINDOWS)
            FrameRegisterMsg(hdr->frameId, window.event);
    }
    if (hdr->msgId == GM_EVENT_HAIR_STYLE) {
        if (!FrameGetChild(hdr->frameId, HAIR_CODE))
            FrameCreate(hdr->frameId, 0, HAIR_CODE, GmHairStyleProc, 0, u"HairStyle");
        return 0;
    }
    for (const auto& window : WINDOWS) {
        if (hdr->msgId != window.event)
            continue;
        if (const uint32_t old = FrameGetChild(hdr->frameId, window.code))
            FrameDestroy(old);
        const uintptr_t param =
            window.event == GM_EVENT_MERCENARIES ? 0 : reinterpret_cast<uintptr_t>(arg);
        const uint32_t frame =
            FrameCreate(hdr->frameId, 0x30, window.code, window.proc, param, nullptr);
        if (FrameIsValid(frame))
            FrameSetRect(frame, {100, 100}, {400, 420});
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

class StylistScenario : public gmtestkit::GmSceneTest {
protected:
    void SetUp() override {
        GmSceneTest::SetUp();
        // The character's look: profession 1, face 1, hair colour 2, hair style 3, skin colour 1,
        // size 8, sex 0.
        m_look = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1) |
                 CharCliAppearancePack(CHAR_APPEARANCE_FACE, 1) |
                 CharCliAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 2) |
                 CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, 3) |
                 CharCliAppearancePack(CHAR_APPEARANCE_SKIN_COLOR, 1);
        GmHairSetAppearanceForTest(&m_look);
    }
    void TearDown() override {
        ConstSkillSetRowsForTest(nullptr);
        CharCliCtx().playerControlledChar = nullptr;
        ItemCliCtx().items.clear();
        GmHairSetAppearanceForTest(nullptr);
        GmSceneTest::TearDown();
    }

    std::vector<ConstSkillRow> m_rows;
    std::unique_ptr<CharCliChar> m_controlled;
    uint32_t m_look = 0;
};

TEST_F(StylistScenario, ANewLookASecondaryProfessionAndTheOffersAnswered) {
    const uint32_t host = FrameCreate(MakeParent(), 0, 1, StylistHost, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1024, 768});
    ASSERT_TRUE(Connect(GAMEPEER_STYLIST_SCRIPT));
    AccountCliGetContext()->features = {{GM_HAIR_FEATURE_CHANGE, 1, 0}};
    uint32_t hair = 0;
    ASSERT_TRUE(m_net.Run([&] { return (hair = FrameGetChild(host, HAIR_CODE)) != 0; }))
        << "the stylist's event opened the window";
    Step();
    GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before the window closes
    FrameNotify(FrameGetChild(hair, GM_HAIR_PICK_COLOR), GM_HAIR_PICKER_NOTIFY_PICK, 0, 0);
    FrameNotify(FrameGetChild(hair, GM_HAIR_APPLY), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t box = FrameGetChild(hair, GM_HAIR_CONFIRM);
    ASSERT_TRUE(box);
    FrameNotify(box, DLG_MSG_NOTIFY_BTN6, 0, 0);
    EXPECT_FALSE(FrameIsValid(hair));
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(83) == 1; })) << "the new look went out";

    // The deck builder, in an outpost, for the character.
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    MissionCliGetContext()->playerId = PLAYER;
    CharCliPlayerAdd(PLAYER, AGENT, {}, u"Aria");
    CharCliProfessionSet(AGENT, 1, 2, 0);
    CharCliProfessionSetSecondaryBits(AGENT, 1u << 2 | 1u << 5);
    const uint32_t agent = AGENT;
    const uint32_t deck = FrameCreate(host, 0, 2, DeckBuilderProc,
                                      reinterpret_cast<uintptr_t>(&agent), u"DeckBuilder");
    FrameSetRect(deck, {10, 10}, {600, 700});
    Step();
    GrDeviceEndFrame(nullptr);
    FrameNotify(FrameGetChild(deck, GM_DECK_PROFESSIONS), CTL_DROPLIST_NOTIFY_CHANGED, 1, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(63) == 1; }));
    FrameDestroy(deck);

    // The mercenary roster with one slot: Random makes the character its mercenary; once the
    // server's hero data names it, the roster releases it after its name was typed.
    AccountCliGetContext()->features = {{MERCENARY_SLOTS_FEATURE, 1, 0}};
    uint32_t roster = 0;
    ASSERT_TRUE(m_net.Run([&] { return (roster = FrameGetChild(host, MERCENARY_CODE)) != 0; }));
    Step();
    GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before they may close
    FrameNotify(FrameGetChild(roster, GM_MERCENARY_RANDOM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(84) == 1; })) << "made";
    FrameDestroy(roster);
    CharCliHeroDataDesc hired = {};
    hired.hero = ConstMercenaryHeroId(0);
    hired.look = m_look;
    hired.name = u"Aria";
    CharCliHeroDataAdd(hired);
    roster = FrameCreate(host, 0x30, MERCENARY_CODE, GmMercenaryRosterProc, 0, nullptr);
    FrameSetRect(roster, {0, 0}, {600, 500});
    Step();
    GrDeviceEndFrame(nullptr);
    FrameNotify(FrameGetChild(roster, GM_MERCENARY_APPLY), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const uint32_t confirm = FrameGetChild(roster, GM_MERCENARY_CONFIRM);
    ASSERT_TRUE(confirm);
    const uint32_t typed = FrameGetChild(confirm, GM_NAME_CONFIRM_EDIT);
    CtlEditSetText(typed, u"Aria");
    FrameNotify(typed, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    FrameNotify(FrameGetChild(confirm, GM_NAME_CONFIRM_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(84) == 2; })) << "released";
    FrameDestroy(roster);

    // The offers' dialogs: a living controlled character with a bar, skills of profession 1 in
    // chapter 0 (which the account holds), unlocked, and the tome in the inventory.
    m_controlled = std::make_unique<CharCliChar>(AGENT, CHAR_CLASS_PLAYER_BASE + 1);
    CharCliCtx().playerControlledChar = m_controlled.get();
    CharCliAppearance look = {};
    look.words[5] = 1;
    CharCliPlayerAdd(PLAYER, AGENT, look, u"Aria");
    const uint32_t bar[1] = {BAR_SKILL}, copies[1] = {};
    CharCliHotKeySetAllFromServer(AGENT, 1, bar, copies, 1);
    m_rows.assign(CONST_SKILLS, ConstSkillRow{});
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        m_rows[skill].words[CONST_SKILL_WORD_ID] = skill;
        m_rows[skill].words[CONST_SKILL_BYTE_PROFESSION / 4] = 1;
    }
    ConstSkillSetRowsForTest(m_rows.data());
    MissionCliGetContext()->contentMasks[0] = 0x1;
    AccountCliBitSet(&AccountCliGetContext()->skillUnlocks, LEARNT, true);
    auto tome = std::make_unique<ItemCliItem>();
    tome->id = TOME;
    tome->quantity = 1;
    ItemCliCtx().items.resize(TOME + 1);
    ItemCliCtx().items[TOME] = std::move(tome);
    // The window the server's next message opens (not the one before it).
    const auto window = [&](uint32_t code, uint32_t before = 0) {
        uint32_t frame = 0;
        EXPECT_TRUE(m_net.Run([&] {
            frame = FrameGetChild(host, code);
            return frame && frame != before;
        })) << "window "
            << code << " opened";
        Step();
        GrDeviceEndFrame(nullptr);
        return frame;
    };
    const auto press = [](uint32_t frame, uint32_t code) {
        FrameNotify(FrameGetChild(frame, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
    };
    // Presses a skill list's entry, as a click would.
    const auto pick = [](uint32_t list, uint32_t skill) {
        const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_GROUPS));
        for (uint32_t group = FrameGetRelation(page, FRAME_REL_FIRST_CHILD, 0); group;
             group = FrameGetRelation(page, FRAME_REL_NEXT, group)) {
            const uint32_t entries = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_ENTRIES);
            if (const uint32_t entry = CtlFrameListGetItemFrameId(entries, skill)) {
                FrameMouseMsg mouse = {0, 0, 1, 1, entry, 1, 0};
                IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
                return true;
            }
        }
        return false;
    };

    // The vote: reason 1 checked, then Vote.
    const uint32_t vote = window(VOTE_CODE);
    FrameNotify(FrameGetChild(vote, GmVoteReasonButton(1)), CTL_BTN_NOTIFY_CLICK, 0, 0);
    press(vote, GM_VOTE_BTN_VOTE);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(190) == 1; })) << "the vote went out";

    // A skill to place: the third slot chosen, Equip; the next offer closed unanswered.
    uint32_t place = 0;
    for (uint32_t round = 0; round < 2; ++round) {
        place = window(PLACE_CODE, place);
        for (uint32_t slot = 0; slot < GM_SKILL_PLACE_SLOTS; ++slot)
            FrameSetRect(FrameGetChild(place, GM_SKILL_PLACE_SLOT_FIRST + slot),
                         {20 + 45.0f * slot, 300}, {40, 40});
        Step();
        GrDeviceEndFrame(nullptr);
        if (round == 0) {
            const FrameRectF at =
                FrameGetScreenRect(FrameGetChild(place, GM_SKILL_PLACE_SLOT_FIRST + 2));
            const FramePoint units = FrameGetScreenSize();
            Click((at.x1 + at.x2) / 2 * 1024 / units.x, (at.y1 + at.y2) / 2 * 768 / units.y);
            Step();
            GrDeviceEndFrame(nullptr);
            press(place, GM_SKILL_PLACE_BTN_EQUIP);
        } else {
            FrameClose(place);
        }
        ASSERT_TRUE(m_net.Run([&] { return m_net.Received(58) == round + 1; }));
    }

    // A capture offer: the second skill captured; the next offer cancelled.
    uint32_t capture = window(CAPTURE_CODE);
    ASSERT_TRUE(pick(FrameGetChild(capture, GM_SKILL_CAPTURE_SKILLS), CAPTURED));
    press(capture, GM_SKILL_CAPTURE_BTN_CAPTURE);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(89) == 1; }));
    capture = window(CAPTURE_CODE, capture);
    press(capture, GM_SKILL_CAPTURE_BTN_CANCEL);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(88) == 1; }));

    // A tome of profession 1: the unlocked skill learnt.
    const uint32_t book = window(TOME_CODE);
    ASSERT_TRUE(pick(FrameGetChild(book, GM_SKILL_TOME_SKILLS), LEARNT));
    press(book, GM_SKILL_TOME_BTN_LEARN);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(107) == 1; }));

    // The announcement shows the server's text.
    const uint32_t announcement = window(ANNOUNCEMENT_CODE);
    std::u16string text;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(announcement, GM_ANNOUNCEMENT_VIEW)), &text);
    EXPECT_EQ(text, u"Welcome back");

    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace

} // namespace gmstylistscenario_test
