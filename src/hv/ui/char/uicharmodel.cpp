// Characters shown inside the interface: the light rig they share (kept while anybody holds
// it), one equipment slot put on a composite with the interface's hiding and two-handed rules,
// and the idle stance that fits the weapon in hand.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/char/uichapi.h"

namespace {

struct LightRow {
    uint8_t primary[3];
    float intensity;
    float direction[3];
    uint8_t secondary[3];
};
constexpr LightRow LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};
constexpr uint32_t LIGHT_DIRECTIONAL = 0;
constexpr uint32_t LIGHT_ZONE_FLAGS = 1;

// The zone and lights are set only while refs is above zero, and stay null where creation failed.
struct Rig {
    uint32_t refs = 0;
    bool materialMode = false;
    HGrLightZone zone = nullptr;
    HGrLight lights[2] = {};
};

Rig& R() {
    static Rig s_rig;
    return s_rig;
}

struct StanceRow {
    uint32_t types[4];
    const char* letters;
};
// Pads rows with fewer than four types. The lookup compares the padding too, so no real item type
// may have this value.
constexpr uint32_t NO_TYPE = 0xFFFFFFFF;
constexpr StanceRow STANCES[] = {
    {{1, 2, 12, 27}, "wstuhcr"},
    {{5, NO_TYPE, NO_TYPE, NO_TYPE}, "bswuhcr"},
    {{6, NO_TYPE, NO_TYPE, NO_TYPE}, "phbuscr"},
    {{15, NO_TYPE, NO_TYPE, NO_TYPE}, "hbwsucr"},
    {{22, NO_TYPE, NO_TYPE, NO_TYPE}, "rswcubh"},
    {{24, NO_TYPE, NO_TYPE, NO_TYPE}, "stuhbcr"},
    {{26, NO_TYPE, NO_TYPE, NO_TYPE}, "crswuhb"},
    {{28, NO_TYPE, NO_TYPE, NO_TYPE}, "tsrcubh"},
    {{32, NO_TYPE, NO_TYPE, NO_TYPE}, "dswtuhc"},
    {{35, NO_TYPE, NO_TYPE, NO_TYPE}, "yhcwsur"},
    {{36, NO_TYPE, NO_TYPE, NO_TYPE}, "atrswch"},
};
constexpr const char* STANCE_DEFAULT = "usthbcr";
// The seven-letter rows leave five zero places; a string longer than 12 would overrun the field it
// is copied into.
constexpr unsigned STANCE_PLACES = 12; // the letter field; places after the letters are zero
constexpr uint32_t STANCE_DEFAULT_ID = 0x33E46F23;
constexpr uint32_t ITEM_TYPE_NONE = 46;
constexpr uint32_t SLOT_MAIN_HAND = 0;
constexpr uint32_t SLOT_OFF_HAND = 1;
constexpr uint32_t PLAY_IDLE = 16;
constexpr uint32_t PLAY_IDLE_RESTART = 18;

struct HiddenRow {
    uint32_t flag;
    uint32_t slot;
};
constexpr HiddenRow HIDDEN[] = {
    {UI_CHARMODEL_HIDE_HEAD, 4}, {UI_CHARMODEL_HIDE_SLOT7, 7}, {UI_CHARMODEL_HIDE_SLOT8, 8}};

bool Hidden(uint32_t slot, uint32_t flags) {
    for (const HiddenRow& row : HIDDEN) {
        if (row.slot == slot && (flags & row.flag))
            return true;
    }
    return false;
}

// The item client's data of an item it knows; null for none.
const ItemCliData* ItemData(uint32_t item) {
    return item && ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
}

} // namespace

void UiCharModelLightAcquire() {
    Rig& r = R();
    // Only the first holder builds the rig; later ones just add to the count, and each needs its
    // own release.
    if (r.refs++)
        return;
    // Read once per build, so a mode change while the rig is held does not rescale its lights. In
    // material mode the first light gets 0.347 * 0.5 = 0.1735.
    r.materialMode = ModelGetMaterialMode();
    const float scale = r.materialMode ? 0.5f : 1.0f;
    r.zone = GrLightZoneCreate(LIGHT_ZONE_FLAGS);
    for (unsigned i = 0; i < 2 && r.zone; ++i) {
        const LightRow& row = LIGHTS[i];
        r.lights[i] =
            GrLightCreateInZone(r.zone, LIGHT_DIRECTIONAL, row.primary, row.intensity * scale);
        if (!r.lights[i])
            continue;
        GrLightSetSecondaryColor(r.lights[i], row.secondary, scale);
        GrLightSetDirection(r.lights[i], row.direction, 0);
    }
}

void UiCharModelLightRelease() {
    Rig& r = R();
    ASSERTMSG(r.refs, "s_charLightRefCount");
    if (--r.refs)
        return;
    // Handles are nulled after closing so that UiCharModelLightZone gives null and the next
    // acquire starts from an empty rig.
    for (HGrLight& light : r.lights) {
        if (light)
            HandleClose(light);
        light = nullptr;
    }
    if (r.zone)
        HandleClose(r.zone);
    r.zone = nullptr;
}

void UiCharModelLightApply(uint32_t count, HandleRec* const* models) {
    ASSERTMSG(R().refs, "s_charLightRefCount");
    ASSERTMSG(count && models, "count && models");
    GrModelsSetLightZone(count, models, R().zone);
}

HandleRec* UiCharModelLightZone() {
    return R().zone;
}

