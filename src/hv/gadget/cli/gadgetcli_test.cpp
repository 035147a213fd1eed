// The gadget client through the server's end of channel 0, against a recording world: type
// growth, dialog pieces, prop orders, and the agent messages with and without a view.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgtest.h"

namespace {

// Types 3 and 4 are the highest that SetUp sends, so each test starts with a type table of five
// entries, 0 to 4.
constexpr uint32_t VIEWED_TYPE = 3;
constexpr uint32_t HIDDEN_TYPE = 4; // its type says: no view
constexpr uint32_t VIEWED = 100;
constexpr uint32_t HIDDEN = 101;
constexpr uint32_t CHARACTER = 102; // an agent of another definition
// The fake world's validateTeam accepts this token alone, which makes TEAM + 1 an unknown team.
constexpr uint32_t TEAM = 0x7465616D;

// Arguments a call doesn't have stay 0, so an expected entry may leave them out: {"launch",
// VIEWED} equals a recorded launch with b and c at 0.
struct Call {
    std::string what;
    uint32_t a = 0, b = 0, c = 0;
    bool operator==(const Call&) const = default;
};

struct Recorder {
    std::vector<Call> calls;
    // Stands in for the agent world: getDef answers from here, and Notify takes the client object
    // from here.
    std::map<uint32_t, std::pair<uint32_t, void*>> agents; // agent -> definition, object
    bool gameMap = true;
    uint32_t partyValue = 2;
    const uint32_t* cape = nullptr;
    std::vector<std::pair<uint32_t, std::u16string>> events;
};

// The table's entries are plain function pointers and can't carry state, so they reach the running
// test's recorder through this. It has to be set before a table entry runs.
Recorder* s_rec = nullptr;

void Add(const char* what, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    s_rec->calls.push_back({what, a, b, c});
}

// The entries are matched to GadgetCliWorld by position alone. Several neighbours share a
// signature, such as destroyView and launch, so a swapped pair would still compile and record the
// wrong name.
const GadgetCliWorld& Table() {
    static const GadgetCliWorld table = {
        [](uint32_t agent, uint32_t* def, void** object) {
            // Uses find because operator[] would add the unknown agent to the map. A missing
            // agent, such as 999, gives definition 0, a null object and false.
            auto found = s_rec->agents.find(agent);
            *def = found == s_rec->agents.end() ? 0 : found->second.first;
            *object = found == s_rec->agents.end() ? nullptr : found->second.second;
            return *def != 0;
        },
        [](uint32_t agent, uint32_t type) { Add("create", agent, type); },
        [](uint32_t agent) { Add("destroy", agent); },
        [](uint32_t agent) { Add("launch", agent); },
        [](uint32_t agent, uint32_t flags) { Add("open", agent, flags); },
        [](uint32_t agent, uint32_t flags) { Add("close", agent, flags); },
        [](uint32_t agent, uint32_t colour) { Add("color", agent, colour); },
        [](uint32_t agent, uint32_t on) { Add("marked", agent, on); },
        [](uint32_t agent, uint32_t token) { Add("team", agent, token); },
        [] { return s_rec->gameMap; },
        [](uint32_t token) { return token == TEAM; },
        [](uint32_t prop, uint32_t hash, uint32_t mode) { Add("anim", prop, hash, mode); },
        [](uint32_t prop, uint32_t layer) { Add("resetColor", prop, layer); },
        [](uint32_t prop, const ConstColorAdjust&) { Add("tint", prop); },
        [](uint32_t prop, bool on, GadgetCliTintProc proc) {
            // The third value is 1 only if the callback handed over is GadgetCliTeamTint itself.
            Add("tintProc", prop, on, proc == GadgetCliTeamTint);
        },
        [](uint32_t prop, uint32_t obstacle, bool blocked) {
            Add("obstacle", prop, obstacle, blocked);
        },
        [](uint32_t prop, uint32_t state) { Add("sight", prop, state); },
        [](uint32_t) { return 9u; },
        [](uint32_t) { return s_rec->partyValue; },
        [](uint32_t) { return s_rec->cape; },
        [](HandleRec*, const uint32_t*, uint32_t value) { Add("cape", value); },
        [](HandleRec*, const ConstColorAdjust&) { Add("adjust"); },
    };
    return table;
}

// The message number decides which record type the untyped pointer is cast to. Null text is stored
// as "(null)", because a string can't be built from a null pointer and the tests must tell null
// from empty.
void RecordEvent(uint32_t msg, const void* record, void*) {
    const char16_t* text = nullptr;
    if (msg == UI_MSG_CHAR_DIALOG)
        text = static_cast<const CharCliDialogEvent*>(record)->text;
    else if (msg == UI_MSG_GADGET_TEXT)
        text = static_cast<const GadgetCliTextEvent*>(record)->text;
    s_rec->events.push_back({msg, text ? text : u"(null)"});
}

class GadgetCli : public ::testing::Test {
protected:
    // The context comes first because the gadget state lives in it, and the recorder and world
    // must be in place before the first message or gadget can reach them.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        s_rec = &m_rec;
        GadgetCliSetWorldForTest(&Table());
        GadgetCliSetBroadcastForTest(RecordEvent);
        GadgetCliRegisterChannel();
        unsigned count = 0;
        const MsgSendEntry* recv = GadgetCliRecvDescs(&count);
        m_link = std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, nullptr, 0, recv, count);
        Inject({GADGET_SRV_TYPE, VIEWED_TYPE, 0x1234, 0, 80, uintptr_t(u"Chest")});
        Inject({GADGET_SRV_TYPE_NO_VIEW, HIDDEN_TYPE});
        // Types must be known before their gadgets are made: a type past the table counts as flags
        // 0, so HIDDEN would get a view if it were made first.
        Make(VIEWED, VIEWED_TYPE);
        Make(HIDDEN, HIDDEN_TYPE);
        m_rec.agents[CHARACTER] = {HV_AGENTDEF_CHAR, nullptr};
        // Making VIEWED recorded a "create"; dropping it lets each test compare against its own
        // calls only.
        m_rec.calls.clear();
    }
    void TearDown() override {
        // Gadgets are removed while the world and s_rec are still set, since removing one with a
        // view calls destroyView in the table.
        for (const auto& [agent, entry] : m_rec.agents) {
            if (entry.first == HV_AGENTDEF_GADGET)
                Notify(agent, AGENT_NOTIFY_REMOVED);
        }
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        GadgetCliSetBroadcastForTest(nullptr);
        GadgetCliSetWorldForTest(nullptr);
        s_rec = nullptr;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // A failed assertion here leaves only this helper; the test is marked failed but runs on.
    // Messages that the client refuses pass through here too, so success means delivered, not
    // accepted.
    void Inject(std::initializer_list<uintptr_t> slots) { ASSERT_TRUE(m_link->Inject(slots)); }
    // Plays the engine's part: the factory makes the object, the map learns of it, and only then
    // is the creation announced, because Notify reads the object from the map.
    void Make(uint32_t agent, uint32_t type) {
        AgentNotifyProc notify = nullptr;
        void* object = nullptr;
        float radii[3] = {};
        uint32_t masks[3] = {};
        GadgetCliFactory(agent, type, 0, &notify, &object, radii, masks);
        ASSERT_EQ(notify, GadgetCliOnNotify);
        m_rec.agents[agent] = {HV_AGENTDEF_GADGET, object};
        Notify(agent, AGENT_NOTIFY_CREATED);
    }
    // Meant for agents already in the map: operator[] would add an unknown one with definition 0
    // and a null client.
    void Notify(uint32_t agent, uint32_t kind) {
        AgentNotifyRecord record = {};
        record.kind = kind;
        record.agent = agent;
        record.agentDef = HV_AGENTDEF_GADGET;
        record.client = m_rec.agents[agent].second;
        GadgetCliOnNotify(&record);
    }

    PropContext* m_context = nullptr;
    Recorder m_rec;
    std::unique_ptr<TestMsgLink> m_link;
};

