// The row of one player: the name, the player's heroes below it, and around the name the
// ready menu (the own player in an outpost), the assist button (while the player has called a
// target) and the hero selector (the own player in an outpost with heroes to add). The server
// may repeat a hero, name one past the seven slots or ids that do not fit a hero key: such
// heroes are not shown.
#include <algorithm>
#include <iterator>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constkey.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// The button stands beside the row, outside its rectangle: see the negative or full-width x in
// OnLayout.
constexpr uint32_t ASSIST_STYLE = FRAME_STYLE_POPUP;
constexpr uint32_t SELECT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t READY_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t HERO_STYLE_BASE = 0x300;
constexpr uint32_t HERO_SELECT_LIST_STYLE = 0x2300;
constexpr float HERO_SELECT_LIST_SIZE = 150;
// The drop list starts this far from the left edge and is narrower by the same amount; OnLayout
// and OnMeasure must both use it.
constexpr float HERO_SELECT_INSET = 20;
constexpr uint32_t TEXT_READY = 65933;
constexpr uint32_t TEXT_NOT_READY = 68603;
constexpr uint32_t TEXT_ADD_HERO = 50539;
constexpr uint32_t ASSIST_KEY_COMMAND = 159;
constexpr uint32_t PROFESSIONS_LAST = 10;
// The first three events can change which heroes are listed and how many are active; the last two
// change only whether an item can be chosen.
constexpr uint32_t EVENT_HERO_ACTIVATED = 0x10000038;
constexpr uint32_t EVENT_HERO_DATA_ADDED = 0x10000039;
constexpr uint32_t EVENT_HERO_DEACTIVATED = 0x1000003B;
constexpr uint32_t EVENT_HERO_DISABLED = 0x1000003C;
constexpr uint32_t EVENT_HERO_ENABLED = 0x1000003D;

// Art of the ready face and the assist button.
constexpr uint32_t ART_READY_BACKGROUND = 293022;
constexpr uint32_t ART_READY_BUTTONS = 301079;
constexpr uint32_t ART_ASSIST = 93156;

// True only for the row of the player at this client, and only while the map is an outpost.
bool OwnOutpostPlayer(uint32_t playerId) {
    return playerId == MissionCliGetPlayerId() && MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

// The hero selector: a drop list of the pool's inactive heroes by profession.
class CPartyHeroSelect : public UiCtlInstance {
public:
    // The list is made first because Fill and UpdateShown both look it up as child 0.
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t list =
            FrameCreate(m_frameId, HERO_SELECT_LIST_STYLE, 0, UiCtlDropListProc, 0, nullptr);
        CtlDropListSetListSize(list, HERO_SELECT_LIST_SIZE);
        for (uint32_t event : {EVENT_HERO_ACTIVATED, EVENT_HERO_DATA_ADDED, EVENT_HERO_DEACTIVATED,
                               EVENT_HERO_DISABLED, EVENT_HERO_ENABLED})
            FrameRegisterMsg(m_frameId, event);
        // The party's size decides whether the list is shown, so changes of the party matter here
        // as well as those of the heroes.
        PtUtilRegisterPartyEvents(m_frameId);
        Fill();
        UpdateShown();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // A width of 200 leaves 180 for the list; below 20 it stops at 0 and does not turn
        // negative.
        const float width = std::max(0.0f, msg->clientWidth - HERO_SELECT_INSET);
        FrameSetRect(List(), {HERO_SELECT_INSET, 0}, {width, msg->clientHeight});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The list is measured at the width OnLayout will give it, and the inset is added back:
        // with 200 available, the list is asked about 180.
        const FramePoint size =
            FrameMeasure(List(), {std::max(0.0f, msg->availWidth - HERO_SELECT_INSET), 0});
        *msg->desired = {size.x + HERO_SELECT_INSET, size.y};
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != CTL_DROPLIST_NOTIFY_CHANGED)
            return;
        // The notice carries the item's index, and the item's value is the hero id. The heading
        // line has value 0, so choosing it adds nobody.
        const uint32_t hero = CtlDropListGetItemValue(List(), uint32_t(msg->param1));
        if (hero && hero < HEROES)
            CharCliHeroAdd(hero);
    }
    // Sorts events by what they touch. Activation and new data alter both the items and the limit
    // on active heroes, while enabling or disabling a hero alters only the items.
    void Event(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case EVENT_HERO_ACTIVATED:
        case EVENT_HERO_DATA_ADDED:
        case EVENT_HERO_DEACTIVATED:
            Fill();
            UpdateShown();
            break;
        case EVENT_HERO_DISABLED:
        case EVENT_HERO_ENABLED:
            Fill();
            break;
        default:
            // The first word of the event is the party id. UpdateShown measures party 0, so
            // changes in other parties are passed over.
            if (PtUtilIsPartyChangeEvent(msgId) && arg && *static_cast<const uint32_t*>(arg) == 0)
                UpdateShown();
            break;
        }
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, 0); }
    // Builds the list anew each time: the heading as item 0, selected, then the heroes without an
    // agent. Clearing first keeps repeated events from doubling the items.
    void Fill() {
        const uint32_t list = List();
        CtlDropListClear(list);
        CtlDropListAddItem(list, TextEncode(TEXT_ADD_HERO), 0);
        CtlDropListSetSelection(list, 0);
        // The whole pool is walked once per profession, which groups the items by first profession
        // without sorting. A hero whose first profession is outside 1 to 10 never appears.
        for (uint32_t profession = 1; profession <= PROFESSIONS_LAST; ++profession) {
            // Each profession starts a fresh walk, so the iterator must go back to 0.
            uint32_t iterator = 0;
            while (const CharCliHeroData* hero = CharCliHeroNext(&iterator)) {
                // A nonzero agent id means the hero is already out in the world, so it is not
                // offered again.
                if (hero->agentId || hero->values[0] != profession)
                    continue;
                const std::u16string professions = PtGetServices().professionLevelText(
                    hero->values[0], hero->values[1], int32_t(hero->level));
                const char16_t* text = nullptr;
                // A hero with look data and a name of its own is shown by that name, taken as
                // literal text. Otherwise the name comes from the constant table, or is the "no
                // name" text when the id is past the table.
                if (hero->look && hero->name[0]) {
                    const std::u16string name =
                        TextEncodeParams(PT_TEXT_LITERAL, TEXT_PARAM_STR1, hero->name, 0);
                    text = TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, professions.c_str(),
                                            TEXT_PARAM_CODED1 + 1, name.c_str(), 0);
                } else {
                    const ConstHeroRow* row =
                        hero->hero < HEROES ? ConstHeroGetClientData(hero->hero) : nullptr;
                    const std::u16string name(TextEncode(row ? row->name : PT_TEXT_NO_NAME));
                    text = TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, professions.c_str(),
                                            TEXT_PARAM_CODED1 + 1, name.c_str(), 0);
                }
                // A disabled hero stays in the list as an item that cannot be chosen, so the
                // player still sees that it exists.
                if (CharCliHeroIsDisabled(hero->hero))
                    CtlDropListAddItemDisabled(list, text, hero->hero);
                else
                    CtlDropListAddItem(list, text, hero->hero);
            }
        }
    }
    // The list shows only while the party has a free place and another hero may still be
    // activated. With 3 heroes in the pool and 3 active the limit is 3 and the list hides; a pool
    // larger than the hero slots is held to the number of slots.
    void UpdateShown() {
        const ConstMissionClientData* row =
            MissionCliGetMissionId() < MISSIONS
                ? ConstMissionGetClientData(MissionCliGetMissionId())
                : nullptr;
        // An unknown mission gives a maximum of 0; no party size is below that, so the list is
        // hidden.
        const uint32_t partySize = row ? row->words[CONST_MISSION_WORD_PARTY_MAX] : 0;
        const uint32_t limit = std::min(CharCliHeroGetPoolCount(), PT_PLAYER_HEROES);
        const bool shown = PtUtilGetPartySize(0) < partySize && CharCliGetActiveHeroCount() < limit;
        // Only the inner list is switched here. The selector frame itself is shown or hidden by
        // the player row when party membership is locked.
        FrameShow(List(), shown ? 1 : 0);
    }
};

