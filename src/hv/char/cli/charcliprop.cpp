// Agent properties, pools, status and equipment as the server changes them: what the client
// stores, what it tells the character object and which agent-view call it makes. Agent ids
// come from the server and travel as u16: an id past the table is logged and dropped.
#include <cmath>

#include "base/rtl/log.h"
#include "hv/char/charpool.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliview.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliapi.h"

namespace {

constexpr uint32_t RECORD_COMPONENTS = 5;       // one word per appearance component
constexpr uint32_t POOL_FLAG_KEEP_VALUE = 0x10; // a new maximum leaves the value alone
constexpr uint32_t ALT_PENDING_BIT = 0x10;
// One past the last valid aura, so the single range test in SetCostumeAura rejects both "no aura"
// and a number that is too large.
constexpr uint32_t AURA_NONE = CONST_AURAS;
constexpr uint32_t EQUIP_SLOTS = 9;
// Indexed by server slot, giving the number the view uses: slot 3 is prop 5, slot 4 is prop 3,
// slot 5 is prop 6 and slot 6 is prop 4. Each prop appears once, so CharCliAgentGetEquipmentByProp
// can search the table backwards.
constexpr uint32_t EQUIP_PROP_OF_SLOT[EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
constexpr uint32_t PROP_COSTUME_BODY = 7;
constexpr uint32_t PROP_COSTUME_HAT = 8;
// Two thirds of pi, which is 120 degrees in radians.
constexpr float TURN_TOWARDS_RATE = 2.0943952f;

void View(CharCliView call, uint32_t agent, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    CharCliViewCall record = {call, agent};
    record.a = a;
    record.b = b;
    record.c = c;
    CharCliViewSend(record);
}

// Unlike in View, the float comes before the words, and a fourth word is available. Check the
// order when turning one call into the other.
void ViewFloat(CharCliView call, uint32_t agent, float x, uint32_t a = 0, uint32_t b = 0,
               uint32_t c = 0, uint32_t d = 0) {
    CharCliViewCall record = {call, agent, a, b, c, d, x};
    CharCliViewSend(record);
}

uint32_t Now() {
    return CharCliGetWorld().getSyncTime();
}

// The pools entry of a server-sent agent, grown to it; null for an id past the table.
CharCliAgentPools* GrowPools(uint32_t agent, const char* operation) {
    if (agent >= CHAR_TABLE_IDS) {
        LogMsgA(2, "%s (agent %u): agent id past the table.", operation, agent);
        return nullptr;
    }
    // Growth goes just far enough: agent 7 in a table of 3 makes it 8 long. It may move every
    // entry, so a returned pointer must not be used after another call that can grow the table.
    std::vector<CharCliAgentPools>& pools = CharCliCtx().agentPools;
    if (pools.size() <= agent)
        pools.resize(agent + 1);
    return &pools[agent];
}

// Has no range check of its own. It relies on the agent having passed GrowPools earlier in
// CharCliAgentProperty, and the reference holds only until the next growth.
CharCliAgentRecord& GrowRecord(uint32_t agent) {
    std::vector<CharCliAgentRecord>& records = CharCliCtx().agentRecords;
    if (records.size() <= agent)
        records.resize(agent + 1);
    return records[agent];
}

// Updates the stored pools for the few integer kinds that concern them and ignores the rest. One
// time is read up front, so all changes made by a property carry the same moment.
void ApplyPools(CharCliAgentPools* entry, uint32_t kind, uint32_t value) {
    const uint32_t now = Now();
    // The flags are the status word last stored by SetStatus, so a status that arrives before a
    // new maximum decides whether the current value is adjusted with it.
    const bool adjust = !(entry->flags & POOL_FLAG_KEEP_VALUE);
    switch (kind) {
    case CHAR_PROP_POOL2_FILL:
        CharPoolSetFraction(&entry->pools[2], now, 1.0f);
        CharPoolSetRate(&entry->pools[2], now, 0.0f);
        break;
    case CHAR_PROP_POOL01_MAX:
        // Pools 0 and 1 share one maximum, so both must change together. CharCliAgentSetPool1
        // later scales its fractions by the maximum set here.
        CharPoolSetMaximum(&entry->pools[0], now, value, adjust);
        CharPoolSetMaximum(&entry->pools[1], now, value, adjust);
        break;
    case CHAR_PROP_POOL2_MAX:
        CharPoolSetMaximum(&entry->pools[2], now, value, adjust);
        break;
    default:
        break;
    }
}

void ApplyPoolsFloat(CharCliAgentPools* entry, uint32_t kind, float x) {
    const uint32_t now = Now();
    CharPool& pool0 = entry->pools[0];
    CharPool& pool2 = entry->pools[2];
    switch (kind) {
    case CHAR_PROP_F16:
    case CHAR_PROP_F55:
        // The change arrives as a share of the maximum and is applied to the value at this moment.
        // With a maximum of 40, an x of -0.25 is passed as -10.
        CharPoolAdd(&pool2, now, CharPoolGetValue(pool2, now), x * pool2.maximum, true);
        break;
    case CHAR_PROP_POOL0_FRACTION:
        CharPoolSetFraction(&pool0, now, x);
        break;
    case CHAR_PROP_POOL2_FRACTION:
        CharPoolSetFraction(&pool2, now, x);
        break;
    case CHAR_PROP_POOL0_RATE:
        // Rates also arrive as a share of the maximum, while the pool wants points: 0.02 with a
        // maximum of 500 becomes 10. The maximum therefore has to be known before the rate comes.
        CharPoolSetRate(&pool0, now, x * pool0.maximum);
        break;
    case CHAR_PROP_POOL2_RATE:
        CharPoolSetRate(&pool2, now, x * pool2.maximum);
        break;
    case CHAR_PROP_F52:
    case CHAR_PROP_F62: {
        // The change starts from the lower of pools 0 and 1. With values 80 and 60, a maximum of
        // 100 and an x of 0.1, the base is 60 and the amount 10.
        const float base =
            std::fmin(CharPoolGetValue(pool0, now), CharPoolGetValue(entry->pools[1], now));
        CharPoolAdd(&pool0, now, base, x * pool0.maximum, true);
        break;
    }
    default:
        break;
    }
}

// Component kinds name a component by the source; five or more would write past the record.
void StoreComponent(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    if (source >= RECORD_COMPONENTS) {
        LogMsgA(2, "CharCliAgentProperty (kind %u, agent %u): component %u ignored.", kind, agent,
                source);
        return;
    }
    // The value is stored before the refresh is requested, so the view can already find the new
    // component. Any kind but the file one lands in the colors, so callers must pass only the two
    // component kinds.
    CharCliAgentRecord& record = GrowRecord(agent);
    (kind == CHAR_PROP_COMPONENT_FILE ? record.files : record.colors)[source] = value;
    View(CharCliView::RefreshAppearance, agent);
}

// CHAR_PROP_22 and _22_ALT consume the pending values; all five are cleared after.
void ConsumePending(uint32_t kind, uint32_t agent, uint32_t value) {
    uint32_t* pending = CharCliCtx().pendingProperty;
    // Slots are numbered from kind 23, so kind 26 sits in slot 3. Zero means that nothing is held.
    const auto held = [&](uint32_t k) { return pending[k - CHAR_PROP_PENDING_23]; };
    // The alternative kind looks only at 24 and 23. Otherwise the first nonzero value of 26, 27
    // and 25, in that order, picks the call, and 24 and 23 are used when all three are 0. With 24
    // holding 7 and 23 holding 2, the plain call gets 7 and 2, the alternative one 7 and 0x12.
    if (kind == CHAR_PROP_22_ALT)
        View(CharCliView::Prop22, agent, value, held(CHAR_PROP_PENDING_24),
             held(CHAR_PROP_PENDING_23) | ALT_PENDING_BIT);
    else if (held(CHAR_PROP_PENDING_26))
        View(CharCliView::Prop22C, agent, value, held(CHAR_PROP_PENDING_26));
    else if (held(CHAR_PROP_PENDING_27))
        View(CharCliView::Prop22D, agent, value, held(CHAR_PROP_PENDING_27));
    else if (held(CHAR_PROP_PENDING_25))
        View(CharCliView::Prop22B, agent, value, held(CHAR_PROP_PENDING_25));
    else
        View(CharCliView::Prop22, agent, value, held(CHAR_PROP_PENDING_24),
             held(CHAR_PROP_PENDING_23));
    // Values that the chosen call did not use are cleared as well, or they would attach themselves
    // to a later, unrelated property.
    for (unsigned i = 0; i < 5; ++i)
        pending[i] = 0;
}

// Pairs a property kind with its view call. Which arguments go along is decided by the table a row
// stands in, not by the row.
struct KindCall {
    uint32_t kind;
    CharCliView call;
};

// Kinds whose view call takes the agent alone, the value, or the source and the value.
constexpr KindCall WITHOUT_VALUE[] = {
    {CHAR_PROP_1, CharCliView::Prop1},   {CHAR_PROP_2, CharCliView::Prop2},
    {CHAR_PROP_3, CharCliView::Prop3},   {CHAR_PROP_9, CharCliView::Prop9},
    {CHAR_PROP_12, CharCliView::Prop12}, {CHAR_PROP_COMPOSITE_SKIP, CharCliView::Prop13},
    {CHAR_PROP_19, CharCliView::Prop19}, {CHAR_PROP_45, CharCliView::Prop45},
    {CHAR_PROP_57, CharCliView::Prop45}, {CHAR_PROP_46, CharCliView::Prop46},
    {CHAR_PROP_47, CharCliView::Prop47}, {CHAR_PROP_49, CharCliView::Prop49},
    {CHAR_PROP_58, CharCliView::Prop58}, {CHAR_PROP_59, CharCliView::Prop59},
};
constexpr KindCall WITH_VALUE[] = {
    {CHAR_PROP_11, CharCliView::Prop11}, {CHAR_PROP_29, CharCliView::Prop29},
    {CHAR_PROP_30, CharCliView::Prop30}, {CHAR_PROP_31, CharCliView::Prop31},
    {CHAR_PROP_39, CharCliView::Prop39}, {CHAR_PROP_65, CharCliView::Prop65},
    {CHAR_PROP_66, CharCliView::Prop66},
};
// The words go out as source, then value.
constexpr KindCall WITH_SOURCE[] = {
    {CHAR_PROP_20, CharCliView::Prop20},
    {CHAR_PROP_38, CharCliView::Prop38},
    {CHAR_PROP_TURN_50, CharCliView::Prop50},
    {CHAR_PROP_TURN_60, CharCliView::Prop60},
};

// Takes the table by reference so that its length is deduced and rows can be added freely. Returns
// null for a kind without a row, which lets the caller try the next table.
template <size_t N> const CharCliView* FindKind(const KindCall (&table)[N], uint32_t kind) {
    for (const KindCall& row : table) {
        if (row.kind == kind)
            return &row.call;
    }
    return nullptr;
}

// Step 6 of an integer property: what is stored and which view call follows, by kind.
void ApplyPropertyToView(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliContext& context = CharCliCtx();
    // The tables are tried before the switch and return on a hit, so a kind listed in one never
    // reaches its case below. A kind that also has to store something must stay out of them.
    if (const CharCliView* call = FindKind(WITHOUT_VALUE, kind))
        return View(*call, agent);
    if (const CharCliView* call = FindKind(WITH_VALUE, kind))
        return View(*call, agent, value);
    if (const CharCliView* call = FindKind(WITH_SOURCE, kind))
        return View(*call, agent, source, value);
    switch (kind) {
    case CHAR_PROP_APPEARANCE:
        GrowRecord(agent).appearanceData = value;
        View(CharCliView::RefreshAppearance, agent);
        break;
    case CHAR_PROP_TURN_4:
        View(CharCliView::Prop4, agent, source, 0);
        break;
    case CHAR_PROP_EFFECT_ON:
    case CHAR_PROP_EFFECT_OFF:
        View(CharCliView::SetEffect, agent, value, kind == CHAR_PROP_EFFECT_ON ? 1 : 0);
        break;
    case CHAR_PROP_COMPONENT_FILE:
    case CHAR_PROP_COMPONENT_COLOR:
        StoreComponent(kind, agent, source, value);
        break;
    case CHAR_PROP_20_SELF:
        // The agent stands in as its own source, and the view call is the same one that
        // CHAR_PROP_20 uses.
        View(CharCliView::Prop20, agent, agent, value);
        break;
    case CHAR_PROP_22:
    case CHAR_PROP_22_ALT:
        ConsumePending(kind, agent, value);
        break;
    case CHAR_PROP_PENDING_23:
    case CHAR_PROP_PENDING_24:
    case CHAR_PROP_PENDING_25:
    case CHAR_PROP_PENDING_26:
    case CHAR_PROP_PENDING_27:
        // Only held here, with no view call; the next CHAR_PROP_22 or its alternative uses and
        // clears it.
        context.pendingProperty[kind - CHAR_PROP_PENDING_23] = value;
        break;
    case CHAR_PROP_POOL2_FILL:
        // The view counts two pools: its number 1 is pools[2] of the stored entry. This mirrors
        // the fill and the stopped rate that ApplyPools has already stored.
        ViewFloat(CharCliView::SetPoolRate, agent, 0.0f, 1);
        ViewFloat(CharCliView::SetPoolFraction, agent, 1.0f, 1);
        break;
    case CHAR_PROP_35:
        // The integer kind has no float of its own and sends a fixed 0.4, whereas CHAR_PROP_F63
        // makes the same view call with the server's number.
        ViewFloat(CharCliView::Prop35, agent, 0.4f);
        break;
    case CHAR_PROP_LEVEL:
    case CHAR_PROP_HERO_LEVEL:
        // Both kinds store the level in the agent's record; the hero kind also passes it on to the
        // hero data before the view hears of it.
        GrowRecord(agent).level = value;
        if (kind == CHAR_PROP_HERO_LEVEL)
            CharCliHeroSetLevel(agent, value);
        View(kind == CHAR_PROP_LEVEL ? CharCliView::Prop36 : CharCliView::Prop37, agent, value);
        break;
    case CHAR_PROP_POOL01_MAX:
    case CHAR_PROP_POOL2_MAX:
        View(CharCliView::SetPoolMax, agent, kind == CHAR_PROP_POOL01_MAX ? 0 : 1, value);
        break;
    case CHAR_PROP_48: {
        const uint32_t record[2] = {agent, value};
        CharCliBroadcast(UI_MSG_CHAR_AGENT_VALUE48, record);
        break;
    }
    case CHAR_PROP_54:
        View(CharCliView::Prop54, agent, 0, value);
        break;
    default:
        break;
    }
}

} // namespace

// Reads without growing the table, so asking about an unknown agent yields 0 and has no side
// effect.
uint32_t CharCliAgentGetStatus(uint32_t agent) {
    const std::vector<CharCliAgentPools>& pools = CharCliCtx().agentPools;
    return agent < pools.size() ? pools[agent].flags : 0;
}

// Applies one integer property in a fixed order: stored pools, character object, values kept for
// later properties, then the view. An agent past the table stops everything, whereas one without a
// character object merely skips that step.
void CharCliAgentProperty(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliAgentPools* entry = GrowPools(agent, "CharCliAgentProperty");
    if (!entry)
        return;
    ApplyPools(entry, kind, value);
    CharCliContext& context = CharCliCtx();
    if (CharCliChar* object = CharCliObjectOf(agent)) {
        object->OnProperty(kind, source, value);
        // For the turning kinds the source is the agent to face, and 0 means there is none.
        if ((kind == CHAR_PROP_TURN_4 || kind == CHAR_PROP_TURN_50 || kind == CHAR_PROP_TURN_60) &&
            source)
            CharCliTurnTowards(object, source);
    }
    // Kept for a later float property of the F16 to F18 or F55 and F56 kinds, which sends it along
    // and resets it.
    if (kind == CHAR_PROP_PENDING_SOURCE)
        context.pendingSource = value;
    if (kind == CHAR_PROP_LAST_AGENT)
        context.lastPropertyAgent = agent;
    // Under this client flag the pools, the object and the two context fields above are still
    // updated; only the last step is skipped. The values for kinds 23 to 27 are held in that step,
    // so they are not recorded either.
    if ((context.clientFlags & CHAR_CLIENT_FLAG_SYNTH) || kind >= CHAR_PROP_KINDS)
        return;
    ApplyPropertyToView(kind, agent, source, value);
}

// Float counterpart of CharCliAgentProperty with the same order: pools, object, view. Several
// kinds, such as F17, F53 and F56, change no pool here and matter only to the object and the view.
void CharCliAgentPropertyFloat(uint32_t kind, uint32_t agent, uint32_t source, float x) {
    CharCliAgentPools* entry = GrowPools(agent, "CharCliAgentPropertyFloat");
    if (!entry)
        return;
    ApplyPoolsFloat(entry, kind, x);
    CharCliContext& context = CharCliCtx();
    if (CharCliChar* object = CharCliObjectOf(agent))
        object->OnPropertyFloat(kind, x);
    if (context.clientFlags & CHAR_CLIENT_FLAG_SYNTH)
        return;
    switch (kind) {
    case CHAR_PROP_F16:
    case CHAR_PROP_F17:
    case CHAR_PROP_F18:
        // The last word tells the three kinds apart by their distance from F16, so their constants
        // have to stay in sequence.
        ViewFloat(CharCliView::PropF16, agent, x, source, context.pendingSource,
                  kind - CHAR_PROP_F16);
        // Reset once used, so that the next property does not inherit a source meant for this one.
        context.pendingSource = 0;
        break;
    case CHAR_PROP_POOL0_FRACTION:
    case CHAR_PROP_POOL2_FRACTION:
        // The subtraction yields the view's pool number, so the two constants must be neighbours
        // for pools[2] to come out as 1, the number used for it in SetPoolMax.
        ViewFloat(CharCliView::SetPoolFraction, agent, x, kind - CHAR_PROP_POOL0_FRACTION);
        break;
    case CHAR_PROP_POOL0_RATE:
    case CHAR_PROP_POOL2_RATE:
        ViewFloat(CharCliView::SetPoolRate, agent, x, kind - CHAR_PROP_POOL0_RATE);
        break;
    case CHAR_PROP_F52:
    case CHAR_PROP_F53:
        ViewFloat(CharCliView::PropF52, agent, x, source, 0, 0, kind - CHAR_PROP_F52);
        break;
    case CHAR_PROP_F55:
    case CHAR_PROP_F56:
        // Shares the view call of F52 and F53 but sets the second word to 1 and adds the pending
        // source, where those kinds send 0 for both and leave the pending source alone.
        ViewFloat(CharCliView::PropF52, agent, x, source, 1, context.pendingSource,
                  kind - CHAR_PROP_F55);
        context.pendingSource = 0;
        break;
    case CHAR_PROP_F61:
        ViewFloat(CharCliView::PropF61, agent, x);
        break;
    case CHAR_PROP_F62:
        ViewFloat(CharCliView::PropF62, agent, x, 0);
        break;
    case CHAR_PROP_F63:
        ViewFloat(CharCliView::Prop35, agent, x);
        break;
    default:
        break;
    }
}

void CharCliAgentSetPool1(uint32_t agent, float fraction, float rateFraction) {
    CharCliAgentPools* entry = GrowPools(agent, "CharCliAgentSetPool1");
    if (!entry)
        return;
    CharPool& pool = entry->pools[1];
    const uint32_t now = Now();
    // The pool stores points while the view call below gets the fractions unchanged. With a
    // maximum of 480, a fraction of 0.5 is stored as 240 and a rate fraction of 0.01 as 4.8.
    CharPoolSetValue(&pool, now, fraction * pool.maximum);
    CharPoolSetRate(&pool, now, rateFraction * pool.maximum);
    CharCliViewCall call = {CharCliView::SetPool, agent};
    call.x = fraction;
    call.y = rateFraction;
    CharCliViewSend(call);
}

namespace {

// Shared body of the two status setters, which differ only in the view call and the name used in
// the log.
void SetStatus(uint32_t agent, uint32_t flags, CharCliView call, const char* operation) {
    CharCliAgentPools* entry = GrowPools(agent, operation);
    if (!entry)
        return;
    // The whole word is replaced, not merged, so the server has to send every bit that should
    // remain set. ApplyPools reads its keep-value bit from here.
    entry->flags = flags;
    if (flags & CHAR_STATUS_DEAD) {
        const uint32_t now = Now();
        // A dead agent has all three pools emptied. The rates are zeroed too, or a pool would go
        // on changing from 0 with time.
        for (unsigned pool : {2u, 0u, 1u}) {
            CharPoolSetFraction(&entry->pools[pool], now, 0.0f);
            CharPoolSetRate(&entry->pools[pool], now, 0.0f);
        }
    }
    View(call, agent, flags);
    if (CharCliChar* object = CharCliObjectOf(agent))
        object->SetStatusFlags(flags);
}

// Item 0 and an item without data both count as no bundle.
bool IsBundle(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data && data->type == ITEM_TYPE_BUNDLE;
}

// The aura a costume item carries, AURA_NONE for none; the first word of its item data is
// its composite id.
uint32_t CostumeAura(uint32_t prop, uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data)
        return AURA_NONE;
    // Body and hat costumes are looked up in separate tables, so the prop must match the item. A
    // result of 0 means the file belongs to no costume of that sort.
    const bool body = prop == PROP_COSTUME_BODY;
    const unsigned set =
        body ? ConstCostumeFindBody(data->fileId, 0) : ConstCostumeFindHat(data->fileId, 0);
    if (!set)
        return AURA_NONE;
    return body ? ConstCostumeGetBodyValue(set) : ConstCostumeGetHatValue(set);
}

void SetCostumeAura(uint32_t agent, uint32_t prop, uint32_t item, uint32_t on) {
    if (prop != PROP_COSTUME_BODY && prop != PROP_COSTUME_HAT)
        return;
    // An item without an aura ends here quietly, so the caller can pass whatever a costume slot
    // holds.
    const uint32_t aura = CostumeAura(prop, item);
    if (aura >= CONST_AURAS)
        return;
    // The file is requested before the view is told to show the effect; switching an aura off
    // needs no file.
    if (on)
        CharCliPreloadFile(ConstAuraGet(aura)->file);
    View(CharCliView::SetEffect, agent, aura, on);
}

} // namespace

