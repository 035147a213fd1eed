// The hero commander slots: stable slots, roster indices that close up, the broadcasts of a
// renumbering and of a sync, and the heroes that get none.
#include "hv/ui/game/commander/gmherocommander.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewroute.h"

namespace gmherocommandertest {

// PARTY is also used as the index into the party table.
constexpr uint32_t PLAYER = 3, OTHER = 4, PARTY = 2;
constexpr uint32_t A = 11, B = 12, C = 13, D = 14, E = 15;

// Builds a party with two players directly in the client contexts, so a test only has to rewrite
// the hero list and call the function under test.
class HeroCommander : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        MissionCliGetContext()->playerId = PLAYER;
        auto party = std::make_unique<PartyCliParty>();
        party->partyId = PARTY;
        party->players = {{PLAYER, 0, 0}, {OTHER, 0, 0}};
        PartyCliContext& context = PartyCliCtx();
        context.parties.resize(PARTY + 1);
        // The raw pointer is taken before the move. It stays valid because moving a unique_ptr
        // does not move the party it owns.
        context.own = party.get();
        context.parties[PARTY] = std::move(party);
        // Eight heroes, ids 11 to 18, get agents 111 to 118. That is one more than there are
        // slots, as the overflow test needs.
        for (uint32_t hero = A; hero <= E + 3; ++hero) {
            CharCliHeroDataDesc desc = {};
            desc.hero = hero;
            CharCliHeroDataAdd(desc);
            CharCliHeroActivate(hero, 100 + hero, 0, 0);
        }
        // All windows start out closed, so an open request can only come from a slot that a test
        // opened itself.
        for (uint32_t slot = 0; slot < GM_HERO_COMMANDER_SLOTS; ++slot)
            WindowOpen(slot, false);
    }
    static void WindowOpen(uint32_t slot, bool open) {
        PrefWindow window = {open ? PREF_WINDOW_VISIBLE : 0u, {}};
        PrefSetWindowInner(GmHeroCommanderWindowPref(slot), window, false);
    }
    // Replaces the whole list. The order given is the party order from which roster indices are
    // counted.
    static void Heroes(std::vector<std::pair<uint32_t, uint32_t>> owners) {
        std::vector<PartyCliHero>& heroes = PartyCliCtx().own->heroes;
        heroes.clear();
        for (const auto& [hero, owner] : owners)
            heroes.push_back({100 + hero, owner, hero, {}, 0});
    }
    // Returns the parameters of one broadcast and then clears the record of every kind, so a
    // second call for another id sees only what was sent in between.
    static std::vector<uintptr_t> Sent(uint32_t id) {
        std::vector<uintptr_t> sent;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            if (b.id == id)
                sent.push_back(b.param);
        gmtestkit::Broadcasts().clear();
        return sent;
    }
    static std::pair<uint32_t, uint32_t> SlotAndRoster(uint32_t hero) {
        const GmHeroCommander* commander = GmHeroCommanderFind(hero);
        // A hero without a commander gives a pair of all-ones values, which equals no real slot.
        return commander ? std::pair{commander->slotIndex, commander->number} : std::pair{~0u, ~0u};
    }
};

