/*
 * Draws a skill's icon with its border as one textured quad and stacks child frames on it for
 * clocks, bars, labels and markers. Skill image frames share a reference-counted icon cache, the
 * border art and one geoset per border cell, which the class start and shutdown hooks create and
 * free. Messages change a control's state; a change to the picture drops the cached model, and the
 * next paint or model request rebuilds it. Overlays exist as children while their condition holds,
 * and an arbitration pass decides which of them show together. Requirement markers come from a
 * replaceable table of game queries.
 */
#include "hv/ui/game/controls/gmctlskimage.h"

#include <unordered_map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/controls/gmctlskcapture.h"
#include "hv/ui/game/controls/gmctlskimagedata.h"
#include "hv/ui/game/controls/gmctlskimageeffect.h"
#include "hv/ui/game/controls/gmctlskimagelook.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/uiapi.h"

namespace {

// Exists exactly while the count below is nonzero; the acquire and release functions keep the two
// in step.
Controls::TextureCache* s_iconTextureCache = nullptr;
uint32_t s_iconTextureCacheReferenceCount = 0;
const Controls::TextureCacheLoader* s_loader = nullptr;

} // namespace

void GmCtlSkillImageCacheAcquire() {
    // The test sees the count before the increment: the first holder finds 0 and goes on to create
    // the cache, while a second finds 1, leaves the count at 2 and returns.
    if (s_iconTextureCacheReferenceCount++)
        return;
    ASSERTMSG(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache = new Controls::TextureCache(s_loader);
}

void GmCtlSkillImageCacheRelease() {
    ASSERTMSG(s_iconTextureCacheReferenceCount,
              "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    // Tests the count after the decrement: going from 2 to 1 returns, going from 1 to 0 deletes
    // the cache. The pointer is then cleared because the next acquire asserts that it is null.
    if (--s_iconTextureCacheReferenceCount)
        return;
    delete s_iconTextureCache;
    s_iconTextureCache = nullptr;
}

void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t* fileIds) {
    ASSERTMSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    // A null list is accepted when the count is zero, since the loop then never reads it.
    ASSERTMSG(!count || fileIds, "iconFileIdFirst");
    for (uint32_t i = 0; i < count; ++i)
        s_iconTextureCache->FindOrLoad(fileIds[i]);
}

void GmCtlSkillImageCacheTrim(uint32_t keep) {
    ASSERTMSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache->Trim(keep);
}

// Lends the pointer without adding a holder. It is null before the first acquire and after the
// last release, so a caller that keeps it needs its own acquire.
Controls::TextureCache* GmCtlSkillImageGetCache() {
    return s_iconTextureCache;
}

uint32_t GmCtlSkillImageGetCacheHolders() {
    return s_iconTextureCacheReferenceCount;
}

// The loader is read when the cache is constructed, so a change takes effect with the next first
// acquire and leaves an existing cache as it is.
void GmCtlSkillImageSetLoaderForTest(const Controls::TextureCacheLoader* loader) {
    s_loader = loader;
}

// The third texture doubles as the switch: when it is given, the desaturated shader data is used
// and three textures are bound, otherwise the plain data and two. The array order is the binding
// order, icon first, then border art. The caller closes the returned material.
HandleRec* GmCtlSkillImageMaterialCreate(HandleRec* icon, HandleRec* frames,
                                         HandleRec* desaturationFallback) {
    ASSERTMSG(frames, "sm_framesTexture");
    ASSERTMSG(icon, "texture");
    constexpr uint32_t MATERIAL_FLAGS = 0x3E2;
    const bool desaturated = desaturationFallback != nullptr;
    uint32_t bytes = 0;
    const uint8_t* data = GmCtlSkillImageShaderData(desaturated, &bytes);
    HandleRec* textures[3] = {icon, frames, desaturationFallback};
    return GrMaterialCreateFromShaderData(bytes, data, desaturated ? 3 : 2, textures, 0, nullptr,
                                          MATERIAL_FLAGS);
}

namespace {

constexpr uint32_t WEAPON_EQUIP_SLOT = 0;

const GmCtlSkillRequirementSources CLIENTS = {
    .controlledAgent = CharCliAgentGetControlled,
    .target = AvGetTarget,
    .hasView = AvValidate,
    .allegiance = AvCharGetAllegiance,
    .comboState = AvCharGetStatusDot,
    .status = AvCharGetStatus,
    .isObserver = MissionCliIsObserver,
    .weaponItemType = [](uint32_t agent) -> uint32_t {
        // Yields 0 both for an agent without an inventory and for one whose weapon slot gives no
        // item data, so the evaluation can't tell the two apart.
        const uint32_t inventory = GmCtlSkillServicesGet().agentInventory(agent);
        if (!inventory)
            return 0;
        int shown = 0;
        const ItemCliData* data =
            ItemCliGetData(ItemCliGetEquippedItem(inventory, WEAPON_EQUIP_SLOT, &shown));
        return data ? data->type : 0;
    },
};

// Points at the live game queries by default. It must never be null, because the readers below
// call through it unchecked; the test setter keeps that rule by turning null into the default
// table.
const GmCtlSkillRequirementSources* s_sources = &CLIENTS;

// Allegiances of a foe, whose combo state and conditions a skill may need.
bool IsFoe(uint32_t allegiance) {
    return allegiance == 2 || allegiance == 3;
}

// The markers of a control's skill, agent and style, read from the game.
GmCtlSkillRequirementMarkers ReadRequirements(uint32_t skill, uint32_t style, uint32_t agent) {
    GmCtlSkillRequirementInput in;
    // Skill 0 is the empty slot and has no table row to look up.
    in.skill = skill ? ConstSkillGet(skill) : nullptr;
    in.style = style;
    in.hasAgent = agent != 0;
    if (in.skill && agent) {
        in.agentIsControlled = agent == s_sources->controlledAgent();
        // The target's combo state and status are read just for the controlled agent. For another
        // agent the target fields keep their defaults.
        if (in.agentIsControlled) {
            const uint32_t target = s_sources->target();
            // The order matters: a target must exist and have a view before its allegiance is
            // asked for, and its combo state and status are read only once it has proved to be a
            // foe.
            if (target && s_sources->hasView(target) && IsFoe(s_sources->allegiance(target))) {
                in.targetIsFoe = true;
                in.targetCombo = s_sources->comboState(target);
                in.targetStatus = s_sources->status(target);
            }
        }
        in.observer = s_sources->isObserver();
        // While observing, the weapon query is skipped and the input keeps its default weapon
        // type.
        if (!in.observer)
            in.weaponItemType = s_sources->weaponItemType(agent);
    }
    return GmCtlSkillImageEvaluateRequirements(in);
}

} // namespace

void GmCtlSkillImageSetRequirementSourcesForTest(const GmCtlSkillRequirementSources* sources) {
    s_sources = sources ? sources : &CLIENTS;
}

namespace {

constexpr uint32_t OVERLAY_STYLE = 128;
constexpr uint32_t OVERLAY_KEY_LABEL_STYLE = 256;
// The meaning depends on the child that receives it. The requirements child is the exception to
// the setting role: it gets this message with no argument and answers whether a requirement
// failed, and takes its markers through the second message.
constexpr uint32_t OVERLAY_MSG_SET = 70;   // value, pair or colour of an overlay
constexpr uint32_t OVERLAY_MSG_SET_2 = 71; // the adrenaline decay, the duration pair
constexpr uint32_t NOTIFY_CLOCK_DONE = 6;
// One past the last key index: 0 to 116 name a key, and 117 itself means no key and removes the
// label.
constexpr uint32_t SK_IMAGE_KEYS = 117;

// Overlay children by child code: their depth among the image's children.
enum Overlay : uint32_t {
    HOT_KEY_FLAG = 0,
    ADRENALINE = GM_CTL_SKILL_OVERLAY_ADRENALINE,
    CAPTURE = GM_CTL_SKILL_OVERLAY_CAPTURE,
    DURATION = 3,
    UNAVAILABLE = GM_CTL_SKILL_OVERLAY_UNAVAILABLE,
    MARK_5 = 5,
    KEY_LABEL = 6,
    HOVER = 8,
    PENDING = GM_CTL_SKILL_OVERLAY_PENDING,
    ACTIVE = 10,
    IDLE_GLOW = GM_CTL_SKILL_OVERLAY_IDLE_GLOW,
    RECHARGE = GM_CTL_SKILL_OVERLAY_RECHARGE,
    DROP_TARGET = 14,
};
// Indexed by child code, so a new code needs an entry here. The values are a permutation of 0 to
// 14: the loading placeholder, code 7, gets depth 0, and the drop target, code 14, gets depth 5.
constexpr int32_t DEPTH[15] = {8, 3, 14, 2, 11, 12, 10, 0, 13, 6, 9, 7, 4, 1, 5};
constexpr uint32_t LOADING = 7;
constexpr uint32_t REQUIREMENTS = GM_CTL_SKILL_OVERLAY_REQUIREMENTS;
// What a slot warning of failed requirements follows.
constexpr uint32_t REQUIREMENT_EVENTS[] = {AV_MSG_STATUS_CHANGED, AV_MSG_COMBO_STATE,
                                           AV_MSG_SELECTION_CHANGED, ITEM_EVENT_EQUIPPED,
                                           ITEM_EVENT_UNEQUIPPED};

// The frame procedure of each overlay child.
FrameProc OverlayProc(uint32_t child) {
    switch (child) {
    case ADRENALINE:
        return GmCtlSkillAdrenalineProc;
    case CAPTURE:
        return GmCtlSkillCaptureProc;
    case DURATION:
        return GmCtlSkillDurationProc;
    case KEY_LABEL:
        return GmCtlSkillKeyLabelProc;
    case LOADING:
        return GmCtlSkillLoadingProc;
    case PENDING:
        return GmCtlSkillPendingProc;
    case RECHARGE:
        return GmCtlSkillRechargeProc;
    case REQUIREMENTS:
        return GmCtlSkillRequirementsProc;
    // The remaining overlays, such as the hover and drop target children, share one procedure.
    default:
        return GmCtlSkillImageOverlayProc;
    }
}

// The message argument is cast straight to this type, so senders must pass two adjacent floats in
// this order. A pair of 300 and 600 means half of the time is left.
struct Pair {
    float remaining, total;
};

// Shared by every skill image while the class lives: the border art, the grey of the
// desaturated form's fixed-function path and one unit square per border cell.
HandleRec* s_framesTexture = nullptr;
// Unlike the border art and the geosets, this one stays null until a desaturated icon is first
// built, so shutdown may find it unset.
HandleRec* s_desaturationFallbackTexture = nullptr;
HandleRec* s_iconGeosets[GM_CTL_SKILL_IMAGE_CELLS] = {};

constexpr uint32_t FRAMES_ART = 265556;
constexpr uint32_t FRAMES_TEXTURE_FLAGS = 16;
constexpr uint32_t DESATURATION_FALLBACK_COLOR = 0xC0404040;

// The unit square with the icon's centre in set 0 and the border cell in set 1.
HandleRec* MakeCellGeoset(uint32_t cell) {
    // The member order has to match the vertex format given to the geoset below: position first,
    // then two sets of two texture coordinates.
    struct Vertex {
        float x, y, z;
        float uv[2][2];
    };
    const GmCtlSkillImageGeosetUv uv = GmCtlSkillImageGetGeosetUv(cell);
    Vertex vertices[4] = {};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        // The corner's low bit is x and its next bit is y, so corners 0 to 3 are (0,0), (1,0),
        // (0,1) and (1,1).
        vertices[corner].x = float(corner & 1);
        vertices[corner].y = float((corner >> 1) & 1);
        for (uint32_t set = 0; set < 2; ++set)
            for (uint32_t k = 0; k < 2; ++k)
                vertices[corner].uv[set][k] = uv.uv[corner][set][k];
    }
    // Two triangles sharing the edge between corners 1 and 2, both wound the same way.
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), vertices, 6, indices, 0);
}

