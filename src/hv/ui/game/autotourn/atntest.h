// The tournament windows' test fixture: the controls' fixture on a property context of its own,
// the simulated clock, the remembered instances, and tournaments and parties put straight into
// the mission client's shown table.
#pragma once

#include <memory>
#include <string>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atncontext.h"
#include "hv/ui/game/autotourn/atnrecord.h"

namespace atntest {

// Gives the tournament window tests a controlled world: the fixture sets up a property context, a
// simulated clock, a reset mission client and the tournament context, and the free helpers write
// records straight into the client's shown table. Add has to run before Round, Parties or Remove
// for the same id, because those index the table without looking whether the entry is there. The
// helpers change data only and send no message to a window, so a test must trigger the rebuild or
// refresh it wants to observe.
constexpr uint32_t START_MS = 100000;

// A tournament's fields by role.
struct Tourn {
    uint32_t id;
    uint32_t start = 1000; // seconds after the base time
    uint32_t instances = 3;
    uint32_t period = 2;
    uint32_t rounds = 4;
    uint32_t round = 0;
    uint32_t type = 0;
    uint32_t name = 1000;
    uint32_t description = ATN_TEXT_NONE;
    uint32_t secondTime = 2000;
    uint32_t extra = 0;
};

// A party of an instance by role.
struct Party {
    std::u16string name;
    // Minus one is stored as 0xFFFFFFFF, since Parties casts it into an unsigned value slot.
    int32_t opponent = -1;
    uint32_t active = 1;
    uint32_t status = 1;
    uint32_t seed = 0;
    std::u16string tag = u"";
};

// Frame 0 gives an empty string, so a test can pass the result of a failed child lookup directly.
inline std::u16string Coded(uint32_t frame) {
    std::u16string text;
    if (frame)
        CtlTextGetCodedText(frame, &text);
    return text;
}

// The mission client's shown tournaments, set up as the server would have filled them.
inline MissionTournamentTable& Shown() {
    MissionCliContext& c = *MissionCliGetContext();
    return c.tournaments[c.tournamentShown];
}
inline MissionTournament& Add(const Tourn& in) {
    MissionTournamentTable& table = Shown();
    // The table is indexed by id: adding id 5 to an empty table makes six slots, five of them
    // null.
    if (table.byId.size() <= in.id)
        table.byId.resize(in.id + 1);
    // The count covers filled slots only, so adding an id a second time replaces the record and
    // leaves the count as it was.
    if (!table.byId[in.id])
        ++table.count;
    table.byId[in.id] = std::make_unique<MissionTournament>();
    MissionTournament& t = *table.byId[in.id];
    t.id = in.id;
    t.baseTime = 100000000;
    t.fields[TOURN_FIELD_ID] = in.id;
    t.fields[TOURN_FIELD_NAME] = in.name;
    t.fields[TOURN_FIELD_START] = in.start;
    t.fields[TOURN_FIELD_ROUNDS] = in.rounds;
    t.fields[TOURN_FIELD_ROUND] = in.round;
    t.fields[ATN_FIELD_INSTANCE_COUNT] = in.instances;
    t.fields[ATN_FIELD_PERIOD] = in.period;
    t.fields[ATN_FIELD_TYPE] = in.type;
    t.fields[ATN_FIELD_DESCRIPTION_TEXT] = in.description;
    t.fields[ATN_FIELD_SECOND_TIME] = in.secondTime;
    t.fields[ATN_FIELD_EXTRA_VALUE] = in.extra;
    return t;
}
// The id must be present, because the count drops by one in any case. The slot stays behind as
// null, so other ids keep their index.
inline void Remove(uint32_t id) {
    MissionTournamentTable& table = Shown();
    table.byId[id].reset();
    --table.count;
}
// The player's own party's instance in a tournament.
inline void Own(uint32_t tournId, uint32_t instance) {
    // Each call appends another record; an earlier one for the same tournament is not replaced.
    auto party = std::make_unique<MissionTournamentParty>();
    party->tournamentId = tournId;
    party->value = instance;
    MissionCliGetContext()->tournamentParties.push_back(std::move(party));
}
inline MissionTournamentRound& Round(uint32_t tournId, uint32_t instance) {
    MissionTournament& t = *Shown().byId[tournId];
    // The instance is used as the index without an offset: instance 2 grows the vector to three
    // slots, and slots 0 and 1 may stay null.
    if (t.rounds.size() <= instance)
        t.rounds.resize(instance + 1);
    if (!t.rounds[instance])
        t.rounds[instance] = std::make_unique<MissionTournamentRound>();
    return *t.rounds[instance];
}
inline void Parties(uint32_t tournId, uint32_t instance, const std::vector<Party>& parties) {
    MissionTournamentRound& round = Round(tournId, instance);
    // The given parties replace those of an earlier call instead of adding to them.
    round.matches.clear();
    for (const Party& in : parties) {
        auto match = std::make_unique<MissionCliTournamentMatch>();
        match->name = in.name;
        match->tag = in.tag;
        match->values[ATN_PARTY_OPPONENT] = uint32_t(in.opponent);
        match->values[ATN_PARTY_ACTIVE] = in.active;
        match->values[ATN_PARTY_STATUS] = in.status;
        match->values[ATN_PARTY_SEED] = in.seed;
        // Numbers start at 1, because the size is read before the party is pushed.
        match->number = uint32_t(round.matches.size() + 1);
        round.matches.push_back(std::move(match));
    }
}

class AtnTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The context has to be current before the steps below run, so that properties they touch
        // land in this test's own context.
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(134000000000000000ull, START_MS);
        TimeSimEnable();
        MissionCliResetForTest();
        AtnContextCreate();
    }
    void TearDown() override {
        // Teardown goes backwards through the setup. The property context goes last, and it is
        // unset before it is destroyed so that the current context is never a freed one.
        AtnContextDestroy();
        MissionCliResetForTest();
        TimeSimDisable();
        UiControlTest::TearDown();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
    }

    PropContext* m_props = nullptr;
};

} // namespace atntest