TEST_F(GadgetCli, TypesGrowZeroedAndKeepANameAnEmptyOneDoesNotReplace) {
    EXPECT_EQ(GadgetCliGetTypeCount(), HIDDEN_TYPE + 1);
    Inject({GADGET_SRV_TYPE, 40, 0x99, 0, 100, uintptr_t(u"")});
    ASSERT_EQ(GadgetCliGetTypeCount(), 41u);
    // Index 0 was filled in by the first growth, 10 and 39 by the jump from 5 entries to 41.
    for (uint32_t index : {0u, 10u, 39u}) {
        const GadgetCliType* type = GadgetCliGetType(index);
        EXPECT_EQ(type->modelFileId, 0u) << index;
        EXPECT_TRUE(type->name.empty()) << index;
    }
    Inject({GADGET_SRV_TYPE, VIEWED_TYPE, 0x55, 0, 90, uintptr_t(u"")});
    EXPECT_EQ(GadgetCliGetType(VIEWED_TYPE)->modelFileId, 0x55u);
    EXPECT_EQ(GadgetCliGetType(VIEWED_TYPE)->scale, 90u);
    EXPECT_EQ(std::u16string(GadgetCliGetType(VIEWED_TYPE)->name), u"Chest");
    EXPECT_EQ(GadgetCliGetType(HIDDEN_TYPE)->typeFlags, GADGET_TYPE_NO_VIEW);
    // A server index at or past 65536 would size the table from outside: refused.
    Inject({GADGET_SRV_TYPE_NO_VIEW, GADGET_TYPE_INDEXES});
    // The largest index is a case of its own: adding 1 to get a table size would wrap to 0 in 32
    // bits.
    Inject({GADGET_SRV_TYPE, 0xFFFFFFFF, 1, 0, 100, uintptr_t(u"x")});
    EXPECT_EQ(GadgetCliGetTypeCount(), 41u);
    EXPECT_EQ(GadgetCliGetType(41), nullptr);
}

