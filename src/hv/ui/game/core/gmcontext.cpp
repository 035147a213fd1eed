// One context record for the whole interface session; the sub-contexts of the windows it owns
// are created, cleared and destroyed with it, always in the same order.
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"

#include <algorithm>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "hv/ui/game/autotourn/atncontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/core/gmperson.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr float WORLD_MAP_ZOOM_DEFAULT = 1.0f;

GmContext* s_context = nullptr;

// An empty text is one zero element, not an empty array, so a reader that looks for the terminator
// finds it.
void EmptyText(TArray<uint16_t>* text) {
    text->Shrink(0);
    GmIdListAppend(text, 0);
}

} // namespace

void GmContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    void* block = MemNew(sizeof(GmContext));
    GmContext* context = new (block) GmContext();
    context->heroCommanders.Reserve(GM_HERO_COMMANDER_SLOTS);
    context->partyBattleTextA.SetGrowChunk(GM_ID_LIST_GROWTH);
    context->partyBattleTextB.SetGrowChunk(GM_ID_LIST_GROWTH);
    // Must be set before the reset, which reaches the record through GmContextGet and its
    // assertion.
    s_context = context;
    GmContextReset();
    AtnContextCreate();
    GuildContextCreate();
    HelpGuideCreate();
    ObContextCreate();
    PersonCreate();
}

void GmContextDestroy() {
    ASSERTMSG(s_context, "s_context");
    // The sub-contexts go while the main record still exists.
    AtnContextDestroy();
    GuildContextDestroy();
    HelpGuideDestroy();
    ObContextDestroy();
    PersonDestroy();
    GmContext* context = s_context;
    // Cleared before the destructor runs, so GmContextExists already answers false during it.
    s_context = nullptr;
    // The object was built by placement new in a raw block, so its destructor is called by hand
    // before the block is freed.
    context->~GmContext();
    MemDelete(context);
}

void GmContextClear() {
    ASSERTMSG(s_context, "s_context");
    AtnContextClear();
    GuildContextClear();
    HelpGuideClear();
    ObContextClear();
    PersonClear();
    // The skill list context is only cleared here; create and destroy above do not touch it.
    SkillListContextClear();
    GmContextReset();
}

bool GmContextExists() {
    return s_context != nullptr;
}

GmContext& GmContextGet() {
    ASSERTMSG(s_context, "s_context");
    return *s_context;
}

// Sets the starting values for both a new record and a cleared one, so a field added to GmContext
// with a session value belongs here too.
void GmContextReset() {
    GmContext& context = GmContextGet();
    std::fill(std::begin(context.deckPages), std::end(context.deckPages), 0u);
    std::fill(std::begin(context.heroCommanderSlot), std::end(context.heroCommanderSlot), 0u);
    context.heroCommanders.Shrink(0);
    context.worldMapZoom = WORLD_MAP_ZOOM_DEFAULT;
    context.partyBattleKind = GM_PARTY_BATTLE_KIND_DEFAULT;
    EmptyText(&context.partyBattleTextA);
    EmptyText(&context.partyBattleTextB);
    context.partySearchTab = 0;
}

void GmIdListAppend(TArray<uint16_t>* list, uint16_t value) {
    list->Add(value);
}

// A binary search, so heroCommanders must stay sorted by rising heroId. With ids 2, 5 and 9, a
// search for 6 stops at 9, and the comparison below turns that into null.
GmHeroCommander* GmHeroCommanderFind(uint32_t heroId) {
    TArray<GmHeroCommander>& list = GmContextGet().heroCommanders;
    GmHeroCommander* found =
        std::lower_bound(list.begin(), list.end(), heroId,
                         [](const GmHeroCommander& c, uint32_t id) { return c.heroId < id; });
    return found != list.end() && found->heroId == heroId ? found : nullptr;
}

// Gives an empty list for every preference, and writes both outputs, so neither pointer may be
// null.
void GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count) {
    (void)pref;
    *list = nullptr;
    *count = 0;
}
