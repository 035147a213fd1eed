/*
 * Draws and drives a bar of overlapping slots, one for each enabled equipment set. The bar owns
 * the current set, the pending set and the shared background texture; a slot caches its items, key
 * and highlight and builds its models when painted. A press travels from slot to bar as a
 * notification. The bar then moves the highlight at once, asks the character client for the set
 * and takes no further selection until an item event ends the wait. The free functions at the end
 * hold the grid, glyph, alpha and cycling arithmetic.
 */
#include "hv/ui/game/hud/gmweaponbar.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/core/gminstanceof.h"
#include "hv/ui/game/item/gmtipitem.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t SETS = ITEM_PLAYER_EQUIP_SETS;
// One past the last set, so any test of the form set < SETS rejects it along with other bad
// values.
constexpr uint32_t WEAPON_BAR_NONE = SETS;
constexpr uint32_t DROP_TARGET_FLAG = 0x8;
constexpr uint32_t TIP_ANCHOR = 10, TIP_FLAGS = 3;
constexpr uint32_t TIP_ITEM_FLAGS = 255;
constexpr uint32_t BG_TEXTURE_FLAGS = 16;
constexpr uint32_t TEXOP = 7, LAYER_FLAGS = 0x980, LAYER_FLAGS_BG_RIGHT = 0x99A;
constexpr uint32_t WEAPON_BAR_MATERIAL_FLAGS = 0x3E0, SORT_SLOT = 11, SORT_KEY = 15;
constexpr uint32_t RENDER_LAYER = 6, WEAPON_BAR_CONTENT_LAYER = 1;
constexpr float KEY_SIDE = 24;
constexpr float KEY_GLYPH_SCALE = 0.1875f, KEY_GLYPH_INSET = 0.0390625f;
constexpr float ICON_SHIFT = -0.09375f;
// The highlight runs between 0.75 and 1.0, so a full change takes 0.25 / 2 = 0.125 seconds.
constexpr float HIGHLIGHT_RATE = 2.0f; // per second
// The share of a slot's side that its neighbour covers: slots start 0.75 of a side apart.
constexpr float OVERLAP = 0.25f;
constexpr uint32_t KEY_NONE = KEYS;
constexpr uint32_t FLAT_COLOR = 0xFF404040;

// Reads one word of a message record; a null record reads as 0. The caller must know that the
// record has at least index + 1 words.
uint32_t WeaponBarWord(const void* arg, uint32_t index) {
    return arg ? static_cast<const uint32_t*>(arg)[index] : 0;
}

bool Enabled(uint32_t set) {
    return PrefGetFlag(GM_WEAPON_SET_PREF_FIRST + set) != 0;
}

// Bit n stands for set n: with sets 0 and 2 enabled the mask is 5.
uint32_t EnabledMask() {
    uint32_t mask = 0;
    for (uint32_t set = 0; set < SETS; ++set)
        if (Enabled(set))
            mask |= 1u << set;
    return mask;
}

// The item client's active set; one it cannot have is no set.
uint32_t ActiveSet() {
    const uint32_t set = ItemCliGetCurrentWeaponSet();
    return set < SETS ? set : WEAPON_BAR_NONE;
}

ItemCliWeaponSet SetItems(uint32_t set) {
    ItemCliWeaponSet items = {};
    ItemCliGetWeaponSet(set, &items);
    return items;
}

// Shared by the slots but owned by the bar, which fills it before making any slot and closes it
// when destroyed. Slots must not close it.
HandleRec*& BackgroundTexture() {
    static HandleRec* s_bgTex = nullptr;
    return s_bgTex;
}

// The caller owns the returned handle and closes it. A missing file gives a plain colour texture
// instead, so drawing carries on.
HandleRec* ArtTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    if (HandleRec* texture = GrTextureCreateFromFile(path, flags))
        return texture;
    LogMsgOnceA(2, __FILE__, __LINE__, "Weapon bar: art %u missing, drawn flat", fileId);
    return GrTextureCreateColor(FLAT_COLOR);
}

// ---- Slot ---------------------------------------------------------------------------------