void CharCliAgentSetStatus(uint32_t agent, uint32_t flags) {
    SetStatus(agent, flags, CharCliView::SetStatus, "CharCliAgentSetStatus");
}

void CharCliAgentSetStatusAlt(uint32_t agent, uint32_t flags) {
    SetStatus(agent, flags, CharCliView::SetStatusAlt, "CharCliAgentSetStatusAlt");
}

void CharCliAgentSetEquipment(uint32_t agent, uint32_t slot, uint32_t item) {
    CharCliChar* object = CharCliObjectOf(agent);
    if (!object || slot >= EQUIP_SLOTS) {
        LogMsgA(2, "CharCliAgentSetEquipment (agent %u, slot %u, item %u): ignored.", agent, slot,
                item);
        return;
    }
    // Both former items must be read before SetEquipment below overwrites them.
    const uint32_t formerWeapon = object->m_equipment[0];
    const uint32_t former = object->m_equipment[slot];
    object->SetEquipment(slot, item);
    // Comparing with the former weapon keeps a repeated message from announcing the same bundle
    // twice. Going from one bundle to another reports only the new one as taken; a drop is
    // reported when a bundle gives way to another kind of item or to an empty hand.
    if (slot == 0 && item != formerWeapon) {
        if (IsBundle(item)) {
            const uint32_t record[2] = {agent, item};
            CharCliBroadcast(UI_MSG_CHAR_BUNDLE_TAKEN, record);
        } else if (IsBundle(formerWeapon)) {
            CharCliBroadcast(UI_MSG_CHAR_BUNDLE_DROPPED, &agent);
        }
    }
    const uint32_t prop = EQUIP_PROP_OF_SLOT[slot];
    // The old aura goes off before the new one comes on. In the reverse order, two costumes with
    // the same aura would end with it switched off.
    if (former)
        SetCostumeAura(agent, prop, former, 0);
    // Item 0 empties the slot, and the view has a separate call for that.
    if (!item) {
        View(CharCliView::ClearEquipment, agent, prop);
        return;
    }
    SetCostumeAura(agent, prop, item, 1);
    View(CharCliView::SetEquipment, agent, prop, item);
}