uint32_t HeroSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Game events reach Event only once the frame has its instance, and they still go on to the
    // common handler below.
    if (hdr->msgId >= UI_GAME_EVENT_FIRST && hdr->param && *hdr->param)
        static_cast<CPartyHeroSelect*>(UiCtlInstanceGet(hdr))->Event(hdr->msgId, arg);
    return UiCtlInstanceProc<CPartyHeroSelect>(hdr, arg, out);
}

// The ready face's art, shared by every face.
HFrameImageList s_readyBackground = nullptr;
HFrameImageList s_readyButtons = nullptr;
HFrameImageList s_readyHighlight = nullptr;
// Filled at the assist class's start and emptied at its shutdown, unlike the three lists above,
// which belong to the ready face.
HFrameImageList s_assistImages = nullptr;

// The assist button: bit 0 the player is the party's latest caller, bit 1 it stands right.
constexpr uint32_t ASSIST_LATEST = 0x1;
constexpr uint32_t ASSIST_RIGHT = 0x2;

// The caption: the name of the key bound to the assist command, else the empty text.
const char16_t* AssistCaption() {
    // The key stays unused when the command has no binding, because the empty text is chosen
    // instead.
    uint32_t from = 0, key = 0;
    return FrameKeyRemapFind(ASSIST_KEY_COMMAND, &from, &key) ? ConstKeyEncodeName(key)
                                                              : TextEncode(PT_TEXT_EMPTY);
}