class WeaponSlot : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Set first, because the item, key and active-set steps below all depend on it. Without a
        // create message it becomes WEAPON_BAR_NONE, which the assertion rejects.
        m_set = msg ? uint32_t(msg->createParam) : WEAPON_BAR_NONE;
        ASSERTMSG(m_set < SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
        FrameSetMouseFlags(m_frameId, DROP_TARGET_FLAG, 0);
        FrameSetTooltipPlacement(m_frameId, TIP_ANCHOR, TIP_FLAGS, {0, 0});
        LoadItems();
        Tooltip();
        for (uint32_t id :
             {UI_MSG_ICON_RELEASED, uint32_t(ITEM_EVENT_SET_CHANGED), FRAME_MSG_KEY_REMAP})
            FrameRegisterMsg(m_frameId, id);
        KeyLabel();
        m_active = m_set == ActiveSet();
        // Starts at its target, so a new slot appears in its final state without animating.
        m_highlight = Target();
    }
    void OnDestroy() override { FreeDrawing(); }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg && msg->button == 0)
            FrameNotify(m_frameId, GM_WEAPON_SLOT_NOTIFY_PRESSED, m_set, 0);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg)
            m_scale = std::min(msg->clientWidth, msg->clientHeight) / GM_WEAPON_SLOT_SIDE;
    }
    void OnTick(const FrameTickMsg* msg) override {
        // The step is capped at the target, so the highlight cannot overshoot and the exact
        // comparison below is reliable. From 0.75 towards 1.0 with ticks of 0.05 seconds the step
        // is 0.1: 0.85, 0.95, then 1.0, where the tick registration is dropped.
        const float target = Target(), step = HIGHLIGHT_RATE * (msg ? msg->raw : 0);
        m_highlight = m_highlight < target ? std::min(target, m_highlight + step)
                                           : std::max(target, m_highlight - step);
        Place();
        FrameInvalidate(m_frameId);
        if (m_highlight == target && m_ticking) {
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
            m_ticking = false;
        }
    }
    void OnKeyRemap() override { KeyLabel(); }
    void OnPaint(const FramePaintMsg* msg) override;
    // Messages from FRAME_MSG_EX up and events; true when handled.
    bool OnOwnMessage(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case ITEM_EVENT_SET_SELECTED:
            SetActive(WeaponBarWord(arg, 1) == m_set);
            return true;
        case ITEM_EVENT_SET_CHANGED:
            if (WeaponBarWord(arg, 1) == m_set) {
                LoadItems();
                FreeMaterials();
                Tooltip();
            }
            return true;
        case UI_MSG_ICON_RELEASED: {
            const uint32_t item = WeaponBarWord(arg, 0);
            // The zero test matters because an empty hand is stored as 0 and would otherwise match
            // a zero id. A match forces the material to be rebuilt with a newly fetched icon.
            if (item && (item == m_items[0] || item == m_items[1]))
                FreeMaterials();
            return true;
        }
        default:
            return false;
        }
    }
    void OnDrop(const FrameDragMsg* msg, bool dropped);
    // Accepts the centred square that the highlight leaves visible, not the whole frame. At scale
    // 1 and highlight 0.75 the side is 39 and the origin 6.5, so points between 6.5 and 45.5 hit.
    // This has to follow the offset and scale used in Place.
    bool Hit(const FrameHitTestMsg* hit) const {
        const float side = m_highlight * GM_WEAPON_SLOT_SIDE * m_scale;
        const float origin = (1 - m_highlight) * GM_WEAPON_SLOT_SIDE * m_scale / 2;
        return hit->x > origin && hit->x < origin + side && hit->y > origin &&
               hit->y < origin + side;
    }
    GmWeaponSlotState State() const {
        return {m_set, m_active, m_highlight, GmWeaponBarKeyGlyph(m_key), {m_items[0], m_items[1]}};
    }

