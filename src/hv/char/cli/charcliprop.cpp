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

constexpr uint32_t PROPERTY_KINDS = 67;         // integer kinds 0-66 reach the view
constexpr uint32_t RECORD_COMPONENTS = 5;       // kinds 14 and 15: one word per component
constexpr uint32_t POOL_FLAG_KEEP_VALUE = 0x10; // a new maximum leaves the value alone
constexpr uint32_t PENDING_FIRST_KIND = 23;
constexpr uint32_t KIND28_PENDING_BIT = 0x10;
constexpr uint32_t ITEM_TYPE_BUNDLE = 6;
constexpr uint32_t AURA_NONE = CONST_AURAS;
constexpr uint32_t EQUIP_SLOTS = 9;
constexpr uint32_t EQUIP_PROP_OF_SLOT[EQUIP_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
constexpr uint32_t PROP_COSTUME_BODY = 7;
constexpr uint32_t PROP_COSTUME_HAT = 8;
constexpr float TURN_TOWARDS_RATE = 2.0943952f;

void View(CharCliView call, uint32_t agent, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    CharCliViewCall record = {call, agent};
    record.a = a;
    record.b = b;
    record.c = c;
    CharCliViewSend(record);
}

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
    std::vector<CharCliAgentPools>& pools = CharCliCtx().agentPools;
    if (pools.size() <= agent)
        pools.resize(agent + 1);
    return &pools[agent];
}

CharCliAgentRecord& GrowRecord(uint32_t agent) {
    std::vector<CharCliAgentRecord>& records = CharCliCtx().agentRecords;
    if (records.size() <= agent)
        records.resize(agent + 1);
    return records[agent];
}

void ApplyPools(CharCliAgentPools* entry, uint32_t kind, uint32_t value) {
    const uint32_t now = Now();
    const bool adjust = !(entry->flags & POOL_FLAG_KEEP_VALUE);
    switch (kind) {
    case 32:
        CharPoolSetFraction(&entry->pools[2], now, 1.0f);
        CharPoolSetRate(&entry->pools[2], now, 0.0f);
        break;
    case 41:
        CharPoolSetMaximum(&entry->pools[0], now, value, adjust);
        CharPoolSetMaximum(&entry->pools[1], now, value, adjust);
        break;
    case 42:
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
    case 16:
    case 55:
        CharPoolAdd(&pool2, now, CharPoolGetValue(pool2, now), x * pool2.maximum, true);
        break;
    case 33:
        CharPoolSetFraction(&pool0, now, x);
        break;
    case 34:
        CharPoolSetFraction(&pool2, now, x);
        break;
    case 43:
        CharPoolSetRate(&pool0, now, x * pool0.maximum);
        break;
    case 44:
        CharPoolSetRate(&pool2, now, x * pool2.maximum);
        break;
    case 52:
    case 62: {
        const float base =
            std::fmin(CharPoolGetValue(pool0, now), CharPoolGetValue(entry->pools[1], now));
        CharPoolAdd(&pool0, now, base, x * pool0.maximum, true);
        break;
    }
    default:
        break;
    }
}

// Kinds 14 and 15 name a component by the source; five or more would write past the record.
void StoreComponent(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    if (source >= RECORD_COMPONENTS) {
        LogMsgA(2, "CharCliAgentProperty (kind %u, agent %u): component %u ignored.", kind, agent,
                source);
        return;
    }
    CharCliAgentRecord& record = GrowRecord(agent);
    (kind == 14 ? record.files : record.colors)[source] = value;
    View(CharCliView::RefreshAppearance, agent);
}

// Kind 22 and 28 consume the values kinds 23-27 left; all five are cleared after.
void ConsumePending(uint32_t kind, uint32_t agent, uint32_t value) {
    uint32_t* pending = CharCliCtx().pendingProperty;
    const auto held = [&](uint32_t k) { return pending[k - PENDING_FIRST_KIND]; };
    if (kind == 28)
        View(CharCliView::Prop22, agent, value, held(24), held(23) | KIND28_PENDING_BIT);
    else if (held(26))
        View(CharCliView::Prop22C, agent, value, held(26));
    else if (held(27))
        View(CharCliView::Prop22D, agent, value, held(27));
    else if (held(25))
        View(CharCliView::Prop22B, agent, value, held(25));
    else
        View(CharCliView::Prop22, agent, value, held(24), held(23));
    for (unsigned i = 0; i < 5; ++i)
        pending[i] = 0;
}