// Sits on top of the engine's push button, which supplies clicks and the caption. This class keeps
// two flags and from them picks the face and the place of the label.
class CPartyAssistButton : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // It never blinks: no blink timer runs for the hidden button of every player row.
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
        // A caption given at creation went to the engine button below with its create message.
        if (msg && msg->createParam)
            FrameInvalidate(m_frameId);
        else
            UpdateCaption();
    }
    // The player may bind another key while the row exists, so the caption is looked up again.
    void OnKeyRemap() override { UpdateCaption(); }
    void OnMouseHover(uint32_t hover) override {
        if (hover)
            FrameActivate(m_frameId);
        // Repaints on leaving as well as on entering, since OnPaint draws the face larger while
        // the mouse is over it.
        FrameInvalidate(m_frameId);
    }
    void OnPaint(const FramePaintMsg* paint) override {
        if (!s_assistImages || !(paint->layers & 2))
            return;
        FrameRectF rect = paint->client;
        if (FrameIsUnderMouse(m_frameId)) {
            // Under the mouse the face grows by a tenth on each side: 32 by 16 is drawn as 38.4 by
            // 19.2, while the frame keeps its size.
            const float dx = (rect.x2 - rect.x1) * 0.1f, dy = (rect.y2 - rect.y1) * 0.1f;
            rect = {rect.x1 - dx, rect.y1 - dy, rect.x2 + dx, rect.y2 + dy};
        }
        // The two flags make an index from 0 to 3: a latest caller on the right gets 2 + 1 = 3, an
        // older caller on the left gets 0.
        const uint32_t image = (m_flags & ASSIST_LATEST ? 2 : 0) + (m_flags & ASSIST_RIGHT ? 1 : 0);
        FrameAddImage(m_frameId, &rect, s_assistImages, image, 1, nullptr);
    }
    // Returns 1 when the message is answered, and then the proc stops; 0 lets it go on to the
    // button below. For the SET messages the argument is the number itself, not a pointer.
    uint32_t Message(uint32_t msgId, const void* arg, void* out) {
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (msgId) {
        case PT_ASSIST_MSG_GET_RIGHT:
            ASSERTMSG(out, "isRight");
            *static_cast<uint32_t*>(out) = (m_flags & ASSIST_RIGHT) ? 1 : 0;
            return 1;
        case PT_ASSIST_MSG_SET_RIGHT:
            Set(ASSIST_RIGHT, value != 0);
            return 1;
        case PT_ASSIST_MSG_SET_LATEST:
            Set(ASSIST_LATEST, value != 0);
            return 1;
        case CTL_BTN_MSG_DRAW_LABEL: {
            // The key's name shows only on the latest caller and only when it is short.
            const auto* msg = static_cast<const FrameTextMsg*>(arg);
            // A negative count means the text ends with a zero and must be measured; a missing
            // text counts as empty.
            const size_t length = !msg->text        ? 0
                                  : msg->count >= 0 ? size_t(msg->count)
                                                    : std::char_traits<char16_t>::length(msg->text);
            // Answers 1 even though nothing is drawn, otherwise the engine button would draw the
            // label itself. A one-letter key passes, while a name of three characters such as F10
            // is left out.
            if (!(m_flags & ASSIST_LATEST) || length < 1 || length > 2)
                return 1;
            const FrameRectF rect =
                (m_flags & ASSIST_RIGHT) ? FrameRectF{12, 0, 32, 13} : FrameRectF{0, 0, 18, 13};
            FrameAddText(m_frameId, msg->text, int32_t(length), &rect, 6, FRAME_TEXT_STYLE_DEFAULT,
                         8, 0xFFFFFFFF, static_cast<FrameTextLayoutParams*>(msg->params),
                         static_cast<FrameModelList*>(msg->models), 6);
            return 1;
        }
        default:
            return 0;
        }
    }

private:
    // Repaints only when the flag really changes, because the row may send the same state many
    // times.
    void Set(uint32_t bit, bool on) {
        const uint32_t flags = on ? m_flags | bit : m_flags & ~bit;
        if (flags != m_flags) {
            m_flags = flags;
            FrameInvalidate(m_frameId);
        }
    }
    // The text is stored in the engine button, which hands it back in CTL_BTN_MSG_DRAW_LABEL.
    void UpdateCaption() {
        CtlBtnSetText(m_frameId, AssistCaption());
        FrameInvalidate(m_frameId);
    }

    uint32_t m_flags = 0;
};

// Every part of the row is a child frame found again by its code: fixed codes for the menu, the
// name, the assist button and the selector, and the hero's agent id plus an offset for each hero.
// The slots hold only the order of the heroes.
class CPartyPlayerEntry : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*);
    void HeroEvent(uint32_t msgId, const void* arg);

private:
    void AddHero(const PartyCliEntryEvent& event);
    void RemoveHero(uint32_t heroAgentId);
    void CalledTarget(const PartyCliMarkEvent& mark);
    void UpdateHeroSelector();
    void ReadyChosen(uint32_t code);
    void FillReadyMenu();
    void AfterLayout();

    uint32_t m_partyId = 0;
    uint32_t m_playerId = 0;
    // Filled from the front without gaps: the first 0 ends the list. OnLayout and OnMeasure stop
    // there, so a hole would hide every hero after it.
    uint32_t m_heroAgentId[PT_PLAYER_HEROES] = {};
    // Remembered from selection messages so that RemoveHero can withdraw the selection of a hero
    // that leaves; 0 when none is selected.
    uint32_t m_selectedHero = 0;
    // The agent that a click on the assist button targets; 0 when the player has called none.
    uint32_t m_calledTarget = 0;
    // Whether the assist button stands right of the row. It starts false, as does the button's own
    // flag, so both agree until AfterLayout changes them together.
    bool m_isRight = false;
};