private:
    float Target() const {
        return m_active ? GM_WEAPON_HIGHLIGHT_ACTIVE : GM_WEAPON_HIGHLIGHT_INACTIVE;
    }
    // Changes the target but not the highlight itself; OnTick eases towards it. m_ticking keeps
    // the tick message from being registered twice when the state flips during an animation.
    void SetActive(bool active) {
        m_active = active;
        FrameSetDepth(m_frameId, active ? 1 : 0);
        if (!m_ticking)
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        m_ticking = true;
        FrameInvalidate(m_frameId);
    }
    void LoadItems() {
        const ItemCliWeaponSet items = SetItems(m_set);
        m_items[0] = items.weapon;
        m_items[1] = items.offHand;
    }
    // Picks the tip by how many hands are filled: both items go to the pair tip, a single one to
    // the plain item tip whichever hand holds it, and an empty set clears the tip.
    void Tooltip() {
        if (m_items[0] && m_items[1]) {
            const uint32_t tip[3] = {m_items[0], m_items[1], TIP_ITEM_FLAGS};
            FrameSetTooltip(m_frameId, 0, GmTipItemPairProc, tip, sizeof tip);
        } else if (m_items[0] || m_items[1]) {
            const uint32_t tip[2] = {m_items[0] ? m_items[0] : m_items[1], TIP_ITEM_FLAGS};
            FrameSetTooltip(m_frameId, 0, GmTipItemProc, tip, sizeof tip);
        } else {
            FrameClearTooltip(m_frameId);
        }
    }
    void KeyLabel() {
        uint32_t table[KEYS] = {};
        FrameGetKeyRemap(KEYS, table);
        // The table is indexed by key and holds commands, so this is a reverse lookup and the
        // lowest key bound to the command wins. Set 2 looks for command 129 + 2 = 131; with no
        // binding the result stays KEY_NONE.
        uint32_t key = KEY_NONE;
        for (uint32_t i = 0; i < KEYS && key == KEY_NONE; ++i)
            if (table[i] == GM_WEAPON_KEY_COMMAND_FIRST + m_set)
                key = i;
        if (key == m_key)
            return;
        m_key = key;
        FreeMaterials();
        FrameInvalidate(m_frameId);
    }
    // Closes nothing: it marks the materials stale and asks for a repaint, where BuildMaterials
    // puts new ones on the existing models.
    void FreeMaterials() {
        m_materialsMade = false;
        FrameInvalidate(m_frameId);
    }
    void FreeDrawing() {
        for (HandleRec*& model : m_models) {
            HandleCloseIfOpen(model);
            model = nullptr;
        }
        // A zero size cannot equal a size that OnPaint accepts, so the next paint builds the
        // models again.
        m_drawnSize = {0, 0};
        m_materialsMade = false;
    }
    void BuildDrawing(FramePoint size);
    void BuildMaterials();
    void Place();

    uint32_t m_set = 0;
    // The frame size the models were last built for; a different paint size triggers a rebuild.
    FramePoint m_drawnSize = {0, 0};
    float m_scale = 1;
    float m_highlight = GM_WEAPON_HIGHLIGHT_INACTIVE;
    HandleRec* m_models[2] = {};
    // False means the next paint must run BuildMaterials, after new models, an item change, a
    // released icon or a new key.
    bool m_materialsMade = false;
    uint32_t m_items[2] = {};
    uint32_t m_key = ~0u; // the first check always stores
    bool m_active = false;
    // True while the slot is registered for tick messages. OnPaint also reads it to choose between
    // easing and snapping the highlight.
    bool m_ticking = false;
};

// The quads have fixed sides of 52 and 24 units; Place scales them to the frame. FreeDrawing comes
// first, since it closes the old models and marks the materials stale, which makes OnPaint go on
// to BuildMaterials.
void WeaponSlot::BuildDrawing(FramePoint size) {
    ASSERTMSG(size.x != 0, "dims.x != 0");
    ASSERTMSG(size.y != 0, "dims.y != 0");
    FreeDrawing();
    HandleRec* flat = GrMaterialCreateColorPlain(FLAT_COLOR);
    const float slot[4] = {0, 0, GM_WEAPON_SLOT_SIDE, GM_WEAPON_SLOT_SIDE};
    const float key[4] = {0, 0, KEY_SIDE, KEY_SIDE};
    m_models[0] = GrBuildQuadModel(slot, 0, GR_BUILD_TEXCOORDS_TEXTURE, flat);
    m_models[1] = GrBuildQuadModel(key, 0, GR_BUILD_TEXCOORDS_TEXTURE, flat);
    HandleCloseIfOpen(flat);
    for (HandleRec* model : m_models)
        if (model)
            GrModelSetLayer(model, RENDER_LAYER);
    m_drawnSize = size;
}

