// Test kit of the guild window: the frame system of the game controls' tests, a fresh guild
// client whose channel 0 ends in a test link (what the window sends is read back as records),
// its events delivered to the frames as the game does, chat lines recorded, and builders for
// the guild the tests describe.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uitabard.h"
#include "net/msg/msgtest.h"

namespace guildtest {

struct Line {
    uint32_t channel;
    std::u16string coded;
};

inline std::vector<Line>& Lines() {
    static std::vector<Line> s_lines;
    return s_lines;
}

inline void RecordLine(uint32_t msgId, const void* argument, void*) {
    if (msgId != UI_MSG_CHAT_LINE)
        return;
    const auto* line = static_cast<const CommChatLine*>(argument);
    Lines().push_back({line->commType, line->codedText ? line->codedText : u""});
}

// A broadcast the window made: its id and, for the travel and whisper events, what it named.
struct Heard {
    uint32_t id;
    std::vector<uint8_t> key; // the travel event's guild key
    std::u16string name;      // the whisper's name
};

inline std::vector<Heard>& HeardEvents() {
    static std::vector<Heard> s_heard;
    return s_heard;
}

inline void RecordBroadcast(uint32_t msgId, const void* argument, void*) {
    Heard heard = {msgId, {}, {}};
    if (msgId == UI_MSG_GUILD_TRAVEL_HALL && argument) {
        const auto* key = static_cast<const uint8_t*>(argument);
        heard.key.assign(key, key + GUILD_KEY_BYTES);
    } else if (msgId == UI_MSG_CHAT_WHISPER && argument) {
        heard.name = static_cast<const char16_t*>(argument);
    } else if (msgId != UI_MSG_GUILD_LEAVE_HALL) {
        return;
    }
    HeardEvents().push_back(heard);
}

// A mission of the constant table whose row passes the test; MISSIONS when none does.
template <class Test> uint32_t MissionWhere(Test test) {
    for (uint32_t mission = 0; mission < MISSIONS; ++mission) {
        const ConstMissionClientData* row = ConstMissionGetClientData(mission);
        if (row && test(row->words))
            return mission;
    }
    return MISSIONS;
}

constexpr uint32_t OWN_GUILD = 3;
constexpr uint32_t ALLY_GUILD = 5;

class GuildTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        NetCliGameRegister();
        GuildCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = GuildCliSendDescs(&sendCount);
        const MsgSendEntry* recv = GuildCliRecvDescs(&recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        GuildCliContextClear();
        GuildCliSetBroadcastForTest(nullptr);
        Lines().clear();
        CommCliSetBroadcastForTest(RecordLine);
        if (!GuildContextExists())
            GuildContextCreate();
        GuildContextClear();
        MissionCliResetForTest();
        HeardEvents().clear();
        FrameSetBroadcastHook(RecordBroadcast);
        // Capes are named, never built: the tests draw nothing.
        static const UiTabardOps s_noCapes = {
            [](const UiTabardKey&) -> HandleRec* { return nullptr; }, [](HandleRec*) {},
            [] { return GuildCliGetGuildCape(0); }};
        UiTabardSetOps(&s_noCapes);
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = 0;
        FrameSetBroadcastHook(nullptr);
        UiTabardSetOps(nullptr);
        MissionCliResetForTest();
        GuildTransactionMgrDestroy();
        GuildContextDestroy();
        CommCliSetBroadcastForTest(nullptr);
        GuildCliContextClear();
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        m_link = nullptr;
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        UiControlTest::TearDown();
    }

    // The records sent since the last call.
    std::vector<std::vector<uint8_t>> Sent() { return m_link->Captured(); }
    // The plain wire bytes sent since the last call.
    std::string SentPlain() {
        const std::string plain = m_link->ClientPlain();
        const std::string fresh = plain.substr(std::min(m_plainSeen, plain.size()));
        m_plainSeen = plain.size();
        return fresh;
    }
    // The ids of the records sent since the last call.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const std::vector<uint8_t>& record : Sent())
            ids.push_back(LoadU32(record.data()));
        return ids;
    }
    // The coded texts the frames asked to decode since the last call.
    static std::vector<std::u16string> TakeDecodes() {
        std::vector<std::u16string> coded = frtest::T().coded;
        frtest::AnswerDecodes();
        return coded;
    }
    static bool Decoded(const std::vector<std::u16string>& coded, const char16_t* text) {
        for (const std::u16string& c : coded) {
            if (c == text)
                return true;
        }
        return false;
    }

    static void Key(uint8_t key[GUILD_KEY_BYTES], uint32_t guildId) {
        for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
            key[i] = uint8_t(guildId * 16 + i);
    }
    // A guild described by the server.
    static void Describe(uint32_t guildId, const char16_t* name, const char16_t* tag,
                         uint32_t status, uint32_t faction = 1) {
        GuildCliGuildInfo info;
        info.guildId = guildId;
        Key(info.key, guildId);
        info.name = name;
        info.tag = tag;
        info.status = status;
        info.faction = faction;
        for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
            info.cape[i] = i + 1;
        GuildCliGuildInfoReceived(info);
    }
    // The player joined guild 3 ("Iron Wolves" [IW]) with the rank, the data complete.
    static void Join(uint32_t rank, uint32_t status = 45, const char16_t* me = u"Me") {
        Describe(OWN_GUILD, u"Iron Wolves", u"IW", status);
        uint8_t key[GUILD_KEY_BYTES];
        Key(key, OWN_GUILD);
        GuildCliJoined(OWN_GUILD, key, rank, me);
        GuildCliSetReady();
    }
    static uint32_t AddMember(const char16_t* name, uint32_t rank, uint32_t online = 0,
                              uint32_t minutesOffline = 0) {
        GuildCliMemberInfo info;
        info.memberName = name;
        info.displayName = name;
        info.rank = rank;
        info.valueC = online;
        info.valueA = minutesOffline;
        return GuildCliMemberAdd(info);
    }

    // The dialog as the game view opens it; the previous one is closed first.
    uint32_t Open() {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = FrameCreate(MakeParent(), 0x20, 14, Guild, 0, nullptr);
        FrameSetRect(m_window, {100, 100}, {500, 400});
        Step();
        return m_window;
    }
    uint32_t Content() const {
        return m_window ? FrameGetChild(m_window, GUILD_WINDOW_CONTENT) : 0;
    }
    // A page frame of the four-page content; 0 when the content has no pages.
    uint32_t Page(uint32_t code) const {
        const uint32_t pages = Content() ? FrameGetChild(Content(), GUILD_NAV_PAGES) : 0;
        return pages ? CtlPageGetPageFrame(pages, int32_t(code)) : 0;
    }
    static std::u16string Coded(uint32_t frame) {
        std::u16string text;
        if (frame)
            CtlTextGetCodedText(frame, &text);
        return text;
    }
    // The map and mission the mission client reports.
    static void Enter(uint32_t mission, bool observer = false) {
        MissionCliContext& context = *MissionCliGetContext();
        context.missionId = mission;
        context.map = MISSION_MAP_OUTPOST;
        context.playerFlags = observer ? PLAYER_FLAG_OBSERVER : 0;
    }

    TestMsgLink* m_link = nullptr;
    size_t m_plainSeen = 0;
    uint32_t m_window = 0;
};

} // namespace guildtest
