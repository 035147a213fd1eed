// libFuzzer target for the game view's routing of windows, items, parties, commanders, trades
// and templates: the real game view on an empty game map, then a run of steps, each a selector
// byte and its bytes: one of the server's events the view routes, with a record of random
// words (the clients' own records where they carry pointers: merchants, name notices, rewards,
// capture offers), one of the value events (commanders, pets, the trade request, party battle,
// deck builder) with any value, or a tick. Windows the records opened are closed again now and
// then. Whatever the servers put in the words, nothing reaches an assertion.
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/event/eventapi.h"
#include "engine/event/evtint.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "fuzz_event.h"
#include "fuzz_util.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefint.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictlprogress.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t PLAYER = 3;

// The events the servers send that the view routes; the program's own requests (template
// requests, the inventory's item use on an agent, the membership lock) are not the servers'.
constexpr uint32_t EVENTS[] = {
    UI_MSG_CHAR_SERVER_TEXT,
    UI_MSG_CHAR_CINEMATIC_FIRST,
    ITEM_EVENT_PAIR_310,
    UI_MSG_CHAR_VENDOR,
    GM_EVENT_PROMOTION_FIRST,
    GM_EVENT_PROMOTION_FIRST + 2,
    UI_MSG_CHAR_COMPLETION_REWARD,
    UI_MSG_PARTY_OWN_PARTY,
    UI_MSG_PARTY_ENTERING,
    ITEM_EVENT_BAG_ADDED,
    GM_EVENT_AUTO_TOURN,
    GM_EVENT_FEAT_BOARD,
    GM_EVENT_HAIR_STYLE,
    GM_EVENT_MERCENARIES,
    UI_MSG_CHAR_INT_LISTS,
    UI_MSG_CHAR_NAME_NOTICE,
    GM_EVENT_CHAT_RECORD,
    UI_MSG_CHAR_SKILL_INVENTORY_BIT,
    ITEM_EVENT_UNPLACED,
    ITEM_EVENT_354,
    ITEM_EVENT_355,
    ITEM_EVENT_357,
    ITEM_EVENT_358,
    GM_EVENT_ITEM_USE_PENDING,
    ITEM_EVENT_339,
    ITEM_EVENT_ITEM_CHANGED,
    ITEM_EVENT_FILES_ARRIVED,
    ITEM_EVENT_361,
    ITEM_EVENT_360,
    ITEM_EVENT_362,
    UI_MSG_PARTY_BATTLE_MODE,
    UI_MSG_PARTY_HERO_REMOVE,
    ITEM_EVENT_DELETED,
    TRADE_EVENT_OPENED,
    TRADE_EVENT_CANCELLED,
    TRADE_EVENT_ENDED,
    GM_EVENT_UPGRADE_TARGET,
    GM_EVENT_ITEM_DROP_ON_BAG,
    GM_EVENT_DYE,
    GM_EVENT_CREDITS_ROLL,
};

constexpr uint32_t VALUES[] = {
    GM_EVENT_COMMANDER_CLOSE, GM_EVENT_COMMANDER_OPEN, GM_MSG_HERO_COMMANDER_TOGGLE,
    GM_EVENT_PET_CLOSE,       GM_EVENT_PET_OPEN,       GM_MSG_PET_COMMANDER_TOGGLE,
    GM_EVENT_TRADE_REQUEST,   GM_EVENT_PARTY_BATTLE,   GM_EVENT_DECK_BUILDER};

// Small numbers mostly, now and then any word.
uint32_t Number(FuzzReader& in, uint32_t below) {
    return in.Byte() < 0xC0 ? in.Byte() % below : in.Word();
}

void Send(uint32_t id, const void* record) {
    FrameBroadcastMsg(id, record, nullptr);
}

void Event(FuzzReader& in) {
    uint32_t record[8];
    for (uint32_t& word : record)
        word = Number(in, 300);
    const uint32_t event = EVENTS[in.Byte() % std::size(EVENTS)];
    switch (event) {
    case UI_MSG_CHAR_VENDOR: {
        // The character client fills a merchant record's own lists: none here.
        const CharCliVendorEvent vendor = {
            record[0] % 20, record[1], record[2],
            record[3] & 1,  1,         0,
            nullptr,        nullptr,   {record[4], record[5], record[6]}};
        Send(event, &vendor);
        break;
    }
    case UI_MSG_CHAR_COMPLETION_REWARD: {
        const CharCliRewardEvent reward = {0, record[0] % 2, record + 1};
        Send(event, &reward);
        break;
    }
    case UI_MSG_CHAR_INT_LISTS: {
        const uint32_t bosses = record[0] % 4, skills = record[1] % 9;
        std::vector<uint32_t> ids(bosses + skills);
        for (uint32_t& id : ids)
            id = Number(in, 4000);
        const CharCliIntListsEvent offer = {0, bosses, ids.data(), skills, ids.data() + bosses};
        Send(event, &offer);
        break;
    }
    case UI_MSG_CHAR_NAME_NOTICE: {
        const CharCliNameNoticeEvent notice = {record[0] % 2, u"Fuzzy Name"};
        Send(event, &notice);
        break;
    }
    default:
        Send(event, record);
        break;
    }
}