void WeaponSlot::BuildMaterials() {
    if (!m_models[0] || !m_models[1])
        return;
    // The slot: the background's two halves, then the off-hand's and the weapon's icons.
    HandleRec* textures[4] = {BackgroundTexture(), BackgroundTexture(), nullptr, nullptr};
    uint32_t layers = 2;
    // Icons are packed without gaps: a set with only a weapon puts its icon in entry 2 and gives
    // three layers, not four.
    for (uint32_t item : {m_items[1], m_items[0]})
        if (HandleRec* icon = item ? UiIconGetItem(item) : nullptr)
            textures[layers++] = icon;
    const uint32_t ops[4] = {TEXOP, TEXOP, TEXOP, TEXOP};
    const uint32_t flags[4] = {LAYER_FLAGS, LAYER_FLAGS_BG_RIGHT, LAYER_FLAGS, LAYER_FLAGS};
    // Each entry names the texture transform its layer uses: 0 and 1 for the background halves, 2
    // for both icons. They are set on the model below.
    const uint32_t transforms[4] = {0, 1, 2, 2};
    if (textures[0]) {
        HandleRec* material = GrMaterialCreate(layers, textures, ops, flags, nullptr, transforms,
                                               WEAPON_BAR_MATERIAL_FLAGS, SORT_SLOT);
        GrModelSetMaterialAll(m_models[0], material);
        HandleCloseIfOpen(material);
    }
    // Starts at 2 because the first two entries are the bar's background, which is only borrowed
    // here; the icon handles are released after use.
    for (uint32_t i = 2; i < layers; ++i)
        HandleCloseIfOpen(textures[i]);
    const float half[3] = {0.5f, 1, 1}, shift[3] = {1, 0, 0}, iconShift[3] = {ICON_SHIFT, 0, 0};
    // The texture transform builds up between calls: transform 0 is the halving scale, and
    // transform 1 is that same state with the shift added. The identity reset before transform 2
    // keeps the halving away from the icons.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScale(GR_TRANSFORM_TEXTURE, half);
    GrModelSetTexTransform(m_models[0], 0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrModelSetTexTransform(m_models[0], 1);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, iconShift);
    GrModelSetTexTransform(m_models[0], 2);
    // The key label: one glyph of the glyph sheet.
    HandleRec* glyphs = ArtTexture(GM_WEAPON_KEY_ART, 0);
    const uint32_t keyFlags = LAYER_FLAGS, keyTransform = 0;
    HandleRec* keyMaterial =
        glyphs ? GrMaterialCreate(1, &glyphs, &TEXOP, &keyFlags, nullptr, &keyTransform,
                                  WEAPON_BAR_MATERIAL_FLAGS, SORT_KEY)
               : nullptr;
    HandleCloseIfOpen(glyphs);
    if (keyMaterial)
        GrModelSetMaterialAll(m_models[1], keyMaterial);
    HandleCloseIfOpen(keyMaterial);
    // The sheet is read as five glyphs to a row: glyph 12 is column 12 % 5 = 2, row 12 / 5 = 2.
    // GM_WEAPON_GLYPH_NONE, 24, selects column 4, row 4.
    const uint32_t glyph = GmWeaponBarKeyGlyph(m_key);
    const float scale[3] = {KEY_GLYPH_SCALE, KEY_GLYPH_SCALE, 1};
    const float at[3] = {float(glyph % 5) + KEY_GLYPH_INSET, float(glyph / 5) + KEY_GLYPH_INSET, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrModelSetTexTransform(m_models[1], 0);
    m_materialsMade = true;
}

// Keeps a shrunken slot centred: in a 52 by 52 frame at highlight 0.75 the offset is 0.25 * 52 / 2
// = 6.5 and the scale 0.75. Slot and key label get the same transform and colour, so they move and
// fade together.
void WeaponSlot::Place() {
    if (!m_models[0])
        return;
    const FramePoint size = m_drawnSize;
    const float offset[3] = {(1 - m_highlight) * size.x / 2, (1 - m_highlight) * size.y / 2, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                            std::min(size.x, size.y) * m_highlight / GM_WEAPON_SLOT_SIDE);
    // The highlight sets only the top byte, the alpha; the white below it leaves the colour
    // channels at full.
    const uint32_t color = GmWeaponBarHighlightAlpha(m_highlight) << 24 | 0xFFFFFF;
    for (HandleRec* model : m_models) {
        if (!model)
            continue;
        GrModelSetTransform(model, 0);
        GrModelSetColor(model, color);
    }
}

void WeaponSlot::OnPaint(const FramePaintMsg* msg) {
    if (!msg || !(msg->layers & 1) || msg->width <= 0 || msg->height <= 0)
        return;
    // Must come before the material step: new models start with the flat material and need theirs
    // built in this same paint.
    if (msg->width != m_drawnSize.x || msg->height != m_drawnSize.y)
        BuildDrawing({msg->width, msg->height});
    LoadItems();
    if (!m_materialsMade)
        BuildMaterials();
    // Each paint checks the slot against the item client's set and adopts its answer. While idle
    // the highlight jumps to the target; during an animation it is left for OnTick to ease.
    const bool active = m_set == ActiveSet();
    if (active != m_active || !m_ticking) {
        m_active = active;
        FrameSetDepth(m_frameId, active ? 1 : 0);
        if (!m_ticking)
            m_highlight = Target();
    }
    Place();
    Tooltip();
    const uint32_t count = m_models[0] && m_models[1] ? 2 : 0;
    if (count)
        FrameAddModels(m_frameId, count, m_models, WEAPON_BAR_CONTENT_LAYER);
}

// Serves both the drag query and the drop. The query writes GM_WEAPON_DROP_ACCEPT or 0 as its
// answer and changes nothing else; the drop applies the same item test again before acting.
void WeaponSlot::OnDrop(const FrameDragMsg* msg, bool dropped) {
    if (!msg || msg->value != GM_DRAG_ITEM || !msg->data)
        return;
    const uint32_t item = WeaponBarWord(msg->data, 0);
    const bool weapon = item && ItemCliCanEquip(item) && (ItemCliGetEquipMask(item) & 3);
    if (!dropped) {
        if (msg->accept)
            *reinterpret_cast<uint32_t*>(msg->accept) = weapon ? GM_WEAPON_DROP_ACCEPT : 0;
        return;
    }
    if (!weapon)
        return;
    if (!m_active) {
        // The id is copied because the notification may end with this slot destroyed. The frame is
        // checked before m_active, so a dead slot's member is not read.
        const uint32_t frame = m_frameId;
        FrameNotify(frame, GM_WEAPON_SLOT_NOTIFY_PRESSED, m_set, 0);
        // The press reaches the bar's Select, whose TellSlots makes this slot active if the switch
        // goes ahead. If the bar is already waiting, or first asks about a listed item, the slot
        // is still inactive and the drop ends here.
        if (!FrameIsValid(frame) || !m_active)
            return;
    }
    const uint32_t use[2] = {item, CharCliAgentGetControlled()};
    FrameBroadcastMsg(GM_EVENT_ITEM_USE_ON_AGENT, use, nullptr);
}

uint32_t SlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance pointer is empty before creation and after destruction; such messages go
    // straight to the instance procedure below, which handles them without a slot.
    if (hdr->param && *hdr->param) {
        auto* slot = static_cast<WeaponSlot*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        case FRAME_MSG_HIT_CLIENT: {
            const auto* hit = static_cast<const FrameHitTestMsg*>(arg);
            if (hit && hit->result)
                *hit->result = slot->Hit(hit) ? 1 : 0;
            return 0;
        }
        case FRAME_MSG_DROP:
        case FRAME_MSG_DRAG_QUERY:
            slot->OnDrop(static_cast<const FrameDragMsg*>(arg), hdr->msgId == FRAME_MSG_DROP);
            return 0;
        default:
            if (hdr->msgId >= FRAME_MSG_EX && slot->OnOwnMessage(hdr->msgId, arg))
                return 0;
            break;
        }
    }
    return UiCtlInstanceProc<WeaponSlot>(hdr, arg, out);
}