TEST_F(HeroCommander, SlotsStayAndRosterIndicesCloseUp) {
    // E belongs to the other player and sits between A and B, so counting it would make B's index
    // 2 instead of 1.
    Heroes({{A, PLAYER}, {E, OTHER}, {B, PLAYER}, {C, PLAYER}});
    for (uint32_t hero : {A, B, C})
        ASSERT_TRUE(GmHeroCommanderAddHero(hero));
    EXPECT_EQ(SlotAndRoster(A), std::pair(0u, 0u));
    EXPECT_EQ(SlotAndRoster(B), std::pair(1u, 1u));
    EXPECT_EQ(SlotAndRoster(C), std::pair(2u, 2u)) << "another player's hero counted";

    gmtestkit::Broadcasts().clear();
    Heroes({{A, PLAYER}, {E, OTHER}, {C, PLAYER}});
    GmHeroCommanderRemove(B);
    EXPECT_EQ(SlotAndRoster(C), std::pair(2u, 1u)) << "C keeps its slot, its number closes up";
    // Only C stood behind B, so only its agent, 113, is told. A keeps number 0 and hears nothing.
    EXPECT_EQ(Sent(GM_COMMANDER_EVENT_CHANGED), (std::vector<uintptr_t>{100 + C}));

    Heroes({{A, PLAYER}, {E, OTHER}, {C, PLAYER}, {D, PLAYER}});
    GmHeroCommanderAddHero(D);
    // B's slot 1 is free again while C still holds 2, so D lands in slot 1 although it is third in
    // the party.
    EXPECT_EQ(SlotAndRoster(D), std::pair(1u, 2u)) << "the lowest free slot";

    GmHeroCommanderSync();
    EXPECT_EQ(SlotAndRoster(A), std::pair(0u, 0u));
    EXPECT_EQ(SlotAndRoster(C), std::pair(2u, 1u));
    EXPECT_EQ(SlotAndRoster(D), std::pair(1u, 2u)) << "a sync moved a window";
    EXPECT_FALSE(GmHeroCommanderFind(E));
    EXPECT_TRUE(Sent(GM_EVENT_COMMANDER_OPEN).empty()) << "no window was open";

    std::vector<uint32_t> order;
    uint32_t index = 0;
    while (const GmHeroCommander* commander = GmHeroCommanderEnum(&index))
        order.push_back(commander->heroId);
    // Slots 0, 1 and 2 hold A, D and C. The records themselves are sorted by hero id, which would
    // give A, C, D.
    EXPECT_EQ(order, (std::vector<uint32_t>{A, D, C})) << "slot order";
    EXPECT_EQ(GmHeroCommanderGetSlot(1)->heroId, D);
    // Slot 3 is within range but free, while 7 is past the last slot. Both must give null.
    EXPECT_FALSE(GmHeroCommanderGetSlot(3));
    EXPECT_FALSE(GmHeroCommanderGetSlot(7));
}

TEST_F(HeroCommander, SyncDropsTheGoneOpensTheRememberedAndSkipsAnEighth) {
    Heroes({{A, PLAYER}, {B, PLAYER}});
    GmHeroCommanderSync();
    // Slot 1 is B's at this point. The setting stays with the slot through the next sync.
    WindowOpen(1, true);
    EXPECT_EQ(GmHeroCommanderWindowPref(3), 94u);
    Heroes({{B, PLAYER}, {C, PLAYER}});
    gmtestkit::Broadcasts().clear();
    GmHeroCommanderSync();
    EXPECT_FALSE(GmHeroCommanderFind(A));
    EXPECT_EQ(SlotAndRoster(B), std::pair(1u, 0u));
    EXPECT_EQ(SlotAndRoster(C), std::pair(0u, 1u)) << "the freed slot 0";
    // The parameter is the hero id, not the agent id that the change notice carries.
    EXPECT_EQ(Sent(GM_EVENT_COMMANDER_OPEN), (std::vector<uintptr_t>{B}))
        << "only the slot whose window was open";

    std::vector<std::pair<uint32_t, uint32_t>> eight;
    // Ids 11 to 18, so A + 7 is the one cut off when the list is limited to seven.
    for (uint32_t hero = A; hero < A + 8; ++hero)
        eight.push_back({hero, PLAYER});
    Heroes(eight);
    GmHeroCommanderSync();
    EXPECT_EQ(GmContextGet().heroCommanders.Count(), GM_HERO_COMMANDER_SLOTS);
    EXPECT_FALSE(GmHeroCommanderFind(A + 7)) << "the eighth hero has no slot";
}

} // namespace gmherocommandertest