class SkillImage : public CtlInstance {
public:
    static void OnClassStart() {
        // Comes first because the empty slot's icon is acquired from this cache a few lines down.
        GmCtlSkillImageCacheAcquire();
        ASSERTMSG(!s_framesTexture, "!sm_framesTexture");
        char16_t path[FILE_ID_PATH_CHARS] = {};
        FileIdToPath(FRAMES_ART, path);
        s_framesTexture = GrTextureCreateFromFile(path, FRAMES_TEXTURE_FLAGS);
        // Held for as long as the class lives. The controls hold references for their skills'
        // icons and take none for an empty slot, so this is the reference behind the empty
        // picture.
        s_iconTextureCache->Acquire(GM_CTL_SKILL_IMAGE_EMPTY_ICON, nullptr);
        for (uint32_t cell = 0; cell < GM_CTL_SKILL_IMAGE_CELLS; ++cell) {
            ASSERTMSG(!s_iconGeosets[cell], "!sm_iconGeosets[geosetIndex]");
            s_iconGeosets[cell] = MakeCellGeoset(cell);
        }
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_desaturationFallbackTexture);
        s_desaturationFallbackTexture = nullptr;
        // Must precede the cache release at the end, which may delete the cache. If another holder
        // remains, the cache lives on and this reference would otherwise stay in it.
        s_iconTextureCache->Release(GM_CTL_SKILL_IMAGE_EMPTY_ICON);
        HandleCloseIfOpen(s_framesTexture);
        s_framesTexture = nullptr;
        // The test runs before the decrement, so the body sees the last cell down to 0 and the
        // unsigned counter ends the loop without another pass. Clearing each pointer lets a later
        // class start pass its asserts.
        for (uint32_t cell = GM_CTL_SKILL_IMAGE_CELLS; cell-- > 0;) {
            HandleCloseIfOpen(s_iconGeosets[cell]);
            s_iconGeosets[cell] = nullptr;
        }
        GmCtlSkillImageCacheRelease();
    }
    void OnCreate(uintptr_t) {
        s_instances[m_frameId] = this;
        EvaluateRequirements();
        // Controls without the warning style don't subscribe, and the event handler asserts that
        // style. They still evaluate their markers when the skill or agent is set.
        if (Warns())
            for (uint32_t event : REQUIREMENT_EVENTS)
                FrameRegisterMsg(m_frameId, event);
    }
    // The hot-key label sits in its corner of the image.
    bool OnLayout(const FrameLayoutMsg* msg) {
        // The label exists only while a key is set, so a layout without one has nothing to place.
        if (const uint32_t label = FrameGetChild(m_frameId, KEY_LABEL)) {
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FrameMarginsParams params = {};
            FramePlaceInMargins(label, KEY_LABEL_PLACEMENT, &margins, &params);
        }
        return true;
    }
    void OnDestroy() {
        // Closes the model, then gives back the icon's cache reference through the zero file id.
        // Erasing the entry last keeps the map free of pointers to dead controls.
        DropLook();
        SetIcon(0);
        s_instances.erase(m_frameId);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        // Depending on the message, the argument is a number packed into the pointer or a real
        // pointer to a payload. Only the first kind may use this value as a quantity.
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
            m_state.agent = uint32_t(value);
            EvaluateRequirements();
            return true;
        case AV_MSG_STATUS_CHANGED:
        case AV_MSG_COMBO_STATE:
        case AV_MSG_SELECTION_CHANGED:
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            OnRequirementEvent(hdr->msgId, static_cast<const uint32_t*>(arg));
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
            // Compares normalised flags, so sending 1 and then 2 changes nothing the second time.
            // A real change drops the model because the shader choice is baked into its material.
            if (m_state.desaturated != (value != 0)) {
                m_state.desaturated = value != 0;
                DropLook();
                FrameInvalidateLayers(m_frameId, 1u << LAYER_ICON);
            }
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW:
            if (m_state.idleGlow != (value != 0)) {
                m_state.idleGlow = value != 0;
                Arbitrate();
            }
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
            SetSkill(uint32_t(value));
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_FLASH:
            // While a capture child still exists this returns it unchanged, so a repeated flash
            // does not start a second burst.
            Overlay(CAPTURE); // the capture burst
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_GET_MODEL: {
            auto* record = static_cast<GmCtlSkillImageModel*>(out);
            ASSERTMSG(record, "iconModel");
            // Makes the model on demand, so a request before the first paint works too. If there
            // is nothing to draw, the record carries a null model, and the caller must allow for
            // that.
            BuildModel();
            *record = {m_model ? GrModelCreateInstance(m_model) : nullptr, 0, 0, 1.0f, 1.0f};
            return true;
        }
        case FRAME_MSG_PAINT:
            if (static_cast<const FramePaintMsg*>(arg)->layers & (1u << LAYER_ICON))
                Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE:
            SetAdrenaline(static_cast<const uint32_t*>(arg));
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_DECAY:
            ASSERTMSG(arg, "seconds");
            // Decay is passed on to an existing fill and never creates one, so the adrenaline
            // amount has to be set first.
            if (uint32_t fill = FrameGetChild(m_frameId, ADRENALINE))
                FrameSendMsg(fill, OVERLAY_MSG_SET_2, arg, nullptr);
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION:
            SetDuration(arg ? *static_cast<const Pair*>(arg) : Pair{0, 0});
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_KEY:
            SetKey(uint32_t(value));
            return true;
        case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE:
            SetRecharge(arg ? *static_cast<const Pair*>(arg) : Pair{0, 0});
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg* notify = static_cast<const FrameNotifyMsg*>(arg);
            // The clock reports its own end. Removing it changes which overlays are present, so
            // the others are arbitrated again.
            if (notify->childCode == RECHARGE && notify->notifyId == NOTIFY_CLOCK_DONE) {
                DestroyOverlay(RECHARGE);
                Arbitrate();
            }
            return false;
        }
        default:
            break;
        }
        // The on-off overlays.
        static const struct {
            // The last field marks overlays whose presence the arbitration reads. A switch for
            // another such overlay must set it, or the visibility of the rest would go stale.
            uint32_t msg, child;
            bool arbitrate;
        } SWITCHES[] = {
            {GM_CTL_SKILL_IMAGE_MSG_SET_HOT_KEY_FLAG, HOT_KEY_FLAG, false},
            {GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, UNAVAILABLE, true},
            {GM_CTL_SKILL_IMAGE_MSG_SET_MARK, MARK_5, false},
            {GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, HOVER, false},
            {GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, PENDING, true},
            {GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, ACTIVE, false},
            {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, DROP_TARGET, false},
        };
        for (const auto& sw : SWITCHES) {
            if (sw.msg != hdr->msgId)
                continue;
            // Repeating a switch is harmless: turning on finds the existing child, and turning off
            // a missing one does nothing.
            if (value)
                Overlay(sw.child);
            else
                DestroyOverlay(sw.child);
            if (sw.arbitrate)
                Arbitrate();
            return true;
        }
        return false;
    }

    GmCtlSkillImageState m_state = {};
    // Holds plain pointers without owning them; creation adds the entry and destruction removes
    // it.
    static std::unordered_map<uint32_t, SkillImage*> s_instances; // live controls by frame