// The dialogs and windows the records opened, closed so later steps start plain.
void CloseWindows(uint32_t view) {
    for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog)
        if (const uint32_t window = FrameGetChild(view, GM_CONTROL_DIALOG_FIRST + dialog))
            FrameDestroy(window);
    for (uint32_t code : {uint32_t(GM_CONTROL_SKILL_LIST_A), uint32_t(GM_CONTROL_BOOK),
                          uint32_t(GM_CONTROL_QUEST_COMPLETE), uint32_t(GM_CONTROL_PROMOTION)})
        if (const uint32_t window = FrameGetChild(view, code))
            FrameDestroy(window);
}

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
constexpr FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

// The art the bars would tint is named, not loaded.
const UiProgressDevice NO_DEVICE = {[](HandleRec*, const ConstColorAdjust&) {},
                                    [](uint32_t, HandleRec* const*) {}, nullptr};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        ImgStartup();
        return true;
    }();
    (void)s_started;
    FuzzReader in{data, size};
    const FuzzEventContext events;
    PropContext* props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(props);
    TimeSimStart(134000000000000000ull, 100000);
    TimeSimEnable();
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    PrefStateReset();
    PrefGetState().initialized = 1;
    UiProgressSetDeviceForTest(&NO_DEVICE);
    if (!GmContextExists())
        GmContextCreate();
    SkillListContextStartup();
    CharCliReset();
    MissionCliResetForTest();
    UiFrameQueueResetForTest();
    // No start-menu item is available: saved dialogs of items stay closed at map entry; windows
    // that save their open state are saved open already, so none writes preferences.
    GmStartMenuForceAvailableForTest(true, 0);
    for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog)
        if (s_floatingDialogs[dialog].flags & GM_DIALOG_SAVE_OPEN)
            PrefGetState().windows[s_floatingDialogs[dialog].windowPref].flags |=
                PREF_WINDOW_VISIBLE;
    if (MapCreate(u"gmviewroute-fuzz-no-such-map", nullptr, 0)) {
        ManagerCreate();
        SelectInit();
        MissionCliContext& mission = *MissionCliGetContext();
        mission.map = in.Byte() & 1 ? MISSION_MAP_GAME : MISSION_MAP_OUTPOST;
        mission.playerId = PLAYER;
        const uint32_t game = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
        FrameSetRect(game, {0, 0}, {1024, 768});
        const uint32_t view = FrameCreate(game, 0x80, 6, GmViewProc, 0, nullptr);
        if (view) {
            FrameSetDepth(view, -1);
            for (int step = 0; step < 128 && !in.Done() && FrameIsValid(view); ++step) {
                const uint8_t selector = in.Byte();
                if (selector < 0x90) {
                    Event(in);
                } else if (selector < 0xE0) {
                    const uint32_t id = VALUES[in.Byte() % std::size(VALUES)];
                    FrameBroadcastMsg(id, reinterpret_cast<const void*>(uintptr_t(Number(in, 300))),
                                      nullptr);
                } else if (selector < 0xF0) {
                    TimeSimAdvance(16 + in.Byte() * 200u);
                    IFrameOnTick(16);
                    uint64_t check = 0;
                    IFrameOnUpdate(&check);
                } else {
                    CloseWindows(view);
                }
                TextRecycleBuffers();
            }
            if (FrameIsValid(view))
                FrameDestroy(view);
        }
        FrameDestroy(game);
        SelectShutdown();
        ManagerDestroy();
        if (MapGetCurrent())
            MapDestroyCurrent();
    }
    while (AvIsInterfaceHidden())
        AvHideInterfaceEnd();
    UiFrameQueueResetForTest();
    MissionCliResetForTest();
    CharCliReset();
    GmStartMenuForceAvailableForTest(false, 0);
    SkillListContextShutdown();
    if (GmContextExists())
        GmContextDestroy();
    UiProgressSetDeviceForTest(nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    GrDeviceFlush(device);
    HandleClose(device);
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(props);
    return 0;
}