// Builds the children, then replays the state the party client already holds: a called target and
// the heroes in the party. Event registration comes last, when the children the handlers look up
// exist.
void CPartyPlayerEntry::OnCreate(uintptr_t createParam) {
    const auto* event = reinterpret_cast<const PartyCliEntryEvent*>(createParam);
    ASSERTMSG(event, "msg.createParam");
    const auto* player = static_cast<const PartyCliPlayer*>(event->entry);
    ASSERTMSG(player, "uiMsg.member");
    m_partyId = event->partyId;
    m_playerId = player->playerId;
    const PartyCliPlayer copy = *player; // the party client's array may change below
    // The map is asked first: outside an outpost the controlled agent need not be looked up.
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST && !MissionCliIsObserver()) {
        // The menu is made only if the agent this client controls is the row's player; 0 means
        // that no agent is controlled yet.
        const uint32_t controlled = CharCliAgentGetControlled();
        if (controlled && CharCliPlayerGetAgentId(m_playerId) == controlled) {
            const UiDropMenuParams params = {PartyReadyFaceProc, 0};
            FrameCreate(m_frameId, READY_STYLE, PT_PLAYER_READY, UiCtlDropMenuProc,
                        reinterpret_cast<uintptr_t>(&params), nullptr);
        }
    }
    // The button below takes its caption as its create parameter: no message after it is made.
    const uint32_t assist =
        FrameCreate(m_frameId, ASSIST_STYLE, PT_PLAYER_ASSIST, PartyAssistButtonProc,
                    reinterpret_cast<uintptr_t>(AssistCaption()), nullptr);
    // Hidden until the player calls a target.
    FrameShow(assist, 0);
    const uint32_t name = FrameCreate(m_frameId, PtUtilGetEntryStyle(m_frameId) | NAME_STYLE_BASE,
                                      PT_PLAYER_NAME, PartyAgentNameProc, 0, nullptr);
    FrameSendMsg(name, PT_NAME_MSG_PLAYER, reinterpret_cast<const void*>(uintptr_t(m_playerId)),
                 nullptr);
    // A player whose flag is clear starts with a disabled name, the same look
    // UI_MSG_PARTY_PLAYER_FLAG0_CLEAR gives later.
    if (!(copy.flags & PARTY_PLAYER_FLAG0))
        FrameSendMsg(name, PT_NAME_MSG_ENABLE, nullptr, nullptr);
    // A target called before this row existed raises no new event, so it is taken from the
    // player's data here, in the way CalledTarget would do it.
    if (copy.markedAgent) {
        m_calledTarget = copy.markedAgent;
        FrameShow(assist, 1);
        const PartyCliPlayer* latest = PartyCliGetCaller(0);
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST,
                     reinterpret_cast<const void*>(
                         uintptr_t(latest && latest->playerId == m_playerId ? 1 : 0)),
                     nullptr);
    }
    // Only a hero's row being made could change the party client's list: it is read again
    // after each.
    uint32_t count = 0;
    const PartyCliHero* heroes = PartyCliGetHeroes(m_partyId, &count);
    for (uint32_t n = 0; n < count; ++n) {
        // The list holds the heroes of the whole party; this row takes only its own player's.
        if (heroes[n].ownerPlayerId != m_playerId)
            continue;
        // Takes the same path as a later hero event, so repeated, unkeyable or surplus heroes are
        // refused here too.
        AddHero({m_partyId, &heroes[n]});
        heroes = PartyCliGetHeroes(m_partyId, &count);
    }
    UpdateHeroSelector();
    for (uint32_t id :
         {EVENT_HERO_DATA_ADDED, UI_MSG_PARTY_HERO_ADD, UI_MSG_PARTY_HERO_REMOVE, UI_MSG_PARTY_MARK,
          UI_MSG_PARTY_PLAYER_FLAG0_SET, UI_MSG_PARTY_PLAYER_FLAG0_CLEAR})
        FrameRegisterMsg(m_frameId, id);
}

// Gives a hero the first free slot and a child frame. Anything that cannot be shown is logged and
// dropped before a slot or frame is touched, so a refusal leaves the row as it was.
void CPartyPlayerEntry::AddHero(const PartyCliEntryEvent& event) {
    const auto* hero = static_cast<const PartyCliHero*>(event.entry);
    // Every row hears of every hero, so a hero of another player or party is normal and ends here
    // without a log entry.
    if (!hero || event.partyId != m_partyId || hero->ownerPlayerId != m_playerId)
        return;
    // Selection names a hero by a key made of player and agent id, so a hero without a key could
    // not be selected. Agent id 0 is refused because 0 marks a free slot.
    if (!PtUtilIsHeroKeyable(m_playerId, hero->agentId) || !hero->agentId) {
        LOGMSGONCEA(1, "Party roster: hero %u of player %u has no key", hero->agentId, m_playerId);
        return;
    }
    // Hero 7 gets the offset plus 7. The offset keeps hero codes apart from the fixed children,
    // and OnMessage relies on that when it tests for codes at or above it.
    const uint32_t code = hero->agentId + PT_PLAYER_HERO_CODE_FIRST;
    if (Child(code)) {
        LOGMSGONCEA(1, "Party roster: hero %u is shown already", hero->agentId);
        return;
    }
    // As the slots have no gaps, the first free one is also the end of the list, and the new hero
    // goes below the others.
    uint32_t slot = 0;
    while (slot < PT_PLAYER_HEROES && m_heroAgentId[slot])
        ++slot;
    if (slot == PT_PLAYER_HEROES) {
        LOGMSGONCEA(1, "Party roster: player %u has heroes past the slots", m_playerId);
        return;
    }
    m_heroAgentId[slot] = hero->agentId;
    // The hero's row takes over the entry style bits of this row, so both share them.
    const uint32_t styles = FrameTestStyles(m_frameId, ENTRY_STYLE_MASK) | HERO_STYLE_BASE;
    const uint32_t entry = FrameCreate(m_frameId, styles, code, PartyHeroEntryProc,
                                       reinterpret_cast<uintptr_t>(&event), nullptr);
    FrameSendMsg(entry, PT_HERO_ENTRY_MSG_SET_INDEX, reinterpret_cast<const void*>(uintptr_t(slot)),
                 nullptr);
    // One more row changes both the places of the children and the height this row asks its parent
    // for, so both are reported.
    FrameInvalidateLayout(m_frameId);
    FrameNotifySizeChanged(m_frameId);
}

// Takes a hero out, closes the gap and renumbers the heroes behind it. An id that has no slot
// changes nothing.
void CPartyPlayerEntry::RemoveHero(uint32_t heroAgentId) {
    uint32_t slot = 0;
    while (slot < PT_PLAYER_HEROES && m_heroAgentId[slot] != heroAgentId)
        ++slot;
    // The test for 0 is needed because 0 would match the first free slot in the search above.
    if (slot == PT_PLAYER_HEROES || !heroAgentId)
        return;
    // The notice below runs the parent's code, which may destroy this row and this object with it.
    // The local copy lets the validity check run without reading a member.
    const uint32_t frame = m_frameId;
    if (m_selectedHero == heroAgentId) {
        // Cleared before the notice, so a selection message sent back during it finds the state
        // already settled.
        m_selectedHero = 0;
        // The 0 asks for the key to be deselected, while the hero's frame still exists.
        const PartySelection request = {MEMBER_TYPE_HERO, 0,
                                        PtUtilMakeHeroKey(m_playerId, heroAgentId)};
        FrameNotify(frame, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request), 0);
        if (!FrameIsValid(frame))
            return;
    }
    if (const uint32_t entry = Child(heroAgentId + PT_PLAYER_HERO_CODE_FIRST))
        FrameDestroy(entry);
    // Removing 6 from 5, 6, 7 moves 7 into slot 1 and tells its frame the new index 1. Slots
    // before the gap keep their index and get no message.
    for (uint32_t n = slot; n + 1 < PT_PLAYER_HEROES; ++n) {
        m_heroAgentId[n] = m_heroAgentId[n + 1];
        if (m_heroAgentId[n])
            FrameSendMsg(Child(m_heroAgentId[n] + PT_PLAYER_HERO_CODE_FIRST),
                         PT_HERO_ENTRY_MSG_SET_INDEX, reinterpret_cast<const void*>(uintptr_t(n)),
                         nullptr);
    }
    // The loop copies into every slot but the last, which must be freed here or a full row would
    // hold its last hero twice.
    m_heroAgentId[PT_PLAYER_HEROES - 1] = 0;
    FrameInvalidateLayout(frame);
    FrameNotifySizeChanged(frame);
}