private:
    // A layer number, not a mask: invalidation and the paint test shift it, giving 1 << 5 = 32,
    // while adding the model passes the 5 itself.
    static constexpr uint32_t LAYER_ICON = 5;
    static constexpr uint32_t KEY_LABEL_PLACEMENT = FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT;
    static constexpr uint32_t MODEL_LAYER = 6;

    // Leaves the rebuild to the next paint or model request. Call it whenever something built into
    // the model changes, and invalidate the icon layer so that a paint follows.
    void DropLook() {
        HandleCloseIfOpen(m_model);
        m_model = nullptr;
    }

    // The icon of the skill, or the empty slot's, as one textured quad.
    void BuildModel() {
        // Without the border art (no graphics) there is no picture to make.
        if (m_model || !s_framesTexture)
            return;
        HandleRec* texture = nullptr;
        if (m_state.skill) {
            // A skill row without an icon (table data) draws no picture rather than stopping.
            if (!m_state.iconFileId)
                return;
            s_iconTextureCache->Get(m_state.iconFileId, &texture);
        } else {
            s_iconTextureCache->Get(GM_CTL_SKILL_IMAGE_EMPTY_ICON, &texture);
        }
        if (!texture)
            return;
        // The grey is made with the first greyed icon: the image system runs by then.
        if (m_state.desaturated && !s_desaturationFallbackTexture)
            s_desaturationFallbackTexture = GrTextureCreateColor(DESATURATION_FALLBACK_COLOR);
        HandleRec* material = GmCtlSkillImageMaterialCreate(
            texture, s_framesTexture,
            m_state.desaturated ? s_desaturationFallbackTexture : nullptr);
        // The lookup gave this function its own texture handle, so it is closed once the material
        // has been made, whether or not that succeeded.
        HandleClose(texture);
        // The skill and the control's styles choose the border. A null skill is passed for the
        // empty slot.
        const uint32_t cell =
            GmCtlSkillImageGetCell(m_state.skill ? ConstSkillGet(m_state.skill) : nullptr,
                                   FrameTestStyles(m_frameId, ~0u));
        HandleRec* geoset = s_iconGeosets[cell];
        if (material && geoset)
            m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        if (m_model)
            GrModelSetLayer(m_model, MODEL_LAYER);
        // The material is closed here on both outcomes, but the geoset is shared by the whole
        // class and stays open until shutdown.
        HandleCloseIfOpen(material);
    }

    void Paint(const FramePaintMsg& paint) {
        BuildModel();
        if (m_model) {
            const float w = paint.client.x2 - paint.client.x1;
            const float h = paint.client.y2 - paint.client.y1;
            // Scales the unit square to the client rectangle and moves it to the top left corner.
            // With a client from x = 100 to 164, w is 64, so x = 0 lands on 100 and x = 1 on 164.
            const float row0[4] = {w, 0, 0, paint.client.x1}, row1[4] = {0, h, 0, paint.client.y1},
                        row2[4] = {0, 0, 1, 0};
            GrMatrix world;
            GrMatrixFromRows(&world, row0, row1, row2);
            GrModelSetTransforms(m_model, 0, 1, &world);
            FrameAddModels(m_frameId, 1, &m_model, LAYER_ICON);
        }
        // Until the archive holds the icon, the loading placeholder covers it.
        if (m_state.iconFileId && !FileIdStreamExists(nullptr, m_state.iconFileId, 0) &&
            !FrameGetChild(m_frameId, LOADING))
            Overlay(LOADING, OVERLAY_STYLE, m_state.iconFileId);
    }

    HandleRec* m_model = nullptr;

    void DestroyOverlay(uint32_t child) {
        if (uint32_t id = FrameGetChild(m_frameId, child))
            FrameDestroy(id);
    }
    // The overlay child, made when missing.
    uint32_t Overlay(uint32_t child, uint32_t style = OVERLAY_STYLE, uintptr_t createParam = 0) {
        // An existing child is returned as it is, and the style and creation parameter of this
        // call are ignored. A caller that needs a new parameter must destroy the child first.
        if (uint32_t id = FrameGetChild(m_frameId, child))
            return id;
        const uint32_t id =
            FrameCreate(m_frameId, style, child, OverlayProc(child), createParam, nullptr);
        FrameSetDepth(id, DEPTH[child]);
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        return id;
    }
    void SetAdrenaline(const uint32_t* pair) {
        const uint32_t current = pair ? pair[0] : 0, total = pair ? pair[1] : 0;
        // Covers a full charge, a skill without a total and a null pair, which reads as 0 of 0.
        // Past this test the total is at least 1, so the division below is sound: 3 of 4 gives a
        // share of 0.75.
        if (current >= total) {
            DestroyOverlay(ADRENALINE);
            Arbitrate();
            return;
        }
        const uint32_t fill = Overlay(ADRENALINE);
        Arbitrate();
        const float share = float(current) / float(total);
        FrameSendMsg(fill, OVERLAY_MSG_SET, &share, nullptr);
    }
    void SetDuration(const Pair& pair) {
        if (pair.remaining <= 0) {
            DestroyOverlay(DURATION);
            return;
        }
        const uint32_t bar = Overlay(DURATION);
        // Sent on each update, since the bar may have just been made and would not know the colour
        // yet.
        const uint32_t color = KindColor();
        FrameSendMsg(bar, OVERLAY_MSG_SET, &color, nullptr);
        FrameSendMsg(bar, OVERLAY_MSG_SET_2, &pair, nullptr);
    }
    void SetKey(uint32_t key) {
        ASSERTMSG(key <= SK_IMAGE_KEYS, "key <= KEYS");
        if (key == SK_IMAGE_KEYS) {
            DestroyOverlay(KEY_LABEL);
            return;
        }
        // The label is the one overlay created with its own style instead of the default.
        FrameSendMsg(Overlay(KEY_LABEL, OVERLAY_KEY_LABEL_STYLE), OVERLAY_MSG_SET, &key, nullptr);
    }
    void SetRecharge(const Pair& pair) {
        if (pair.remaining <= 0) {
            DestroyOverlay(RECHARGE);
            Arbitrate();
            return;
        }
        // Has to be read before the next line creates the clock. Arbitration depends on whether
        // the clock exists, not on its times, so a mere update of the pair skips it.
        const bool made = !FrameGetChild(m_frameId, RECHARGE);
        const uint32_t clock = Overlay(RECHARGE);
        if (made)
            Arbitrate();
        FrameSendMsg(clock, OVERLAY_MSG_SET, &pair, nullptr);
    }
    uint32_t KindColor() const {
        return GmCtlSkillImageGetKindColor(m_state.skill ? ConstSkillGet(m_state.skill) : nullptr,
                                           FrameTestStyles(m_frameId, 0xFFFFFFFF));
    }
    bool Warns() const {
        return FrameTestStyles(m_frameId, GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) !=
               0;
    }
    // Reads the markers afresh and brings the child into line: no markers removes it, otherwise it
    // is made if missing and sent the new set. Other overlays are arbitrated only when the child
    // is removed or reports a change.
    void EvaluateRequirements() {
        const GmCtlSkillRequirementMarkers markers =
            ReadRequirements(m_state.skill, FrameTestStyles(m_frameId, 0xFFFFFFFF), m_state.agent);
        if (GmCtlSkillRequirementMarkersAreNone(markers)) {
            if (FrameGetChild(m_frameId, REQUIREMENTS)) {
                DestroyOverlay(REQUIREMENTS);
                Arbitrate();
            }
            return;
        }
        const GmCtlSkillRequirementsMsg msg = {markers.provided, markers.required, markers.weapon,
                                               markers.failed ? 1u : 0u};
        // Stays 0 unless the child writes to it while handling the message.
        uint32_t changed = 0;
        FrameSendMsg(Overlay(REQUIREMENTS), OVERLAY_MSG_SET_2, &msg, &changed);
        if (changed)
            Arbitrate();
    }
    // A game event that may change what the markers show, each under its own condition.
    void OnRequirementEvent(uint32_t event, const uint32_t* words) {
        ASSERTMSG(Warns(), "FrameTestStyles(m_frameId, "
                           "GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS)");
        switch (event) {
        case AV_MSG_STATUS_CHANGED:
            // The first word is the agent whose status changed; the markers depend on the current
            // target's status, so other agents are ignored.
            if (!words || words[0] != s_sources->target())
                return;
            break;
        case ITEM_EVENT_EQUIPPED:
        case ITEM_EVENT_UNEQUIPPED:
            // The first word is the inventory and the third the slot. An event counts when it
            // concerns the weapon slot of this control's agent; the null checks must come before
            // the words are read.
            if (!words || !m_state.agent || words[2] != WEAPON_EQUIP_SLOT ||
                words[0] != GmCtlSkillServicesGet().agentInventory(m_state.agent))
                return;
            break;
        // Combo state and selection changes carry no filter and always lead to a new evaluation.
        default:
            break;
        }
        EvaluateRequirements();
    }
    // Collects which competing overlays exist, one bit per child code, and applies the verdict.
    // The four competing children are shown or hidden but never destroyed here, so one that loses
    // can return when the winner goes. The idle glow is instead created and destroyed.
    void Arbitrate() {
        GmCtlSkillArbitrationInput in;
        for (uint32_t child : {ADRENALINE, UNAVAILABLE, PENDING, RECHARGE})
            if (FrameGetChild(m_frameId, child))
                in.present |= 1u << child;
        in.idleGlow = m_state.idleGlow;
        if (const uint32_t markers = FrameGetChild(m_frameId, REQUIREMENTS)) {
            // The failure flag lives in the requirements child, so it is asked for; without that
            // child the input keeps its default.
            uint32_t failed = 0;
            FrameSendMsg(markers, OVERLAY_MSG_SET, nullptr, &failed);
            in.requirementsFailed = failed != 0;
        }
        const GmCtlSkillArbitration result = GmCtlSkillImageArbitrate(in);
        for (uint32_t child : {ADRENALINE, UNAVAILABLE, PENDING, RECHARGE})
            if (uint32_t id = FrameGetChild(m_frameId, child))
                FrameShow(id, (result.hidden >> child & 1) ? 0 : 1);
        if (result.idleGlow)
            Overlay(IDLE_GLOW);
        else
            DestroyOverlay(IDLE_GLOW);
    }

    void SetSkill(uint32_t skill) {
        ASSERTMSG(skill < SKILLS, "skillId < SKILLS");
        if (skill == m_state.skill)
            return;
        // Stored before the steps below, because the bar colour and the requirement markers are
        // both worked out from it.
        m_state.skill = skill;
        DropLook();
        FrameInvalidateLayers(m_frameId, 1u << LAYER_ICON);
        // The placeholder was created with the previous icon's file id and would be reused as it
        // is. The next paint makes a new one if the new icon is not in the archive yet.
        DestroyOverlay(LOADING);
        SetIcon(skill ? UiSkillGetIconFileId(skill) : 0);
        // A running duration bar keeps its times and just takes the new skill's colour.
        if (uint32_t bar = FrameGetChild(m_frameId, DURATION)) {
            const uint32_t color = KindColor();
            FrameSendMsg(bar, OVERLAY_MSG_SET, &color, nullptr);
        }
        EvaluateRequirements();
    }
    // Holds one cache reference for the shown icon; the old one stays cached unheld.
    void SetIcon(uint32_t fileId) {
        // Zero means no icon is held, so each nonzero id is acquired once and released once, by
        // the next change or by destruction.
        if (m_state.iconFileId)
            s_iconTextureCache->Release(m_state.iconFileId);
        m_state.iconFileId = fileId;
        if (fileId)
            s_iconTextureCache->Acquire(fileId, nullptr);
    }
};

std::unordered_map<uint32_t, SkillImage*> SkillImage::s_instances;

} // namespace

uint32_t GmCtlSkillImageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillImage>(hdr, arg, out);
}

// Returns a copy, so later messages don't alter what the caller holds. The frame must be a live
// skill image; any other id fails the assert.
GmCtlSkillImageState GmCtlSkillImageGetState(uint32_t frameId) {
    auto found = SkillImage::s_instances.find(frameId);
    ASSERTMSG(found != SkillImage::s_instances.end(), "a skill image");
    return found->second->m_state;
}