// ---- Bar ----------------------------------------------------------------------------------

class WeaponBar : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // The texture is a single shared one, so a second bar cannot be created while the first
        // still exists. It is loaded before the slots are made, since their materials use it.
        ASSERTMSG(!BackgroundTexture(), "!s_bgTex");
        BackgroundTexture() = ArtTexture(GM_WEAPON_BAR_ART, BG_TEXTURE_FLAGS);
        m_current = ActiveSet();
        for (uint32_t id : {PREF_MSG_FLAG_CHANGED, uint32_t(ITEM_EVENT_SET_SELECTED),
                            uint32_t(ITEM_EVENT_VALUE_315)})
            FrameRegisterMsg(m_frameId, id);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t set = 0; set < SETS; ++set)
            if (Enabled(set))
                MakeSlot(set);
    }
    void OnDestroy() override {
        HandleCloseIfOpen(BackgroundTexture());
        // Cleared as well as closed, so that the next bar passes the assertion in OnCreate.
        BackgroundTexture() = nullptr;
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg && msg->notifyId == GM_WEAPON_SLOT_NOTIFY_PRESSED &&
            msg->childCode >= GM_WEAPON_SLOT_FIRST && msg->childCode < GM_WEAPON_SLOT_FIRST + SETS)
            Select(uint32_t(msg->param1));
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (!msg)
            return;
        const GmWeaponBarGrid grid = GmWeaponBarGetGrid(msg->clientWidth, msg->clientHeight);
        const float step = (1 - OVERLAP) * grid.size;
        for (uint32_t set = 0; set < SETS; ++set) {
            const uint32_t slot = FrameGetChild(m_frameId, GM_WEAPON_SLOT_FIRST + set);
            if (!slot)
                continue;
            const float x = step * float(set % grid.columns);
            // Rows fill from the bottom up. In a 2 by 2 grid with size 40 and a client height of
            // 70 the step is 30: sets 0 and 1 get y = 70 - 0 - 40 = 30, sets 2 and 3 get y = 70 -
            // 30 - 40 = 0.
            const float y = msg->clientHeight - step * float(set / grid.columns) - grid.size;
            FrameSetRect(slot, {x, y}, {grid.size, grid.size});
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (msg && msg->desired)
            *msg->desired =
                GmWeaponBarMeasure(GmWeaponBarGetGrid(msg->availWidth, msg->availHeight));
    }
    // Two argument forms meet here. The select and cycle messages carry their value in the pointer
    // itself, hence &arg; the events point to a record of words.
    void OnEvent(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case GM_WEAPON_BAR_MSG_SELECT:
            Select(WeaponBarWord(&arg, 0));
            return;
        case GM_WEAPON_BAR_MSG_CYCLE:
            Cycle(WeaponBarWord(&arg, 0) != 0);
            return;
        case ITEM_EVENT_SET_SELECTED: {
            const uint32_t set = WeaponBarWord(arg, 1);
            if (set >= SETS) {
                LogMsgOnceA(2, __FILE__, __LINE__, "Weapon bar: set %u selected: ignored.", set);
                return;
            }
            // Only the set this bar asked for becomes current. Another valid set ends the wait
            // without changing m_current, while an invalid one returns above and leaves the wait
            // in place.
            if (set == m_pending) {
                m_current = set;
                TellSlots(set);
            }
            m_pending = WEAPON_BAR_NONE;
            return;
        }
        // Ends the wait without a switch: the slots are told the current set again, which takes
        // back the highlight that Switch moved ahead of the answer.
        case ITEM_EVENT_VALUE_315:
            m_pending = WEAPON_BAR_NONE;
            TellSlots(m_current);
            return;
        case PREF_MSG_FLAG_CHANGED: {
            const uint32_t pref = WeaponBarWord(arg, 0);
            if (pref < GM_WEAPON_SET_PREF_FIRST || pref >= GM_WEAPON_SET_PREF_FIRST + SETS)
                return;
            // Preference 15, for example, is set 2. A slot is made only if absent and destroyed
            // only if present, so a repeated message adds no duplicate.
            const uint32_t set = pref - GM_WEAPON_SET_PREF_FIRST;
            const uint32_t slot = FrameGetChild(m_frameId, GM_WEAPON_SLOT_FIRST + set);
            if (WeaponBarWord(arg, 1) && !slot)
                MakeSlot(set);
            else if (!WeaponBarWord(arg, 1) && slot)
                FrameDestroy(slot);
            FrameInvalidateLayout(m_frameId);
            FrameNotifySizeChanged(m_frameId);
            return;
        }
        default:
            return;
        }
    }