TEST_F(GadgetCli, NamesComeFromTheGadgetThenItsType) {
    EXPECT_EQ(std::u16string(GadgetCliGetName(VIEWED)), u"Chest");
    Inject({GADGET_SRV_NAME, VIEWED, uintptr_t(u"Old chest")});
    Inject({GADGET_SRV_NAME, VIEWED, uintptr_t(u"")});
    EXPECT_EQ(std::u16string(GadgetCliGetName(VIEWED)), u"Old chest");
    // The hidden type was sent without a name, so the result is null and not an empty string.
    EXPECT_EQ(GadgetCliGetName(HIDDEN), nullptr);
    EXPECT_EQ(GadgetCliGetName(CHARACTER), nullptr);
}

TEST_F(GadgetCli, DialogPiecesJoinUntilTheDialogAndThenAreGone) {
    Inject({GADGET_SRV_DIALOG_APPEND, uintptr_t(u"ab")});
    Inject({GADGET_SRV_DIALOG_APPEND, uintptr_t(u"cd")});
    // The first dialog takes the joined "abcd" and empties the store, so the second one carries
    // null text.
    Inject({GADGET_SRV_DIALOG, 7});
    Inject({GADGET_SRV_DIALOG, 8});
    Inject({GADGET_SRV_TEXT, 5, uintptr_t(u"hello")});
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {
        {UI_MSG_CHAR_DIALOG, u"abcd"},
        {UI_MSG_CHAR_DIALOG, u"(null)"},
        {UI_MSG_GADGET_TEXT, u"hello"},
    };
    EXPECT_EQ(m_rec.events, expected);
}

TEST_F(GadgetCli, PropOrdersGoToTheMap) {
    // Both obstacles are reported. Bit 0 of 0b01 is set, so obstacle 0 is cleared; bit 1 is not,
    // so obstacle 1 is blocked. A sight order follows each.
    Inject({GADGET_SRV_PROP_BITS, 6, 0b01, 0b11});
    // Mode bits 3 have both bit 0 and bit 1 set, whose modes 3 and 4 combine into the 7 expected
    // below, in a single call.
    Inject({GADGET_SRV_PROP_ANIM, 6, 14, 3});
    Inject({GADGET_SRV_PROP_ANIM, 6, GADGET_ANIMATIONS, 0}); // past the table: ignored
    Inject({GADGET_SRV_PROP_TEAM, 6, 0});
    Inject({GADGET_SRV_PROP_TEAM, 6, 2});
    Inject({GADGET_SRV_PROP_TEAM_TINT, 6, 1});
    Inject({GADGET_SRV_PROP_TEAM_TINT, 6, 0});
    const std::vector<Call> expected = {
        {"obstacle", 6, 0, false},  {"sight", 6, GADGET_PROP_SIGHT_CLEAR},
        {"obstacle", 6, 1, true},   {"sight", 6, GADGET_PROP_SIGHT_BLOCKED},
        {"anim", 6, 0x3036B0EC, 7}, {"resetColor", 6, 1},
        {"resetColor", 6, 2},       {"tint", 6},
        {"tintProc", 6, 1, 1},      {"tintProc", 6, 0, 0},
    };
    EXPECT_EQ(m_rec.calls, expected);
}