// The two events have different payloads: an addition carries an entry with a pointer to the hero,
// a removal carries three words, which are party id, hero agent id and player id.
void CPartyPlayerEntry::HeroEvent(uint32_t msgId, const void* arg) {
    if (msgId == UI_MSG_PARTY_HERO_ADD) {
        AddHero(*static_cast<const PartyCliEntryEvent*>(arg));
        return;
    }
    const auto* words = static_cast<const uint32_t*>(arg);
    if (words[0] == m_partyId && words[2] == m_playerId)
        RemoveHero(words[1]);
}

// One event can end one player's call and name the latest caller. If player 4 calls after player
// 2, the row of 4 shows its button as latest, while the row of 2 keeps its button and loses only
// the latest mark.
void CPartyPlayerEntry::CalledTarget(const PartyCliMarkEvent& mark) {
    const uint32_t assist = Child(PT_PLAYER_ASSIST);
    // Tested first, so a row whose call has ended hides its button whatever the event says about
    // the latest caller. A latest mark left on the hidden button does no harm, since showing it
    // again sets the mark anyway.
    if (mark.clearedPlayerId == m_playerId) {
        m_calledTarget = 0;
        FrameShow(assist, 0);
    } else if (mark.topPlayerId == m_playerId) {
        m_calledTarget = mark.topMarkedAgent;
        FrameShow(assist, 1);
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST, reinterpret_cast<const void*>(uintptr_t(1)),
                     nullptr);
    } else if (mark.topPlayerId) {
        FrameSendMsg(assist, PT_ASSIST_MSG_SET_LATEST, nullptr, nullptr);
    }
}