private:
    void MakeSlot(uint32_t set) {
        char16_t name[8] = u"Slot0";
        // Names count from 1 while sets count from 0: set 0 is "Slot1". There is room for one
        // digit.
        name[4] = char16_t(u'1' + set);
        FrameCreate(m_frameId, 0, GM_WEAPON_SLOT_FIRST + set, GmWeaponSlotProc, set, name);
    }
    void TellSlots(uint32_t set) {
        // Has the shape of the item client's own event, with the set in word 1. Each slot compares
        // it with its own set, so one pass turns one slot on and the others off.
        const uint32_t record[2] = {0, set};
        for (uint32_t s = 0; s < SETS; ++s)
            if (const uint32_t slot = FrameGetChild(m_frameId, GM_WEAPON_SLOT_FIRST + s))
                FrameSendMsg(slot, ITEM_EVENT_SET_SELECTED, record, nullptr);
    }
    // Entry point for presses, select messages and cycling. Requests are dropped while a switch is
    // pending or when the set is not enabled. Choosing the set that is already current drops a
    // carried bundle instead of switching.
    void Select(uint32_t set) {
        ASSERTMSG(set < SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
        if (m_pending != WEAPON_BAR_NONE || !Enabled(set))
            return;
        if (set != m_current) {
            // Equipping a set takes a listed item of it off the marketplace: asked first.
            const ItemCliWeaponSet next = SetItems(set);
            uint32_t listed = 0;
            // Stops at the first listed item, the weapon before the off-hand, so the question
            // names one item even if both are listed.
            for (uint32_t item : {next.weapon, next.offHand})
                if (!listed && item && MarpIsItemListed(item))
                    listed = item;
            if (listed)
                MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {listed, 0, MARP_REASON_EQUIP},
                                [this, set] { Switch(set); });
            else
                Switch(set);
        } else if (CharCliAgentGetBundle(CharCliAgentGetControlled())) {
            CharCliDropBundle();
        }
        const ItemCliWeaponSet items = SetItems(set);
        if (GmChatIsLinkKeyDown() && (items.weapon || items.offHand))
            CharCliSendEquipSetAction(CharCliAgentGetControlled(), items.weapon, items.offHand);
    }
    void Switch(uint32_t set) {
        // Tested again because a confirmation may come long after Select ran, when another switch
        // has started or the set has been disabled.
        if (m_pending != WEAPON_BAR_NONE || !Enabled(set) || set == m_current)
            return;
        TellSlots(set);
        // Recorded before the request, so that an answer arriving during the call already finds
        // the set it is compared with.
        m_pending = set;
        CharCliSelectEquipSet(set);
    }
    void Cycle(bool forward) {
        // The item client's set is the server's word: one it cannot have starts from set 0.
        uint32_t start = m_current < SETS ? m_current : ActiveSet();
        if (start >= SETS)
            start = 0;
        // With no other set enabled the result is the start set, which Select treats as choosing
        // the current set again; with none enabled Select refuses it.
        Select(GmWeaponBarCycle(start, forward, EnabledMask()));
    }

    // The set last confirmed, or the item client's set at creation; WEAPON_BAR_NONE if that was
    // invalid.
    uint32_t m_current = WEAPON_BAR_NONE;
    // The set asked for and not yet answered; anything but WEAPON_BAR_NONE blocks further
    // selections.
    uint32_t m_pending = WEAPON_BAR_NONE;
};

} // namespace

