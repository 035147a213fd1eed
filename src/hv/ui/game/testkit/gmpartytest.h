// Helpers of the party windows' tests: the game view's kit without a view, the party windows'
// services of the game view installed, the party client's events reaching the frames, and
// parties built as the server's messages build them.
#pragma once

#include <string>
#include <vector>

#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/gmabsent.h"
#include "hv/ui/game/gmagentstatus.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace pttest {

inline const PtServices& Services() {
    static const PtServices s_services = {
        .agentStatusProc = GmAgentStatusProc,
        .selectionProc = GmCtlSelectionProc,
        .nameProfProc = GmCtlNameProfProc,
        .agentProfessionLevelText = [](uint32_t, bool) -> std::u16string {
            return u"[professions]";
        },
        .professionLevelText = [](uint32_t, uint32_t, int32_t) -> std::u16string {
            return u"[professions]";
        },
        .startMenuIsItemAvailable = GmStartMenuIsItemAvailable,
    };
    return s_services;
}

class PartyTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        PtServicesInstall(&Services());
        PartyCliReset();
        PartyCliSetBroadcastForTest(nullptr);
        m_parent = MakeParent();
    }
    void TearDown() override {
        if (FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        PartyCliReset();
        PtServicesInstall(nullptr);
        GmViewTest::TearDown();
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
        for (const ctltest::Note& note : m_notes) {
            if (note.child == m_roster && note.id == id)
                params.push_back(note.param1);
            else
                others.push_back(note);
        }
        m_notes.swap(others);
        return params;
    }
    PartySelection Selection() const {
        PartySelection selection = {};
        FrameSendMsg(m_roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }

    uint32_t m_parent = 0;
    uint32_t m_roster = 0;
};

} // namespace pttest