TEST_F(GadgetCli, AgentMessagesReachOnlyGadgetsWithAView) {
    // Three ways to have no view: a gadget whose type forbids it, an agent of another definition,
    // and an agent the world doesn't know.
    for (uint32_t agent : {VIEWED, HIDDEN, CHARACTER, 999u}) {
        Inject({GADGET_SRV_LAUNCH, agent});
        Inject({GADGET_SRV_COLOR, agent, 3});
        Inject({GADGET_SRV_TEAM, agent, TEAM});
        Inject({GADGET_SRV_FLAGS, agent, GADGET_FLAG_OPEN | GADGET_FLAG_MARKED});
        // Going from 33 to 32 drops only the open bit, so "close" is recorded with the new flags,
        // while the unchanged mark causes no second "marked".
        Inject({GADGET_SRV_FLAGS, agent, GADGET_FLAG_MARKED});
    }
    const std::vector<Call> expected = {
        {"launch", VIEWED},     {"color", VIEWED, 3},
        {"team", VIEWED, TEAM}, {"open", VIEWED, GADGET_FLAG_OPEN | GADGET_FLAG_MARKED},
        {"marked", VIEWED, 1},  {"close", VIEWED, GADGET_FLAG_MARKED},
    };
    EXPECT_EQ(m_rec.calls, expected);
    // Without a view the flags are only stored; 268 does not clear bit 0 there.
    Inject({GADGET_SRV_FLAGS, HIDDEN, GADGET_FLAG_OPEN});
    Inject({GADGET_SRV_LAUNCH, HIDDEN});
    EXPECT_EQ(GadgetCliGetFlags(HIDDEN), GADGET_FLAG_OPEN);
    // With a view, the launch does clear the open bit: the stored flags go from 1 to 0.
    Inject({GADGET_SRV_FLAGS, VIEWED, GADGET_FLAG_OPEN});
    Inject({GADGET_SRV_LAUNCH, VIEWED});
    EXPECT_EQ(GadgetCliGetFlags(VIEWED), 0u);
}

TEST_F(GadgetCli, TeamsOutsideAGameMapOrUnknownChangeNothing) {
    Inject({GADGET_SRV_TEAM, VIEWED, TEAM + 1});
    m_rec.gameMap = false;
    Inject({GADGET_SRV_TEAM, VIEWED, TEAM});
    // The null texture does no harm, as the fake drawCape and adjustTexture ignore it.
    GadgetCliTeamTint(nullptr, TEAM, true);
    EXPECT_TRUE(m_rec.calls.empty());
    m_rec.gameMap = true;
    GadgetCliTeamTint(nullptr, TEAM, true); // no cape: the colour's tint
    const uint32_t cape[7] = {1, 2, 3, 4, 5, 6, 7};
    m_rec.cape = cape;
    // A cape exists but isn't asked for, so the colour's tint is used; the next call asks and
    // records the cape with party value 2.
    GadgetCliTeamTint(nullptr, TEAM, false);
    GadgetCliTeamTint(nullptr, TEAM, true);
    m_rec.partyValue = 0; // no colour: nothing to tint with
    GadgetCliTeamTint(nullptr, TEAM, false);
    const std::vector<Call> expected = {{"adjust"}, {"adjust"}, {"cape", 2}};
    EXPECT_EQ(m_rec.calls, expected);
}

TEST_F(GadgetCli, ViewsFollowTheEngineAndTypesPastTheTableHaveNoFlags) {
    Make(200, HIDDEN_TYPE);
    Make(201, 77); // past the table: flags 0, so it gets a view
    Notify(201, AGENT_NOTIFY_REMOVED);
    // Without this, TearDown would announce the removal of 201 a second time.
    m_rec.agents.erase(201);
    const std::vector<Call> expected = {{"create", 201, 77}, {"destroy", 201}};
    EXPECT_EQ(m_rec.calls, expected);
    // Both outputs start non-null, so the null results prove that the factory writes them.
    AgentNotifyProc notify = reinterpret_cast<AgentNotifyProc>(1);
    void* object = &m_rec;
    float radii[3] = {};
    uint32_t masks[3] = {};
    GadgetCliFactoryNone(300, 1, 0, &notify, &object, radii, masks);
    EXPECT_EQ(notify, nullptr);
    EXPECT_EQ(object, nullptr);
}

} // namespace
