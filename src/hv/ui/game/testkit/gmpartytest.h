// Helpers of the party windows' tests: the game view's kit without a view, the party windows'
// services of the game view installed, the party client's events reaching the frames, and
// parties built as the server's messages build them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace pttest {

inline const PtServices& Services() {
    static const PtServices s_services = {
        .agentStatusProc = GmAgentStatusProc,
        .selectionProc = GmCtlSelectionProc,
        .nameProfProc = GmCtlNameProfProc,
        // An agent's professions stand in as its number.
        .agentProfessionLevelText = [](uint32_t agent, bool) -> std::u16string {
            return TextEncodeParams(4, TEXT_PARAM_NUM1, agent, 0);
        },
        .professionLevelText = [](uint32_t, uint32_t, int32_t) -> std::u16string {
            return TextEncode(1);
        },
        .startMenuIsItemAvailable = GmStartMenuIsItemAvailable,
        .partySearchTab = nullptr,
        .battleKind = nullptr,
        .battleName = nullptr,
    };
    return s_services;
}

// The game connection's server end with the character and party channels registered as the
// network client registers them: what the client sends is captured, records by id.
class GameLink {
public:
    // With mission: the mission channel too (observable games, tournaments).
    explicit GameLink(bool mission = false) {
        NetCliGameRegister();
        CharCliRegisterChannel();
        PartyCliRegisterChannel();
        if (mission)
            MissionCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* sends = CharCliSendDescs(&count);
        m_send.assign(sends, sends + count);
        sends = PartyCliSendDescs(&count);
        m_send.insert(m_send.end(), sends, sends + count);
        if (mission) {
            sends = MissionCliSendDescs(&count);
            m_send.insert(m_send.end(), sends, sends + count);
        }
        const MsgSendEntry* own = NetCliGameRecvDescs();
        m_recv.assign(own, own + NETCLI_GAME_RECV_COUNT);
        const MsgSendEntry* recv = CharCliRecvDescs(&count);
        m_recv.insert(m_recv.end(), recv, recv + count);
        recv = PartyCliRecvDescs(&count);
        m_recv.insert(m_recv.end(), recv, recv + count);
        if (mission) {
            recv = MissionCliRecvDescs(&count);
            m_recv.insert(m_recv.end(), recv, recv + count);
        }
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, m_send.data(), unsigned(m_send.size()),
                                 m_recv.data(), unsigned(m_recv.size()));
        NetCliSetGameConnectionForTest(m_link->Client());
    }
    ~GameLink() {
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    GameLink(const GameLink&) = delete;
    GameLink& operator=(const GameLink&) = delete;
    // The ids of the records sent since the last call, in order.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& record : Sent())
            ids.push_back(record[0]);
        return ids;
    }
    // The records sent since the last call, each as its 32-bit slots (the id first).
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> records;
        for (const auto& bytes : m_link->Captured()) {
            std::vector<uint32_t> slots;
            for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
                slots.push_back(LoadU32(bytes.data() + at));
            records.push_back(slots);
        }
        return records;
    }
    // A server record through the client's decoder and handlers; false when it was dropped.
    bool Inject(std::initializer_list<uintptr_t> slots) { return m_link->Inject(slots); }
    bool Inject(const uintptr_t* slots, unsigned count) { return m_link->Inject(slots, count); }

private:
    std::vector<MsgSendEntry> m_send;
    std::vector<MsgSendEntry> m_recv;
    TestMsgLink* m_link = nullptr;
};

// The party windows' fixture on the game view's kit (Base: GmViewTest, or the kit's event
// context variant for what writes preferences).
template <class Base> class PartyTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // No start-menu item is available unless a test says so (the party search button).
        GmStartMenuForceAvailableForTest(true, 0);
        this->m_charLink.reset(); // the game link below serves both channels
        m_game = std::make_unique<GameLink>();
        PtServicesInstall(&Services());
        PartyCliReset();
        PartyCliSetBroadcastForTest(nullptr);
        m_parent = this->MakeParent();
    }
    void TearDown() override {
        GmStartMenuForceAvailableForTest(false, 0);
        if (FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        PartyCliReset();
        PtServicesInstall(nullptr);
        m_game.reset();
        Base::TearDown();
    }
    // Where the player is, as the mission client reports it.
    static void Place(uint32_t map, uint32_t mission = 0, uint32_t playerId = 3) {
        MissionCliContext& context = *MissionCliGetContext();
        context.map = map;
        context.missionId = mission;
        context.playerId = playerId;
    }
    // A party built as 465, 458..., 466 build it; the own one also as 433 names it.
    static void Build(uint32_t partyId, const std::vector<uint32_t>& players, bool own = false,
                      bool leader = true) {
        PartyCliOnBuildBegin(partyId);
        for (uint32_t player : players)
            PartyCliOnPlayerAdd(partyId, player, PARTY_PLAYER_FLAG0);
        PartyCliOnBuildEnd(partyId);
        if (own)
            PartyCliOnOwnParty(partyId, leader ? 1 : 0);
    }
    // An invitation as 452 (received) or 451 (sent) makes it, with its event.
    static void Invite(uint32_t partyId, bool sent) {
        ASSERT_TRUE(PartyCliOnInviteLink(partyId, sent));
        FrameBroadcastMsg(sent ? UI_MSG_PARTY_INVITE_SENT : UI_MSG_PARTY_INVITE_RECEIVED, &partyId,
                          nullptr);
    }
    static void Uninvite(uint32_t partyId, bool sent) {
        ASSERT_TRUE(PartyCliOnInviteUnlink(partyId, sent));
        const uint32_t record[2] = {partyId,
                                    sent ? PARTY_INVITE_SENT_GONE : PARTY_INVITE_RECEIVED_GONE};
        FrameBroadcastMsg(UI_MSG_PARTY_INVITE_REMOVE, record, nullptr);
    }
    uint32_t Roster(uint32_t partyId = 0, uint32_t styles = 0x300) {
        m_roster = FrameCreate(m_parent, styles, 1, PartyRosterProc, partyId, nullptr);
        FrameSetRect(m_roster, {0, 0}, {300, 400});
        return m_roster;
    }
    uint32_t List(uint32_t code) const { return FrameGetChild(m_roster, code); }
    // The item codes of a roster list, in order.
    std::vector<uint32_t> Codes(uint32_t listCode) const {
        std::vector<uint32_t> codes;
        const uint32_t list = List(listCode);
        if (!list)
            return codes;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            const uint32_t previous = code;
            item = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, previous, &item, &code);
        }
        return codes;
    }
    // The notification params the parent got from the roster with this id, emptied.
    std::vector<uintptr_t> Notes(uint32_t id) {
        std::vector<uintptr_t> params;
        std::vector<ctltest::Note> others;
        for (const ctltest::Note& note : this->m_notes) {
            if (note.child == m_roster && note.id == id)
                params.push_back(note.param1);
            else
                others.push_back(note);
        }
        this->m_notes.swap(others);
        return params;
    }
    PartySelection Selection() const {
        PartySelection selection = {};
        FrameSendMsg(m_roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }

    std::vector<uint32_t> SentIds() { return m_game->SentIds(); }

    std::unique_ptr<GameLink> m_game;
    uint32_t m_parent = 0;
    uint32_t m_roster = 0;
};

using PartyTest = PartyTestOn<gmtestkit::GmViewTest>;
using PartyEventTest = PartyTestOn<gmtestkit::GmViewEventContextTest>;

} // namespace pttest
