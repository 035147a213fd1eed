// Helpers of the party client's tests: the game events it broadcasts, recorded word by word,
// and a party built as the server's messages build one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hv/comm/commapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/party/cli/pycliint.h"
#include "net/msg/msgtest.h"

namespace pyclitest {

// An event as recorded: its record's words copied, since the record lives for the call.
struct Event {
    uint32_t msg;
    std::vector<uint32_t> words;
    const void* entry = nullptr; // entry events: the entry, valid until its array changes
    std::u16string codedText;    // code and travel events
};

inline std::vector<Event>& Events() {
    static std::vector<Event> s_events;
    return s_events;
}

inline void Record(uint32_t msg, const void* record, void*) {
    Event event{msg, {}, nullptr, {}};
    const auto* words = static_cast<const uint32_t*>(record);
    switch (msg) {
    case UI_MSG_PARTY_MARK:
        event.words.assign(words, words + 3);
        break;
    case UI_MSG_PARTY_MEMBERSHIP_LOCK:
    case UI_MSG_PARTY_ENTERING:
    case UI_MSG_PARTY_BATTLE_MODE:
    case UI_MSG_PARTY_ALT_MISSIONS:
    case UI_MSG_PARTY_HENCHMEN_CLEAR:
    case UI_MSG_PARTY_INVITE_RECEIVED:
    case UI_MSG_PARTY_INVITE_SENT:
    case UI_MSG_PARTY_SEARCH_OWN:
    case UI_MSG_PARTY_SEARCH_REMOVE:
    case UI_MSG_PARTY_SEARCH_REQUEST_CLEAR:
        event.words.assign(words, words + 1);
        break;
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
    case UI_MSG_PARTY_PLAYER_REMOVE:
    case UI_MSG_PARTY_OWN_PARTY:
    case UI_MSG_PARTY_HENCHMAN_REMOVE:
    case UI_MSG_PARTY_INVITE_REMOVE:
    case UI_MSG_PARTY_VALUE:
    case UI_MSG_PARTY_SEARCH_REQUEST_IN:
    case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
        event.words.assign(words, words + 2);
        break;
    case UI_MSG_PARTY_SEARCH_ADD:
        event.entry = *static_cast<const PartyCliSearchEntry* const*>(record);
        break;
    case UI_MSG_PARTY_SEARCH_UPDATE: {
        const auto* update = static_cast<const PartyCliSearchUpdate*>(record);
        event.words = {update->mask};
        event.entry = update->entry;
        break;
    }
    case UI_MSG_PARTY_HERO_REMOVE:
        event.words.assign(words, words + 4);
        break;
    case UI_MSG_PARTY_STATUS_TEXT: {
        const auto* status = static_cast<const PartyCliStatusEvent*>(record);
        event.words = {status->flag, status->value};
        event.codedText = status->text;
        break;
    }
    case UI_MSG_PARTY_TEXT: {
        const auto* text = static_cast<const PartyCliTextEvent*>(record);
        event.words = {text->index};
        event.codedText = text->codedText;
        break;
    }
    case UI_MSG_MISSION_MESSAGE_411:
        event.codedText = *static_cast<const char16_t* const*>(record);
        break;
    case UI_MSG_PARTY_PLAYER_ADD:
    case UI_MSG_PARTY_PLAYER_FLAG0_SET:
    case UI_MSG_PARTY_PLAYER_FLAG0_CLEAR:
    case UI_MSG_PARTY_PLAYER_FLAG2_SET:
    case UI_MSG_PARTY_PLAYER_FLAG2_CLEAR:
    case UI_MSG_PARTY_PLAYER_TOGGLE:
    case UI_MSG_PARTY_HENCHMAN_ADD:
    case UI_MSG_PARTY_HERO_ADD:
    case UI_MSG_PARTY_TEAM_AGENT_ADD: {
        const auto* entry = static_cast<const PartyCliEntryEvent*>(record);
        event.words = {entry->partyId};
        event.entry = entry->entry;
        break;
    }
    case UI_MSG_PARTY_NOTICE:
    case UI_MSG_PARTY_BATTLE_REFUSED:
    case UI_MSG_PARTY_CANCEL_RESULT: {
        const auto* code = static_cast<const PartyCliCodeEvent*>(record);
        event.words = {code->code};
        event.codedText = code->codedText ? code->codedText : u"";
        break;
    }
    case UI_MSG_PARTY_TRAVEL_RESULT: {
        const auto* travel = static_cast<const PartyCliTravelEvent*>(record);
        event.words = {travel->code, travel->target};
        event.codedText = travel->codedText ? travel->codedText : u"";
        break;
    }
    default:
        break;
    }
    Events().push_back(event);
}

// The events of one id seen so far.
inline std::vector<Event> Seen(uint32_t msg) {
    std::vector<Event> seen;
    for (const Event& event : Events()) {
        if (event.msg == msg)
            seen.push_back(event);
    }
    return seen;
}

class PartyFixture {
public:
    PartyFixture() {
        PartyCliReset();
        PartyCliSetBroadcastForTest(Record);
        Events().clear();
    }
    ~PartyFixture() {
        PartyCliReset();
        PartyCliSetBroadcastForTest(nullptr);
    }
    PartyFixture(const PartyFixture&) = delete;
    PartyFixture& operator=(const PartyFixture&) = delete;

    // The own party with the given players, made the own party as 465, 458..., 466, 433 do.
    static void MakeOwnParty(uint32_t partyId, std::vector<uint32_t> players, bool leader) {
        PartyCliOnBuildBegin(partyId);
        for (uint32_t player : players)
            PartyCliOnPlayerAdd(partyId, player, 0);
        PartyCliOnBuildEnd(partyId);
        PartyCliOnOwnParty(partyId, leader ? 1 : 0);
    }
};

// The party channel over a test link: what the client sends is captured, what the server
// sends (by the given descriptors) is injected; the party chat posts are recorded.
class LinkFixture {
public:
    LinkFixture(const MsgSendEntry serverSends[], unsigned serverSendCount) {
        NetCliGameRegister();
        PartyCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* send = PartyCliSendDescs(&count);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, count, serverSends, serverSendCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        CommCliSetBroadcastForTest(RecordChat);
        Chat().clear();
    }
    ~LinkFixture() {
        CommCliSetBroadcastForTest(nullptr);
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    }
    LinkFixture(const LinkFixture&) = delete;
    LinkFixture& operator=(const LinkFixture&) = delete;

    // The comm types of the chat lines posted so far.
    static std::vector<uint32_t>& Chat() {
        static std::vector<uint32_t> s_chat;
        return s_chat;
    }
    TestMsgLink* Link() const { return m_link; }

private:
    static void RecordChat(uint32_t msg, const void* record, void*) {
        if (msg == UI_MSG_CHAT_LINE)
            Chat().push_back(static_cast<const CommChatLine*>(record)->commType);
    }
    TestMsgLink* m_link = nullptr;
};

} // namespace pyclitest
