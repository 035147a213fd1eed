// libFuzzer target for the party search window under the server's party search and battle
// messages: the search window and the battle guide are open in an outpost of the player's party
// while the input plays a run of operations: listings (476) with any fields, the own listing
// (477), removals (478), value and kind changes (479, 480), requests set and cleared (474, 475),
// battles (434, 436), their clears and ends (435, 437), removals (438), refusals (439) and the
// battle choice's opening and closing (440, 441), picks of any listing or battle, the windows'
// buttons, clock steps and renders. Whatever the server sends, the windows reach no assertion
// and touch no memory they do not own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/party/ptapi.h"

namespace {

// The game connection with the character, mission and party channels' rows.
class PartyLink {
public:
    PartyLink() {
        CharCliRegisterChannel();
        MissionCliRegisterChannel();
        PartyCliRegisterChannel();
        unsigned count = 0;
        for (const auto& descs : {CharCliSendDescs, MissionCliSendDescs, PartyCliSendDescs}) {
            const MsgSendEntry* entries = descs(&count);
            m_send.insert(m_send.end(), entries, entries + count);
        }
        for (const auto& descs : {CharCliRecvDescs, MissionCliRecvDescs, PartyCliRecvDescs}) {
            const MsgSendEntry* entries = descs(&count);
            m_recv.insert(m_recv.end(), entries, entries + count);
        }
        m_link = std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, m_send.data(),
                                               unsigned(m_send.size()), m_recv.data(),
                                               unsigned(m_recv.size()));
        NetCliSetGameConnectionForTest(m_link->Client());
    }
    ~PartyLink() {
        NetCliSetGameConnectionForTest(nullptr);
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    PartyLink(const PartyLink&) = delete;
    PartyLink& operator=(const PartyLink&) = delete;
    void Inject(std::initializer_list<uintptr_t> slots) { Inject(std::vector<uintptr_t>(slots)); }
    void Inject(const std::vector<uintptr_t>& slots) {
        m_link->Inject(slots.data(), unsigned(slots.size()));
        m_link->Captured();
    }

private:
    std::vector<MsgSendEntry> m_send, m_recv;
    std::unique_ptr<TestMsgLink> m_link;
};

uint32_t Id(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xF0 ? b % 48u : in.Word() & 0xFFFF;
}

void Listing(FuzzReader& in, PartyLink& link, std::vector<std::u16string>* texts) {
    std::vector<uintptr_t> slots = {PARTY_SRV_SEARCH_ENTRY,
                                    Id(in),
                                    in.Byte(),
                                    in.Byte() % 20u,
                                    in.Byte(),
                                    in.Byte(),
                                    in.Byte(),
                                    in.Byte()};
    texts->push_back(in.Text(PARTY_SEARCH_DESCRIPTION_CHARS - 1));
    slots.push_back(uintptr_t(texts->back().c_str()));
    texts->push_back(in.Text(PARTY_SEARCH_NAME_CHARS - 1));
    slots.push_back(uintptr_t(texts->back().c_str()));
    for (int i = 0; i < 4; ++i)
        slots.push_back(in.Word() & 0xFF);
    link.Inject(slots);
}

void Battle(FuzzReader& in, PartyLink& link, std::vector<std::u16string>* texts, bool batched) {
    texts->push_back(in.Text(PARTY_BATTLE_NAME_CHARS - 1));
    link.Inject({batched ? PARTY_SRV_BATTLE_BATCHED : PARTY_SRV_BATTLE, in.Byte() % 24u,
                 in.Byte() % 14u, uintptr_t(texts->back().c_str()), in.Word(), in.Byte(),
                 in.Byte() % 4u});
}

// A row of a frame list picked as a click would.
void PickIn(uint32_t list, uint32_t code) {
    if (list && CtlFrameListGetItemFrameId(list, code) && CtlFrameListIsItemShown(list, code))
        CtlFrameListSetSelection(list, code);
}

void Operate(FuzzReader& in, PartyLink& link, uint32_t search, uint32_t battle,
             std::vector<std::u16string>* texts) {
    switch (in.Byte() % 16) {
    case 0:
    case 1:
        Listing(in, link, texts);
        break;
    case 2:
        link.Inject({PARTY_SRV_SEARCH_OWN, Id(in)});
        break;
    case 3:
        link.Inject({PARTY_SRV_SEARCH_REMOVE, Id(in)});
        break;
    case 4:
        link.Inject({PARTY_SRV_SEARCH_VALUES, Id(in), in.Byte(), in.Byte()});
        break;
    case 5:
        link.Inject({PARTY_SRV_SEARCH_CATEGORY, Id(in), in.Byte(), in.Byte()});
        break;
    case 6:
        link.Inject({in.Byte() & 1 ? PARTY_SRV_SEARCH_REQUEST_SET : PARTY_SRV_SEARCH_REQUEST_CLEAR,
                     Id(in), Id(in)});
        break;
    case 7:
        Battle(in, link, texts, in.Byte() & 1);
        break;
    case 8: {
        static constexpr uint32_t IDS[] = {PARTY_SRV_BATTLES_CLEAR, PARTY_SRV_BATTLES_END,
                                           PARTY_SRV_BATTLE_MODE_ON, PARTY_SRV_BATTLE_MODE_OFF};
        link.Inject({IDS[in.Byte() % 4]});
        break;
    }
    case 9:
        link.Inject(
            {in.Byte() & 1 ? PARTY_SRV_BATTLE_REMOVE : PARTY_SRV_BATTLE_REFUSED, in.Byte() % 24u});
        break;
    case 10: { // a listing picked on the parties page
        const uint32_t page = CtlPageGetPageFrame(FrameGetChild(search, PT_SEARCH_PAGES), 0);
        const uint32_t view = page ? FrameGetChild(page, 1) : 0;
        const uint32_t categories = view ? CtlViewGetPage(view) : 0;
        const uint32_t category =
            categories ? CtlFrameListGetItemFrameId(categories, in.Byte() % 5u) : 0;
        PickIn(category ? FrameGetChild(category, PT_SEARCH_CATEGORY_LIST) : 0, Id(in));
        break;
    }
    case 11: { // a search button, when it is offered
        const uint32_t button = FrameGetChild(search, in.Byte() % 10u);
        if (button != FrameGetChild(search, 4) && FrameIsShown(button) && FrameIsEnabled(button))
            CtlBtnClick(button);
        break;
    }
    case 12: { // a battle picked (the guide of another outpost kind has closed and is empty)
        const uint32_t view = FrameIsValid(battle) ? FrameGetChild(battle, PT_BATTLE_LIST) : 0;
        if (view)
            PickIn(CtlViewGetPage(view), in.Byte() % 24u);
        break;
    }
    case 13: { // the battle guide's tournament button
        const uint32_t button =
            FrameIsValid(battle) ? FrameGetChild(battle, PT_BATTLE_TOURNAMENT) : 0;
        if (button && FrameIsShown(button))
            CtlBtnClick(button);
        break;
    }
    case 14:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 64);
        break;
    default:
        FuzzFrameScene::Render(search, float(in.Byte()) / 64);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    PartyLink link;
    PartyCliReset();
    PrefStateReset(); // the windows read their preferences at their defaults
    PrefGetState().initialized = 1;
    FuzzReader in = {data, size};
    // An outpost of the player's own party, led by the player: one where parties form, or a
    // battle outpost (mission type 4) where the battle guide has its battles.
    uint32_t battleOutpost = 0;
    while (battleOutpost < MISSIONS &&
           !(ConstMissionGetClientData(battleOutpost) &&
             ConstMissionGetClientData(battleOutpost)->words[CONST_MISSION_WORD_TYPE] == 4))
        ++battleOutpost;
    MissionCliContext& mission = *MissionCliGetContext();
    mission.map = MISSION_MAP_OUTPOST;
    mission.missionId = (in.Byte() & 1) && battleOutpost < MISSIONS ? battleOutpost : 0;
    mission.playerId = 3;
    link.Inject({PARTY_SRV_BUILD_BEGIN, 1});
    link.Inject({PARTY_SRV_PLAYER_ADD, 1, 3, 1});
    link.Inject({PARTY_SRV_BUILD_END, 1});
    link.Inject({PARTY_SRV_OWN_PARTY, 1, 1});
    const uint32_t search = FrameCreate(scene.Parent(), 0x20, 29, PartySearch, 0, nullptr);
    FrameSetRect(search, {0, 0}, {900, 600});
    const uint32_t battle = FrameCreate(scene.Parent(), 0x20, 19, PartyBattle, 0, nullptr);
    FrameSetRect(battle, {0, 0}, {400, 500});
    FuzzFrameScene::Tick(16);

    std::vector<std::u16string> texts;
    texts.reserve(2048);
    FuzzFrameScene::Play(in, [&] { Operate(in, link, search, battle, &texts); });
    PartyCliReset();
    return 0;
}