// Makes or destroys the selector so that it exists exactly while it is wanted. It runs at creation
// and again when hero data arrives, which may be the moment the pool gets its first hero.
void CPartyPlayerEntry::UpdateHeroSelector() {
    const bool wanted = OwnOutpostPlayer(m_playerId) &&
                        !(PtUtilGetMissionFlags() & MISSION_FLAG_NO_HEROES) &&
                        CharCliHeroGetPoolCount() > 0;
    const uint32_t selector = Child(PT_PLAYER_HERO_SELECT);
    if (wanted && !selector) {
        FrameCreate(m_frameId, SELECT_STYLE, PT_PLAYER_HERO_SELECT, PartyHeroSelectProc, 0,
                    nullptr);
        // The lock event matters only while there is a selector to hide, so its registration comes
        // and goes with that frame.
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    } else if (!wanted && selector) {
        FrameDestroy(selector);
        FrameUnregisterMsg(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    } else {
        // Nothing changed, so no new layout is asked for.
        return;
    }
    FrameInvalidateLayout(m_frameId);
    FrameNotifySizeChanged(m_frameId);
}

// Sends a request only when it would change something: choosing "ready" while ready already sends
// nothing. The state is asked from the party client and not kept in the row.
void CPartyPlayerEntry::ReadyChosen(uint32_t code) {
    const bool ready = PartyCliIsPlayerReady(0, m_playerId) != 0;
    switch (code) {
    case PT_READY_CODE_READY:
        if (!ready)
            PartyCliSetReady(1);
        break;
    case PT_READY_CODE_NOT_READY:
        if (ready)
            PartyCliSetReady(0);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'code'");
    }
}

// Runs each time the menu reports that it has opened, and hands it one entry for each state the
// player can choose.
void CPartyPlayerEntry::FillReadyMenu() {
    const uint32_t menu = Child(PT_PLAYER_READY);
    // Static because the entries carry the addresses of these numbers, which must outlive this
    // call.
    static const uint32_t s_kinds[2] = {1, 2};
    const std::u16string ready = TextEncode(TEXT_READY);
    const UiDropMenuEntryMsg first = {
        PT_READY_CODE_READY,
        {nullptr, PartyReadyFaceProc, reinterpret_cast<uintptr_t>(&s_kinds[0]), ready.c_str()}};
    FrameSendMsg(menu, UI_DROPMENU_MSG_ADD, &first, nullptr);
    const std::u16string notReady = TextEncode(TEXT_NOT_READY);
    const UiDropMenuEntryMsg second = {
        PT_READY_CODE_NOT_READY,
        {nullptr, PartyReadyFaceProc, reinterpret_cast<uintptr_t>(&s_kinds[1]), notReady.c_str()}};
    FrameSendMsg(menu, UI_DROPMENU_MSG_ADD, &second, nullptr);
}

// Works from the top edge downwards, since y grows upwards: first the line with the menu and the
// name, then the heroes in slot order, then the selector. OnMeasure adds up the same parts, so a
// change to one must be made in the other.
bool CPartyPlayerEntry::OnLayout(const FrameLayoutMsg* msg) {
    float top = msg->clientHeight, left = 0;
    const float width = msg->clientWidth;
    float nameHeight = 0;
    const uint32_t ready = Child(PT_PLAYER_READY);
    if (ready && FrameIsShown(ready)) {
        const FramePoint size = FrameMeasure(ready, {0, 0});
        FrameSetRect(ready, {0, top - size.y}, size);
        left = size.x;
        nameHeight = size.y;
    }
    const uint32_t name = Child(PT_PLAYER_NAME);
    // The name gets what the menu leaves: with a row of 200 and a menu 23 wide, 177. Its height is
    // asked at that width, as it may depend on it.
    const FramePoint nameSize = FrameMeasure(name, {std::max(0.0f, width - left), 0});
    nameHeight = std::max(nameHeight, nameSize.y);
    FrameSetRect(name, {left, top - nameSize.y}, {std::max(0.0f, width - left), nameSize.y});
    const uint32_t assist = Child(PT_PLAYER_ASSIST);
    if (assist) {
        const FramePoint size = FrameMeasure(assist, {0, 0});
        // Right of the row the button starts at the row's width; on the left it starts at minus
        // its own width and so ends at the row's edge.
        const float x = m_isRight ? width : -size.x;
        // Centred on the name's height: with a name 20 high and a button 16 high, the bottom lies
        // 10 + 8 = 18 below the top edge.
        FrameSetRect(assist, {x, top - nameSize.y / 2 - size.y / 2}, size);
    }
    // The heroes start below the taller of the menu and the name, so neither is overlapped.
    top -= nameHeight;
    for (uint32_t slot = 0; slot < PT_PLAYER_HEROES && m_heroAgentId[slot]; ++slot) {
        const uint32_t hero = Child(m_heroAgentId[slot] + PT_PLAYER_HERO_CODE_FIRST);
        const FramePoint size = FrameMeasure(hero, {width, 0});
        top -= size.y;
        FrameSetRect(hero, {0, top}, {width, size.y});
    }
    const uint32_t selector = Child(PT_PLAYER_HERO_SELECT);
    // A selector hidden by the membership lock takes up no space.
    if (selector && FrameIsShown(selector)) {
        const FramePoint size = FrameMeasure(selector, {width, 0});
        top -= size.y;
        FrameSetRect(selector, {0, top}, {width, size.y});
    }
    return true;
}

// Answers the full width offered and the sum of the heights. The assist button is left out because
// it stands outside the row.
bool CPartyPlayerEntry::OnMeasure(const FrameMeasureMsg* msg) {
    const float width = msg->availWidth;
    float left = 0, rowHeight = 0;
    const uint32_t ready = Child(PT_PLAYER_READY);
    if (ready && FrameIsShown(ready)) {
        const FramePoint size = FrameMeasure(ready, {0, 0});
        left = size.x;
        rowHeight = size.y;
    }
    float height = std::max(
        rowHeight, FrameMeasure(Child(PT_PLAYER_NAME), {std::max(0.0f, width - left), 0}).y);
    for (uint32_t slot = 0; slot < PT_PLAYER_HEROES && m_heroAgentId[slot]; ++slot)
        height +=
            FrameMeasure(Child(m_heroAgentId[slot] + PT_PLAYER_HERO_CODE_FIRST), {width, 0}).y;
    const uint32_t selector = Child(PT_PLAYER_HERO_SELECT);
    if (selector && FrameIsShown(selector))
        height += FrameMeasure(selector, {width, 0}).y;
    *msg->desired = {width, height};
    return true;
}

// Puts the assist button on the side facing the middle of the screen. In a root 1000 wide, a row
// from 20 to 220 has its centre at 120, in the left half, so the button goes right.
void CPartyPlayerEntry::AfterLayout() {
    FramePoint root = {};
    FrameGetRootSize(&root);
    const FrameRectF rect = FrameGetScreenRect(m_frameId);
    const bool right = (rect.x1 + rect.x2) / 2 <= root.x / 2;
    // Without this return each layout would ask for another one, and the row would never come to
    // rest.
    if (right == m_isRight)
        return;
    m_isRight = right;
    // The button needs the side too, since it chooses both its image and the place of its label by
    // it.
    FrameSendMsg(Child(PT_PLAYER_ASSIST), PT_ASSIST_MSG_SET_RIGHT,
                 reinterpret_cast<const void*>(uintptr_t(right ? 1 : 0)), nullptr);
    FrameInvalidateLayout(m_frameId);
}

// The argument is read as a number, as words or as a structure, depending on the message; value
// and words are two views of the same pointer and are right only in the cases that use them.
bool CPartyPlayerEntry::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (hdr->msgId) {
    case PT_ENTRY_MSG_SELECTION: {
        const auto* selection = static_cast<const PartySelection*>(arg);
        // Nothing is selected or cleared without a selection record, but the message still counts
        // as answered.
        if (!selection)
            return true;
        if (selection->memberType == MEMBER_TYPE_PLAYER && selection->id == m_playerId) {
            FrameSendMsg(Child(PT_PLAYER_NAME), PT_NAME_MSG_SELECTED,
                         reinterpret_cast<const void*>(uintptr_t(selection->selected)), nullptr);
        } else if (selection->memberType == MEMBER_TYPE_HERO) {
            // The low 16 bits of a hero's key are its agent id, which leads to the child's code.
            // Rows without that hero find no child and stay unchanged.
            const uint32_t hero = selection->id & 0xFFFF;
            if (const uint32_t entry = Child(hero + PT_PLAYER_HERO_CODE_FIRST)) {
                // A deselection clears the remembered hero, so its later removal raises no second
                // notice.
                m_selectedHero = selection->selected ? hero : 0;
                FrameSendMsg(entry, PT_ENTRY_MSG_SELECTION, selection, nullptr);
            }
        }
        return true;
    }
    case FRAME_MSG_ENABLED: {
        const uint32_t flags = value ? FRAME_MOUSE_FLAGS_DEFAULT : 0;
        // The second mask names the flags to clear: a disabled row sets none and clears all of
        // them, and an enabled one gets the default set exactly.
        FrameSetMouseFlags(m_frameId, flags, ~flags);
        FrameEnable(Child(PT_PLAYER_NAME), value);
        return false;
    }
    case FRAME_MSG_AFTER_LAYOUT:
        AfterLayout();
        return false;
    // Turns what the children report into the row's own notices or actions. The row does not
    // select anything itself: it asks its parent, and the result comes back as
    // PT_ENTRY_MSG_SELECTION.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == PT_PLAYER_NAME && note->notifyId == PT_NAME_NOTIFY_CLICKED) {
            // The name's parameter may be any nonzero value, so it is reduced to 0 or 1 for the
            // request.
            const PartySelection request = {MEMBER_TYPE_PLAYER, uint32_t(note->param1 ? 1 : 0),
                                            m_playerId};
            FrameNotify(m_frameId, PT_ENTRY_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&request),
                        0);
        } else if (note->childCode >= PT_PLAYER_HERO_CODE_FIRST &&
                   note->notifyId == PT_ENTRY_NOTIFY_SELECT) {
            // The hero's row has already built the request, so it is passed up unchanged.
            FrameNotify(m_frameId, PT_ENTRY_NOTIFY_SELECT, note->param1, note->param2);
        } else if (note->childCode == PT_PLAYER_ASSIST && note->notifyId == CTL_BTN_NOTIFY_CLICK) {
            // The agent may be gone since the target was called, so its id is checked before it is
            // used.
            if (m_calledTarget && AvValidate(m_calledTarget))
                AvSetTarget(m_calledTarget);
        } else if (note->childCode == PT_PLAYER_READY) {
            if (note->notifyId == UI_DROPMENU_NOTIFY_OPENED)
                FillReadyMenu();
            else if (note->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
                ReadyChosen(uint32_t(note->param1));
        }
        // The row is its frame's only class: nothing below would answer another notice.
        return true;
    }
    default:
        break;
    }
    // All the game events below read their argument through a pointer, so one without an argument
    // ends here.
    if (!words || hdr->msgId < UI_GAME_EVENT_FIRST)
        return false;
    switch (hdr->msgId) {
    case EVENT_HERO_DATA_ADDED:
        UpdateHeroSelector();
        return true;
    case UI_MSG_PARTY_HERO_ADD:
    case UI_MSG_PARTY_HERO_REMOVE:
        HeroEvent(hdr->msgId, arg);
        return true;
    case UI_MSG_PARTY_MARK:
        CalledTarget(*static_cast<const PartyCliMarkEvent*>(arg));
        return true;
    case UI_MSG_PARTY_PLAYER_FLAG0_SET:
    case UI_MSG_PARTY_PLAYER_FLAG0_CLEAR: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        const auto* player = static_cast<const PartyCliPlayer*>(event->entry);
        // The event goes to every row, but only the row of the named player in the named party
        // reacts.
        if (event->partyId != m_partyId || !player || player->playerId != m_playerId)
            return true;
        const uint32_t name = Child(PT_PLAYER_NAME);
        if (hdr->msgId == UI_MSG_PARTY_PLAYER_FLAG0_SET) {
            // Present again: the name takes its player and its enabled look back.
            FrameSendMsg(name, PT_NAME_MSG_ENABLE, reinterpret_cast<const void*>(uintptr_t(1)),
                         nullptr);
            FrameSendMsg(name, PT_NAME_MSG_PLAYER,
                         reinterpret_cast<const void*>(uintptr_t(m_playerId)), nullptr);
        } else {
            FrameSendMsg(name, PT_NAME_MSG_ENABLE, nullptr, nullptr);
            // CalledTarget shows the button again at this player's next call.
            FrameShow(Child(PT_PLAYER_ASSIST), 0);
        }
        return true;
    }
    case UI_MSG_PARTY_MEMBERSHIP_LOCK:
        if (const uint32_t selector = Child(PT_PLAYER_HERO_SELECT)) {
            // A nonzero first word means that membership is locked: the selector hides then and
            // returns when the word is 0.
            FrameShow(selector, words[0] ? 0 : 1);
            FrameNotifySizeChanged(m_frameId);
            FrameInvalidateLayout(m_frameId);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t PartyPlayerEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Every player row hears each hero of the party come and go: straight to the handler.
    if ((hdr->msgId == UI_MSG_PARTY_HERO_ADD || hdr->msgId == UI_MSG_PARTY_HERO_REMOVE) && arg &&
        hdr->param && *hdr->param) {
        // The handler is called directly, past the common dispatch, which is why the condition
        // above also checks that the instance exists.
        static_cast<CPartyPlayerEntry*>(CtlInstanceGet(hdr))->HeroEvent(hdr->msgId, arg);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        // The row is its frame's only class: a frame message it has no handler for (its
        // creation notice, a popup's activation) ends at once (keep with the handlers).
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_BASE_QUERY,     FRAME_MSG_CLASS_START,
                                               FRAME_MSG_CLASS_SHUTDOWN, FRAME_MSG_CREATE,
                                               FRAME_MSG_DESTROY,        FRAME_MSG_LAYOUT,
                                               FRAME_MSG_MEASURE,        FRAME_MSG_ENABLED,
                                               FRAME_MSG_AFTER_LAYOUT,   FRAME_MSG_CHILD_NOTIFY};
        FrameDeclareHandled(PartyPlayerEntryProc, HANDLED, uint32_t(std::size(HANDLED)), false);
    }
    return CtlInstanceProc<CPartyPlayerEntry>(hdr, arg, out);
}