struct KindCall {
    uint32_t kind;
    CharCliView call;
};

// Kinds whose view call takes the agent alone, the value, or the source and the value.
constexpr KindCall WITHOUT_VALUE[] = {
    {1, CharCliView::Prop1},   {2, CharCliView::Prop2},   {3, CharCliView::Prop3},
    {9, CharCliView::Prop9},   {12, CharCliView::Prop12}, {13, CharCliView::Prop13},
    {19, CharCliView::Prop19}, {45, CharCliView::Prop45}, {57, CharCliView::Prop45},
    {46, CharCliView::Prop46}, {47, CharCliView::Prop47}, {49, CharCliView::Prop49},
    {58, CharCliView::Prop58}, {59, CharCliView::Prop59},
};
constexpr KindCall WITH_VALUE[] = {
    {11, CharCliView::Prop11}, {29, CharCliView::Prop29}, {30, CharCliView::Prop30},
    {31, CharCliView::Prop31}, {39, CharCliView::Prop39}, {65, CharCliView::Prop65},
    {66, CharCliView::Prop66},
};
constexpr KindCall WITH_SOURCE[] = {
    {20, CharCliView::Prop20},
    {38, CharCliView::Prop38},
    {50, CharCliView::Prop50},
    {60, CharCliView::Prop60},
};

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
    if (const CharCliView* call = FindKind(WITHOUT_VALUE, kind))
        return View(*call, agent);
    if (const CharCliView* call = FindKind(WITH_VALUE, kind))
        return View(*call, agent, value);
    if (const CharCliView* call = FindKind(WITH_SOURCE, kind))
        return View(*call, agent, source, value);
    switch (kind) {
    case 0:
        GrowRecord(agent).appearanceData = value;
        View(CharCliView::RefreshAppearance, agent);
        break;
    case 4:
        View(CharCliView::Prop4, agent, source, 0);
        break;
    case 6:
    case 7:
        View(CharCliView::SetEffect, agent, value, kind == 6 ? 1 : 0);
        break;
    case 14:
    case 15:
        StoreComponent(kind, agent, source, value);
        break;
    case 21:
        View(CharCliView::Prop20, agent, agent, value);
        break;
    case 22:
    case 28:
        ConsumePending(kind, agent, value);
        break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        context.pendingProperty[kind - PENDING_FIRST_KIND] = value;
        break;
    case 32:
        ViewFloat(CharCliView::SetPoolRate, agent, 0.0f, 1);
        ViewFloat(CharCliView::SetPoolFraction, agent, 1.0f, 1);
        break;
    case 35:
        ViewFloat(CharCliView::Prop35, agent, 0.4f);
        break;
    case 36:
    case 37:
        GrowRecord(agent).level = value;
        if (kind == 37)
            CharCliHeroSetLevel(agent, value);
        View(kind == 36 ? CharCliView::Prop36 : CharCliView::Prop37, agent, value);
        break;
    case 41:
    case 42:
        View(CharCliView::SetPoolMax, agent, kind == 41 ? 0 : 1, value);
        break;
    case 48: {
        const uint32_t record[2] = {agent, value};
        CharCliBroadcast(UI_MSG_CHAR_AGENT_VALUE48, record);
        break;
    }
    case 54:
        View(CharCliView::Prop54, agent, 0, value);
        break;
    default:
        break;
    }
}

} // namespace

uint32_t CharCliAgentGetStatus(uint32_t agent) {
    const std::vector<CharCliAgentPools>& pools = CharCliCtx().agentPools;
    return agent < pools.size() ? pools[agent].flags : 0;
}