// Goes through the single-slot setter for slots 0 and 1, so bundle messages and view calls follow
// as usual. An agent without an object is logged once for each slot.
void CharCliAgentSetEquipmentPair(uint32_t agent, const uint32_t items[2]) {
    for (uint32_t slot = 0; slot < 2; ++slot)
        CharCliAgentSetEquipment(agent, slot, items[slot]);
}

void CharCliAgentSetEquipmentAll(uint32_t agent, const uint32_t items[9]) {
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot)
        CharCliAgentSetEquipment(agent, slot, items[slot]);
}

// Takes the view's number, not the server's slot: prop 4 is found at slot 6. An unknown prop or an
// agent without an object gives 0, the same as an empty slot.
uint32_t CharCliAgentGetEquipmentByProp(uint32_t agent, uint32_t prop) {
    const CharCliChar* object = CharCliObjectOf(agent);
    if (!object)
        return 0;
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot) {
        if (EQUIP_PROP_OF_SLOT[slot] == prop)
            return object->m_equipment[slot];
    }
    return 0;
}

// Judges by the weapon type held in the object, not by looking up the item data as IsBundle does.
uint32_t CharCliAgentGetBundle(uint32_t agent) {
    const CharCliChar* object = CharCliObjectOf(agent);
    return object && object->m_weaponType == ITEM_TYPE_BUNDLE ? object->m_equipment[0] : 0;
}