uint32_t GmWeaponBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Once the bar exists, messages from FRAME_MSG_EX up end here, even those OnEvent ignores. A
    // slot differs: it passes on what it does not handle.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        static_cast<WeaponBar*>(UiCtlInstanceGet(hdr))->OnEvent(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<WeaponBar>(hdr, arg, out);
}

// The address that identifies a slot: MakeSlot creates frames with it and GmWeaponSlotGetState
// looks instances up by it, so both must use this function and not SlotProc.
uint32_t GmWeaponSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SlotProc(hdr, arg, out);
}

// Chooses 1, 2 or 4 columns by the nearest aspect ratio: c columns and 4 / c rows suit c * c / 4,
// that is 0.25, 1 or 4. An area of 300 by 100 has ratio 3, nearest to 4, so it gets four columns
// and one row. A tie keeps the fewer columns, and zero height returns early to avoid the division.
GmWeaponBarGrid GmWeaponBarGetGrid(float w, float h) {
    if (h == 0)
        return {4, 1, 0};
    const float ratio = w / h;
    uint32_t best = 1;
    float bestDistance = std::fabs(ratio - 0.25f);
    for (uint32_t c : {2u, 4u}) {
        const float distance = std::fabs(ratio - float(c * c) / 4);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    const uint32_t rows = SETS / best;
    // Length of n overlapping slots measured in slot sides: 4 - 0.25 * 3 = 3.25 for four. The
    // smaller quotient is taken so that the grid fits both ways; 300 by 100 gives min(300 / 3.25,
    // 100 / 1), about 92.3.
    const auto span = [](uint32_t n) { return float(n) - OVERLAP * float(n - 1); };
    return {best, rows, std::min(w / span(best), h / span(rows))};
}

// Reverses the span division in GmWeaponBarGetGrid: two columns of size 40 need 80 - 10 = 70.
FramePoint GmWeaponBarMeasure(const GmWeaponBarGrid& g) {
    return {g.size * float(g.columns) - g.size * OVERLAP * float(g.columns - 1),
            g.size * float(g.rows) - g.size * OVERLAP * float(g.rows - 1)};
}

// Maps key indices to glyph cells, and different keys may share one: 50 and 97 both give 1, 48 and
// 95 both give 9. The range 32 to 43 lands on 10 to 21; the rest get GM_WEAPON_GLYPH_NONE.
uint32_t GmWeaponBarKeyGlyph(uint32_t k) {
    if (k >= 32 && k <= 43)
        return k - 22;
    if (k == 48 || k == 95)
        return 9;
    if (k >= 49 && k <= 57)
        return k - 49;
    if (k >= 96 && k <= 104)
        return k - 96;
    return GM_WEAPON_GLYPH_NONE;
}

uint32_t GmWeaponBarHighlightAlpha(float highlight) {
    // Stretches the highlight range 0.75 to 1.0 over 0 to 255: 0.75 gives 0, 0.875 gives 127.5,
    // rounded to 128, and 1.0 gives 255. The clamp keeps the result within the one byte that Place
    // shifts into the colour.
    const float a = std::clamp((highlight - GM_WEAPON_HIGHLIGHT_INACTIVE) * 4 * 255, 0.0f, 255.0f);
    return uint32_t(std::lround(a));
}

uint32_t GmWeaponBarCycle(uint32_t start, bool forward, uint32_t enabledMask) {
    ASSERTMSG(start < SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS");
    uint32_t set = start;
    do {
        // Going back adds SETS - 1 rather than subtracting 1, which would wrap the unsigned value
        // at set 0. With mask 9, forward from 0 passes 1 and 2 and returns 3; forward from 3
        // returns 0. The start set is tested last, so the loop ends after one round at most.
        set = (set + (forward ? 1 : SETS - 1)) % SETS;
        if (enabledMask >> set & 1)
            return set;
    } while (set != start);
    return start;
}

GmWeaponSlotState GmWeaponSlotGetState(uint32_t frameId) {
    return GmInstanceOf<WeaponSlot>(frameId, GmWeaponSlotProc)->State();
}