uint32_t PartyHeroSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return HeroSelectProc(hdr, arg, out);
}

// Layers the row's assist button over the engine's push button. Art, size and the private messages
// are dealt with here, and the rest goes to the instance and the chain below it.
uint32_t PartyAssistButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        // The list must be empty when the class starts, which holds only because shutdown sets it
        // back to null after closing it.
        ASSERTMSG(!s_assistImages, "!s_iconImageList");
        s_assistImages = UiCtlImageListLoad(2, 7, 0x12, {32, 16}, {64, 32}, ART_ASSIST, 4);
        // Each player row has one, hidden most of its life: the walk down its chain goes past
        // this class for the frame messages it has no handler for (keep with the handlers).
        static constexpr uint32_t HANDLED[] = {
            FRAME_MSG_BASE_QUERY, FRAME_MSG_CLASS_START, FRAME_MSG_CLASS_SHUTDOWN,
            FRAME_MSG_CREATE,     FRAME_MSG_DESTROY,     FRAME_MSG_PAINT,
            FRAME_MSG_HOVER,      FRAME_MSG_MEASURE,     FRAME_MSG_KEY_REMAP};
        FrameDeclareHandled(PartyAssistButtonProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_assistImages);
        s_assistImages = nullptr;
        return 0;
    case FRAME_MSG_MEASURE:
        // The art's size, answered here: the engine button below would measure its caption.
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {32, 16};
        return 0;
    default:
        break;
    }
    // Extended messages are offered to the instance first, and only once it exists. One that
    // Message answers goes no further, so the engine button never sees it.
    if (hdr->param && *hdr->param && hdr->msgId >= FRAME_MSG_EX) {
        if (static_cast<CPartyAssistButton*>(UiCtlInstanceGet(hdr))->Message(hdr->msgId, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<CPartyAssistButton>(hdr, arg, out);
}

// Draws both the menu's own face and its two entries. It keeps no instance: the value in the draw
// message tells them apart, with 0 for the player's present state and 1 or 2 for a fixed entry.
uint32_t PartyReadyFaceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlIconToggleProc;
        return 0;
    case FRAME_MSG_CLASS_START:
        ASSERTMSG(!s_readyBackground, "!sm_backgroundImageList");
        s_readyBackground =
            UiCtlImageListLoad(19, 7, 0x12, {24, 24}, {64, 64}, ART_READY_BACKGROUND, 3);
        s_readyButtons = UiCtlImageListLoad(2, 7, 0x12, {22, 22}, {256, 64}, ART_READY_BUTTONS, 21);
        s_readyHighlight =
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_readyBackground);
        HandleCloseIfOpen(s_readyButtons);
        HandleCloseIfOpen(s_readyHighlight);
        s_readyBackground = s_readyButtons = s_readyHighlight = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        // The face shows live state, so it has to hear when a player's readiness is switched.
        FrameRegisterMsg(hdr->frameId, UI_MSG_PARTY_PLAYER_TOGGLE);
        return FrameDefProc(hdr, arg, out);
    case UI_MSG_PARTY_PLAYER_TOGGLE: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        const auto* player = event ? static_cast<const PartyCliPlayer*>(event->entry) : nullptr;
        // Only this client's player is shown on the face, so the others' changes need no repaint.
        if (player && player->playerId == MissionCliGetPlayerId())
            FrameInvalidate(hdr->frameId);
        return 0;
    }
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        const uint32_t frame = hdr->frameId;
        switch (msg->element) {
        case UI_TOGGLE_ELEMENT_FACE_ON:
        case UI_TOGGLE_ELEMENT_FACE_OFF:
            // Only the face with value 0 gets a background: image 0 when disabled, 2 when the
            // toggle is on and 1 when it is off. Menu entries draw just their icon.
            if (msg->value == 0 && s_readyBackground)
                FrameAddImage(frame, &msg->rect, s_readyBackground,
                              !FrameIsEnabled(frame)                      ? 0
                              : msg->element == UI_TOGGLE_ELEMENT_FACE_ON ? 2
                                                                          : 1,
                              msg->layer, msg->model);
            return 0;
        case UI_TOGGLE_ELEMENT_HIGHLIGHT:
            if (s_readyHighlight)
                FrameAddImage(frame, &msg->rect, s_readyHighlight, 0, msg->layer, msg->model);
            return 0;
        case UI_TOGGLE_ELEMENT_ICON_ON:
        case UI_TOGGLE_ELEMENT_ICON_OFF: {
            uint32_t n = msg->value;
            // Value 0 is replaced by the state asked from the party client at this moment: 1 when
            // ready, 2 when not. The tooltip is set in the same step, so picture and text always
            // agree.
            if (msg->value == 0) {
                const bool ready = PartyCliIsPlayerReady(0, MissionCliGetPlayerId()) != 0;
                n = ready ? 1 : 2;
                const char16_t* tip = TextEncode(ready ? TEXT_READY : TEXT_NOT_READY);
                // The size is in bytes and includes the closing zero: a text of 5 characters gives
                // (5 + 1) * 2 = 12.
                FrameSetTooltip(frame, 0, UiTipProc, tip,
                                uint32_t(std::char_traits<char16_t>::length(tip) + 1) * 2);
            }
            // Any other value would pick an image outside the pair used below.
            ASSERTMSG(n == 1 || n == 2, "offset != (unsigned)-1");
            // Ready draws image 19 and not ready draws image 20.
            if (s_readyButtons)
                FrameAddImage(frame, &msg->rect, s_readyButtons, 18 + n, msg->layer, msg->model);
            return 0;
        }
        default:
            return FrameDefProc(hdr, arg, out);
        }
    }
    // A fixed size, so the face never changes the height of the row when its state changes.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {23, 23};
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