void CharCliAgentSetMonsterClass(uint32_t agent, uint32_t monsterClass) {
    CharCliChar* object = CharCliObjectOf(agent);
    if (!object) {
        LogMsgA(2, "CharCliAgentSetMonsterClass (agent %u, class %u): not a character agent.",
                agent, monsterClass);
        return;
    }
    // Class 0 removes the override, so it cannot be used to select a class.
    if (!monsterClass) {
        object->m_overrideClass = 0;
        View(CharCliView::ClearMonsterClass, agent);
        return;
    }
    // Bits under the base mask are stripped before the monster base is added, so a number that
    // already carries base bits does not have them counted twice. The view gets the combined
    // number.
    object->m_overrideClass = CHAR_CLASS_MONSTER_BASE + (monsterClass & ~CHAR_CLASS_BASE_MASK);
    View(CharCliView::SetMonsterClass, agent, object->m_overrideClass);
}

// The object must not be null; callers check that first. A target that the world does not know, or
// an object flagged against turning, leaves the facing as it is.
void CharCliTurnTowards(CharCliChar* object, uint32_t agent) {
    const CharCliWorld& world = CharCliGetWorld();
    if (!world.validate(agent) || (object->m_flags & CharCliChar::FLAG_NO_TURN))
        return;
    AgentPoint from, to;
    world.getPoint(&from, object->m_agent);
    world.getPoint(&to, agent);
    // Two agents on the same spot give no direction, and atan2 of two zeros would turn the
    // character to angle 0 for no reason.
    if (from.x == to.x && from.y == to.y)
        return;
    // The angle is in radians, measured from the positive x axis: a target straight along positive
    // y gives half of pi.
    world.rotate(object->m_agent, std::atan2(to.y - from.y, to.x - from.x), TURN_TOWARDS_RATE, 0);
}