void CharCliAgentProperty(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    CharCliAgentPools* entry = GrowPools(agent, "CharCliAgentProperty");
    if (!entry)
        return;
    ApplyPools(entry, kind, value);
    CharCliContext& context = CharCliCtx();
    if (CharCliChar* object = CharCliObjectOf(agent)) {
        object->OnProperty(kind, source, value);
        if ((kind == 4 || kind == 50 || kind == 60) && source)
            CharCliTurnTowards(object, source);
    }
    if (kind == 10)
        context.pendingSource = value;
    if (kind == 64)
        context.lastPropertyAgent = agent;
    if ((context.clientFlags & CHAR_CLIENT_FLAG_SYNTH) || kind >= PROPERTY_KINDS)
        return;
    ApplyPropertyToView(kind, agent, source, value);
}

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
    case 16:
    case 17:
    case 18:
        ViewFloat(CharCliView::PropF16, agent, x, source, context.pendingSource, kind - 16);
        context.pendingSource = 0;
        break;
    case 33:
    case 34:
        ViewFloat(CharCliView::SetPoolFraction, agent, x, kind - 33);
        break;
    case 43:
    case 44:
        ViewFloat(CharCliView::SetPoolRate, agent, x, kind - 43);
        break;
    case 52:
    case 53:
        ViewFloat(CharCliView::PropF52, agent, x, source, 0, 0, kind - 52);
        break;
    case 55:
    case 56:
        ViewFloat(CharCliView::PropF52, agent, x, source, 1, context.pendingSource, kind - 55);
        context.pendingSource = 0;
        break;
    case 61:
        ViewFloat(CharCliView::PropF61, agent, x);
        break;
    case 62:
        ViewFloat(CharCliView::PropF62, agent, x, 0);
        break;
    case 63:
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
    CharPoolSetValue(&pool, now, fraction * pool.maximum);
    CharPoolSetRate(&pool, now, rateFraction * pool.maximum);
    CharCliViewCall call = {CharCliView::SetPool, agent};
    call.x = fraction;
    call.y = rateFraction;
    CharCliViewSend(call);
}

namespace {

void SetStatus(uint32_t agent, uint32_t flags, CharCliView call, const char* operation) {
    CharCliAgentPools* entry = GrowPools(agent, operation);
    if (!entry)
        return;
    entry->flags = flags;
    if (flags & CHAR_STATUS_DEAD) {
        const uint32_t now = Now();
        for (unsigned pool : {2u, 0u, 1u}) {
            CharPoolSetFraction(&entry->pools[pool], now, 0.0f);
            CharPoolSetRate(&entry->pools[pool], now, 0.0f);
        }
    }
    View(call, agent, flags);
    if (CharCliChar* object = CharCliObjectOf(agent))
        object->SetStatusFlags(flags);
}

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
    const uint32_t aura = CostumeAura(prop, item);
    if (aura >= CONST_AURAS)
        return;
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
    const uint32_t formerWeapon = object->m_equipment[0];
    const uint32_t former = object->m_equipment[slot];
    object->SetEquipment(slot, item);
    if (slot == 0 && item != formerWeapon) {
        if (IsBundle(item)) {
            const uint32_t record[2] = {agent, item};
            CharCliBroadcast(UI_MSG_CHAR_BUNDLE_TAKEN, record);
        } else if (IsBundle(formerWeapon)) {
            CharCliBroadcast(UI_MSG_CHAR_BUNDLE_DROPPED, &agent);
        }
    }
    const uint32_t prop = EQUIP_PROP_OF_SLOT[slot];
    if (former)
        SetCostumeAura(agent, prop, former, 0);
    if (!item) {
        View(CharCliView::ClearEquipment, agent, prop);
        return;
    }
    SetCostumeAura(agent, prop, item, 1);
    View(CharCliView::SetEquipment, agent, prop, item);
}

void CharCliAgentSetEquipmentPair(uint32_t agent, const uint32_t items[2]) {
    for (uint32_t slot = 0; slot < 2; ++slot)
        CharCliAgentSetEquipment(agent, slot, items[slot]);
}

void CharCliAgentSetEquipmentAll(uint32_t agent, const uint32_t items[9]) {
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot)
        CharCliAgentSetEquipment(agent, slot, items[slot]);
}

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
    if (!monsterClass) {
        object->m_overrideClass = 0;
        View(CharCliView::ClearMonsterClass, agent);
        return;
    }
    object->m_overrideClass = CHAR_CLASS_MONSTER_BASE + (monsterClass & ~CHAR_CLASS_BASE_MASK);
    View(CharCliView::SetMonsterClass, agent, object->m_overrideClass);
}

void CharCliTurnTowards(CharCliChar* object, uint32_t agent) {
    const CharCliWorld& world = CharCliGetWorld();
    if (!world.validate(agent) || (object->m_flags & CharCliChar::FLAG_NO_TURN))
        return;
    AgentPoint from, to;
    world.getPoint(&from, object->m_agent);
    world.getPoint(&to, agent);
    if (from.x == to.x && from.y == to.y)
        return;
    world.rotate(object->m_agent, std::atan2(to.y - from.y, to.x - from.x), TURN_TOWARDS_RATE, 0);
}