// Takes over the caller's model handles: each is closed at the end, after the flush, and the
// caller must not use it again. Only depth is cleared, so the texture's earlier colours stay where
// no model is drawn.
void UiCharModelRenderInto(HandleRec* texture, uint32_t count, HandleRec* const* models) {
    GrDeviceSetRenderTarget(nullptr, texture, 1);
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, nullptr);
    GrDeviceRenderModels(nullptr, count, models, 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceFlush(nullptr);
    for (uint32_t i = 0; i < count; ++i)
        HandleClose(models[i]);
}

const char* UiCharModelStanceLetters(uint32_t itemType) {
    for (const StanceRow& row : STANCES) {
        for (uint32_t type : row.types) {
            if (type == itemType)
                return row.letters;
        }
    }
    return STANCE_DEFAULT;
}

uint32_t UiCharModelStanceId(char letter) {
    if (letter < 'a' || letter > 'z')
        return STANCE_DEFAULT_ID;
    const uint32_t c = uint32_t(letter);
    // Ids rise by one per letter from 'a', but 'k', 'v' and 'z' break the run by repeating an
    // earlier id. For 's' the offset is 18 - 1 = 17, giving 0x8985FC36; for 'v' it is 21 - 1 - 1 -
    // 4 = 15, the same as 'q'.
    return 0x8985FC25u + (c - 'a') - (c >= 'k') - (c >= 'v') - 4 * (c == 'v') - (c >= 'z') -
           (c == 'z');
}

void UiCharModelPlanSlot(const uint32_t items[UI_CHARMODEL_SLOTS], const uint32_t* dyes,
                         uint32_t slot, uint32_t flags, UiCharModelItemLookup lookup,
                         UiCharModelSlotPlan* plan) {
    ASSERTMSG(slot < UI_CHARMODEL_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    *plan = {};
    // An item the item client does not know counts as none.
    auto Known = [lookup](uint32_t item) { return item && lookup(item) ? item : 0; };
    // A plan puts at most two settings, which is all its arrays hold. The dye is looked up by
    // equipment slot, and is 0 when the slot is emptied or no dyes are given.
    auto put = [&](uint32_t at, uint32_t item) {
        plan->slots[plan->count] = at;
        plan->items[plan->count] = item;
        plan->dyes[plan->count] = item && dyes ? dyes[at] : 0;
        ++plan->count;
    };
    // A hidden slot is set to no item rather than left out, so that whatever the composite wore
    // there comes off.
    if (Hidden(slot, flags))
        return put(slot, 0);
    if (slot != SLOT_MAIN_HAND && slot != SLOT_OFF_HAND)
        return put(slot, Known(items[slot]));
    // A change to either hand plans both, because a two-handed main weapon empties the off hand.
    const uint32_t mainHand = Known(items[SLOT_MAIN_HAND]);
    const ItemCliData* data = mainHand ? lookup(mainHand) : nullptr;
    plan->stance = true;
    if (data && (data->flags & ITEM_FLAG_TWO_HANDED)) {
        put(SLOT_OFF_HAND, 0);
        put(SLOT_MAIN_HAND, mainHand);
        plan->stanceItem = mainHand;
        return;
    }
    put(SLOT_OFF_HAND, Known(items[SLOT_OFF_HAND]));
    put(SLOT_MAIN_HAND, mainHand);
    // The stance follows the hand that changed, but an off-hand change yields to a main-hand item.
    // With known one-handed items and slot 1, main hand 0 and off hand 50 give 50, while main hand
    // 30 and off hand 50 give 30.
    plan->stanceItem = Known(items[slot]);
    if (slot == SLOT_OFF_HAND && mainHand)
        plan->stanceItem = mainHand;
}

void UiCharModelSetSlotItem(HandleRec* composite, HModel model,
                            const uint32_t items[UI_CHARMODEL_SLOTS], const uint32_t* dyes,
                            uint32_t slot, uint32_t flags) {
    UiCharModelSlotPlan plan;
    UiCharModelPlanSlot(items, dyes, slot, flags, ItemData, &plan);
    for (uint32_t i = 0; i < plan.count; ++i)
        CompositeSetSlotItem(composite, plan.slots[i], plan.items[i], uint16_t(plan.dyes[i]));
    // False for slots other than the hands, so a change elsewhere leaves the running idle alone
    // and never uses the model.
    if (plan.stance)
        UiCharModelPlayIdle(model, plan.stanceItem, flags & UI_CHARMODEL_RESTART_STANCE);
}

uint32_t UiCharModelIdleSequence(HModel model, uint32_t itemType) {
    ASSERTMSG(model, "model");
    char field[STANCE_PLACES] = {};
    const char* letters = UiCharModelStanceLetters(itemType);
    std::memcpy(field, letters, std::strlen(letters));
    // The first stance the model has sequences for wins: for type 5 'b' is tried, then 's' and so
    // on. The zero places after the letters look up the default id, the last resort before
    // returning 0.
    for (char letter : field) {
        uint32_t count = 0, start = 0;
        ModelGetSequenceRange(model, letter ? UiCharModelStanceId(letter) : STANCE_DEFAULT_ID,
                              &count, &start);
        if (count)
            return start;
    }
    return 0;
}

void UiCharModelPlayIdle(HModel model, uint32_t weaponItem, uint32_t restart) {
    ASSERTMSG(model, "model");
    // Item 0 or an unknown item becomes type 46, which has no stance row and so takes the default
    // letters.
    const ItemCliData* data = ItemData(weaponItem);
    ModelPlaySequence(model, UiCharModelIdleSequence(model, data ? data->type : ITEM_TYPE_NONE),
                      restart ? PLAY_IDLE_RESTART : PLAY_IDLE);
}
