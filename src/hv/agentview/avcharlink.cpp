// What hangs on a character besides its composite: linked models by kind (weapon effects,
// auras, the marker, poses, weapon replacements), one-shot ghosts that wait for their model
// file, hit sparks, weapon streaks and the glow colour.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avchardata.h"
#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avstreak.h"
#include "hv/agentview/avutil.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"

using IAgentView::CCharView;
using IAgentView::LinkObject;
using IAgentView::PendingGhost;

namespace {

constexpr uint32_t KEY_HAND = 0x5F19EA9B;
constexpr uint32_t KEY_OFF_HAND = 0x932B878;
constexpr uint32_t KEY_TWO_PART = 0x1D0CF4FE; // a ghost of two models, one in each hand
constexpr uint32_t FILE_FLAG_AIM = 0x200;
constexpr uint32_t CLASS_FLAG_FOLLOW = 0x10;
constexpr uint32_t CLASS_FLAG_FACE = 0x20;
constexpr uint32_t MODEL_FLAG_FOCUS = 0x8;
constexpr float LINK_RADIUS_UNIT = 0.071428575f; // 1 / 14: a scale of 1 fits a radius of 14
constexpr uint32_t MARKER_FILES = 3;

// Null hooks mean the engine's own calls are used; the tests set them to decide presence and fade
// without model files. The pending requests wait here until PollPendingGhosts finds their file.
struct LinkState {
    std::vector<PendingGhost> pending;
    bool (*present)(uint32_t fileId) = nullptr;
    float (*fade)(HModel model) = nullptr;
};

LinkState& L() {
    static LinkState s_state;
    return s_state;
}

std::u16string PathOf(uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    return path;
}

// Asked anew on each poll for a waiting ghost, so the answer may turn from false to true between
// calls.
bool FilePresent(uint32_t file) {
    if (L().present)
        return L().present(file);
    return ModelPreload(PathOf(file).c_str());
}

float FadeTime(HModel model) {
    return L().fade ? L().fade(model) : ModelGetFadeTime(model);
}

// For these kinds LinkAttachKey names the off hand, and AttachLink hangs a second copy of the same
// file in the main hand.
bool TwoModels(uint32_t kind) {
    return kind == 4 || kind == 5 || kind == 7;
}

// Gives back the references AttachLink stored in the link. The handles are closed even when the
// character has no model any more, and nulled so that a second call does nothing. The caller still
// has to erase the entry from m_links.
void Unlink(CCharView* view, LinkObject* link) {
    for (int i = 0; i < 2; ++i) {
        HModel model = link->models[i];
        if (!model)
            continue;
        if (view->m_model)
            ModelUnlink(view->m_model, view->LinkAttachKey(link->kind, model), model);
        ModelClose(model);
        link->models[i] = nullptr;
    }
}

} // namespace

namespace IAgentView {

// Each kind has a fixed point on the character, and the kinds not listed use the point the linked
// model itself names. A point the current animation data lack becomes the default: kind 4 gives
// the off hand, but LINK_DEFAULT_KEY while m_anim is null.
uint32_t CCharView::LinkAttachKey(uint32_t kind, HModel linked) const {
    uint32_t key = 0;
    switch (kind) {
    case 0:
    case 9:
        key = KEY_HAND;
        break;
    case 2:
        key = 0x9A20;
        break;
    case 3:
        key = LINK_DEFAULT_KEY;
        break;
    case 4:
    case 5:
    case 7:
    case 8:
        key = KEY_OFF_HAND;
        break;
    case 10:
        key = 0x2AE38F;
        break;
    default:
        // Without a linked model the key is 0, which the check below turns into the default.
        key = linked ? ModelGetAttachKey(linked) : 0;
        break;
    }
    if (!key || !m_anim || !HasAttachKey(m_anim, key))
        return LINK_DEFAULT_KEY;
    return key;
}

// Creates the models of a link, hangs them on the character and records them in m_links, which
// owns them until Unlink. Nothing happens for a dead character, one without a model, or without
// graphics.
void CCharView::AttachLink(uint32_t kind, uint32_t key, uint32_t file, float scale,
                           uint32_t flags) {
    if ((m_stateFlags & CHAR_FLAG_DEAD) || !m_model || !GrDeviceExists())
        return;
    // A link whose file is not there yet is dropped, not queued as StartGhost does;
    // LINK_EVEN_ABSENT skips the check for links that must not be lost that way.
    if (!(flags & LINK_EVEN_ABSENT) && !FilePresent(file))
        return;
    // A link that is fading out does not count as a duplicate, so the same one can be attached
    // again while the old one disappears.
    if (flags & LINK_NO_DUPLICATES)
        for (const LinkObject& link : m_links)
            if (link.kind == kind && link.key == key && !link.detaching)
                return;
    // A link scale other than 1 on the character's model replaces the caller's scale, it does not
    // multiply it.
    const float linkScale = ModelGetLinkScale(m_model);
    if (linkScale != 1.0f)
        scale = linkScale;
    LinkObject link = {kind, key, false, {nullptr, nullptr}};
    const std::u16string path = PathOf(file);
    const float origin[3] = {};
    for (int i = 0; i < (TwoModels(kind) ? 2 : 1); ++i) {
        HModel model = ModelCreate(path.c_str(), origin, 2, nullptr);
        // A scale of 0 means none was given: the model keeps the size it was created with.
        if (scale != 0 && scale != 1.0f)
            ModelSetScale(model, scale);
        ModelSetDrawGroup(model, 2);
        // The second model of a pair hangs in the main hand.
        ModelLink(m_model, i ? KEY_HAND : LinkAttachKey(kind, model), model, 2);
        // The handle is not closed here: the entry in m_links holds it, and Unlink closes it.
        link.models[i] = model;
    }
    m_links.push_back(link);
}

// Takes off every link of this kind and key that is not already fading. A link with no fade time
// goes at once; the others stay in m_links, marked, until their trigger calls RemoveFadedLinks.
void CCharView::DetachLink(uint32_t kind, uint32_t key) {
    for (size_t i = 0; i < m_links.size();) {
        LinkObject& link = m_links[i];
        if (link.kind != kind || link.key != key || link.detaching) {
            ++i;
            continue;
        }
        // The two models of a pair leave together, so the longer fade counts: 0.2 and 0.5 seconds
        // keep both for 0.5.
        float fade = 0;
        for (HModel model : link.models)
            if (model)
                fade = std::max(fade, FadeTime(model));
        if (fade > 0) {
            link.detaching = true;
            // The trigger carries one value: the kind in the upper 32 bits, the key in the lower.
            // Kind 9 with key 0 travels as 0x900000000 and OnLinkTrigger splits it again, which
            // needs a 64-bit uintptr_t.
            ScheduleTrigger(fade, CHAR_TRIGGER_LINK_FADED, uintptr_t(kind) << 32 | key);
            ++i;
            continue;
        }
        Unlink(this, &link);
        // The index stays, because the next entry has moved into this place.
        m_links.erase(m_links.begin() + ptrdiff_t(i));
    }
}

// Takes off all links but those of keepKind, either through their fades or at once. The immediate
// way is for when the model they hang on is about to be replaced, as in Transform and
// EndTransformation.
void CCharView::DetachAllLinks(bool immediate, uint32_t keepKind) {
    if (!immediate) {
        // DetachLink erases from m_links, so the pairs are copied before the first call. A pair
        // listed twice does no harm: the first call handles both links and the second finds none
        // left to detach.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (const LinkObject& link : m_links)
            if (link.kind != keepKind && !link.detaching)
                pairs.emplace_back(link.kind, link.key);
        for (const auto& [kind, key] : pairs)
            DetachLink(kind, key);
        return;
    }
    // Links already fading go here too, without waiting for their trigger.
    for (size_t i = 0; i < m_links.size();) {
        if (m_links[i].kind == keepKind) {
            ++i;
            continue;
        }
        Unlink(this, &m_links[i]);
        m_links.erase(m_links.begin() + ptrdiff_t(i));
    }
}

// Only marked entries go: a link of the same kind and key attached during the fade is not marked
// and stays.
void CCharView::RemoveFadedLinks(uint32_t kind, uint32_t key) {
    for (size_t i = 0; i < m_links.size();) {
        LinkObject& link = m_links[i];
        if (link.kind == kind && link.key == key && link.detaching) {
            Unlink(this, &link);
            m_links.erase(m_links.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Returns true when the trigger was one of the links' own, false to leave it to the caller.
bool CCharView::OnLinkTrigger(CTrigger* trigger) {
    switch (trigger->m_type) {
    case CHAR_TRIGGER_WEAPON_EFFECT:
        AttachLink(LINK_WEAPON_EFFECT, 0, LINK_FILE_WEAPON_EFFECT, 1.0f, LINK_NO_DUPLICATES);
        return true;
    case CHAR_TRIGGER_LINK_FADED:
        RemoveFadedLinks(uint32_t(uint64_t(trigger->m_value) >> 32), uint32_t(trigger->m_value));
        return true;
    case CHAR_TRIGGER_PROJECTILE_ARRIVED:
        CharViewsResolveImpactByKey(uint32_t(trigger->m_value));
        return true;
    default:
        return false;
    }
}

// The projectile leaves the weapon hand (the character's middle when the hand is not drawn)
// for the target on the ground; its arrival runs the hit the server keyed to it. Without a
// projectile file (or nothing to draw it on) the hit still lands after the flight time.
void CCharView::LaunchProjectile(const ActionChar* action) {
    // The action's words: p[0] the key of the hit, p[1] the flight time, p[2] the effect, p[3] and
    // p[4] the target's x and y, p[5] its plane. The time and the coordinates are floats carried
    // as raw bits, hence the bit_cast.
    const uint32_t key = action->p[0];
    float seconds = std::bit_cast<float>(action->p[1]);
    // Written as a negated comparison so that NaN fails it as well; infinity needs the second
    // test. Such a time becomes 0 and the hit follows without a flight.
    if (!(seconds > 0) || !std::isfinite(seconds))
        seconds = 0; // server data
    const uint32_t effect = action->p[2];
    const float x = std::bit_cast<float>(action->p[3]), y = std::bit_cast<float>(action->p[4]);
    // The id is checked against the table's end before the lookup, since it comes with the action.
    const ConstEffectRow* row =
        effect && effect < CONST_SKILL_EFFECT_NONE ? ConstEffectGet(effect) : nullptr;
    if (!row || !row->file) {
        AvLogOnce("LaunchProjectile", "effect without a projectile file", m_agentId);
    } else if (std::isfinite(x) && std::isfinite(y) && seconds > 0 && GrDeviceExists()) {
        // Heights shrink upwards, so subtracting half the body height lifts the start from the
        // feet to the middle.
        float start[3] = {m_position[0], m_position[1], m_position[2] - 0.5f * BodyHeight()};
        if (m_model && m_drawCount)
            AvGetActionPoint(m_model, PROJECTILE_HAND_KEY, start);
        const float end[3] = {
            x, y, AvGround().altitude({x, y, action->p[5], 0}, PROJECTILE_QUERY_RADIUS)};
        ProjCreate(PathOf(row->file).c_str(), start, end, seconds, 0);
        SoundPlayWhoosh(seconds, start, end, IsFocus());
    }
    // Outside the branches on purpose: the impact has to be resolved whether or not a projectile
    // could be drawn.
    ScheduleTrigger(seconds, CHAR_TRIGGER_PROJECTILE_ARRIVED, key);
}

// Asks for a ghost that is linked to the character if its model names a point. The target matters
// only when Start makes a free ghost that aims or faces.
void CCharView::GhostOnSelf(uint32_t file, uint32_t target, uint32_t ghostFlags) {
    PendingGhost request = RequestGhost(this, file, 0, 0, GHOST_PLACE_LINK);
    request.target = target;
    request.ghostFlags = ghostFlags;
    StartGhost(request);
}

void CCharView::GhostOfEffect(uint32_t effect, uint32_t target) {
    // Effect ids come from the server and the skill table.
    if (effect == 0 || effect >= CONST_SKILL_EFFECT_NONE) {
        AvLogOnce("GhostOfEffect", "effect id past the table", m_agentId);
        return;
    }
    // An effect whose row has no file shows nothing, and that is not logged.
    if (const ConstEffectRow* row = ConstEffectGet(effect); row && row->file)
        GhostOnSelf(row->file, target);
}

// Places a spark at the side of the body that faces the source. The kind indexes GHOST_FILE_SPARK
// directly, so the caller must pass one the table has.
void CCharView::HitSpark(uint32_t kind, uint32_t source) {
    // This direction stays when there is no source, its position is unknown or it stands on the
    // same spot, which also avoids dividing by a zero length. A source 3 along x and 4 along y
    // gives (0.6, 0.8).
    float toward[2] = {1, 0};
    float from[3] = {};
    if (source && AvGetPosition(source, from)) {
        const float dx = from[0] - m_position[0], dy = from[1] - m_position[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0)
            toward[0] = dx / length, toward[1] = dy / length;
    }
    PendingGhost request = RequestGhost(this, GHOST_FILE_SPARK[kind], 0, 0, GHOST_PLACE_FIXED);
    const float half = BodyRadius() * 0.5f;
    request.position[0] = m_position[0] + toward[0] * half;
    request.position[1] = m_position[1] + toward[1] * half;
    request.position[2] = m_position[2] - 0.45f * BodyHeight(); // z grows downwards
    const CCharView* other = source ? ManagerFindChar(source) : nullptr;
    // The create flag is set when the focus character is on either side of the hit.
    if (IsFocus() || (other && other->IsFocus()))
        request.ghostFlags |= GHOST_FLAG_CREATE_FLAGS;
    StartGhost(request);
}

// Shows one marker at a time: those with another id are detached, and one with the same id already
// hanging is left running.
void CCharView::SetMarker(uint32_t id) {
    // Marker ids come from the server: one past the table shows nothing.
    const uint32_t* files = ConstMarkerGet(id);
    if (!files) {
        AvLogOnce("SetMarker", "marker past the table", m_agentId);
        return;
    }
    const uint32_t flags = RecordFlags();
    // Bit 0x40 is tested first, so it wins when both bits are set; with neither the middle file is
    // used.
    const uint32_t file = flags & 0x40 ? files[2] : flags & 0x80 ? files[0] : files[1];
    static_assert(MARKER_FILES == 3);
    // The keys are gathered first because DetachLink may erase entries of m_links during the loop.
    std::vector<uint32_t> others;
    for (const LinkObject& link : m_links)
        if (link.kind == LINK_MARKER && link.key != id && !link.detaching)
            others.push_back(link.key);
    for (uint32_t key : others)
        DetachLink(LINK_MARKER, key);
    AttachLink(LINK_MARKER, id, file, 1.0f, LINK_NO_DUPLICATES | LINK_EVEN_ABSENT);
    m_stateFlags |= CHAR_FLAG_MARKER;
    ManagerRefreshFilterFlags(this);
}

// The flag goes at once, even if the marker's models still fade for a while.
void CCharView::ClearMarker() {
    std::vector<uint32_t> keys;
    for (const LinkObject& link : m_links)
        if (link.kind == LINK_MARKER && !link.detaching)
            keys.push_back(link.key);
    for (uint32_t key : keys)
        DetachLink(LINK_MARKER, key);
    m_stateFlags &= ~CHAR_FLAG_MARKER;
    ManagerRefreshFilterFlags(this);
}

// Returns a handle the caller must close. The character's own model is duplicated for that reason:
// both ways out then give a reference that Streak can close alike.
HModel CCharView::WeaponModel() {
    if (m_mainHandType != AV_ITEM_TYPE_NONE && m_composite)
        if (HModel weapon = CompositeGetSlotModel(m_composite, 0))
            return weapon;
    return m_model ? HModel(HandleDuplicate(m_model)) : nullptr;
}

void CCharView::Streak(uint32_t streakClass, float duration) {
    // The negated comparison also refuses a NaN duration.
    if (!(duration > 0) || !IsAnimated())
        return;
    if (HModel weapon = WeaponModel()) {
        // The creator's reference is given back immediately; nothing here follows the streak after
        // that.
        if (AvStreak* streak = StreakCreate(streakClass, weapon, duration, 1))
            StreakRelease(streak);
        ModelClose(weapon);
    }
}

void CCharView::SetGlowColour(uint32_t index) {
    const ConstGlowRow* row = ConstGlowGet(index);
    if (!row || !m_model) {
        AvLogOnce("SetGlowColour", "glow past the table", m_agentId);
        return;
    }
    m_stateFlags |= CHAR_FLAG_GLOW;
    ModelAddEffect(m_model, CHAR_MODEL_EFFECT_GLOW);
    // The row packs the colour as red, green and blue bytes from the top down, scaled here to 0 to
    // 1: 0xFF8000 becomes 1, about 0.502 and 0, with full alpha.
    const float colour[4] = {float((row->rgb >> 16) & 0xFF) / 255,
                             float((row->rgb >> 8) & 0xFF) / 255, float(row->rgb & 0xFF) / 255,
                             1.0f};
    ModelSetParam(m_model, 0, colour);
}

} // namespace IAgentView

// Fills in a request but shows nothing: the caller may still change the position, target or flags
// and then passes it to StartGhost. Without a view the position stays at the origin.
PendingGhost RequestGhost(CCharView* view, uint32_t file, uint32_t sequenceKey, float lifetime,
                          uint32_t placement) {
    PendingGhost request = {};
    request.view = view;
    request.fileId = file;
    request.sequenceKey = sequenceKey;
    request.lifetime = lifetime;
    request.placement = placement;
    if (view) {
        // The position is copied now, so a request that has to wait for its file keeps the place
        // where it was asked for.
        std::copy(view->m_position, view->m_position + 3, request.position);
        if (view->IsFocus())
            request.modelFlags |= MODEL_FLAG_FOCUS;
    }
    return request;
}

namespace {

// Makes the ghost of a request whose file is present. It either hangs the model on the character
// and is done, or creates a ghost object, fixed in the world or on the agent, and then gives it
// target, tint and scale.
void Start(const PendingGhost& r) {
    if (!GrDeviceExists())
        return; // nothing can be shown without graphics
    CCharView* view = r.view;
    const std::u16string path = PathOf(r.fileId);
    // 0xA contains the focus bit 0x8 besides 0x2, so this ghost flag has the effect of
    // MODEL_FLAG_FOCUS on the created model.
    const uint32_t createFlags =
        r.modelFlags | (r.ghostFlags & GHOST_FLAG_CREATE_FLAGS ? 0xA : 0x2);
    HModel model = ModelCreate(path.c_str(), r.position, createFlags, nullptr);
    ModelSetDrawGroup(model, 2);
    const uint32_t key = ModelGetAttachKey(model);
    const uint32_t fileFlags = ModelGetFileFlags(model);
    // Linking needs all of these: the request asks for it, the model names a point, the file does
    // not aim, and the character has a model. Otherwise the request goes on as a free ghost.
    if ((r.placement & GHOST_PLACE_LINK) && key && !(fileFlags & FILE_FLAG_AIM) && view &&
        view->m_model) {
        // The model has to show in both hands, so a second one is made from the same file and each
        // gets its own point.
        if (key == KEY_TWO_PART) {
            HModel second = ModelCreate(path.c_str(), r.position, createFlags, nullptr);
            ModelSetDrawGroup(second, 2);
            ModelLink(view->m_model, KEY_HAND, second, 3);
            ModelClose(second);
            ModelLink(view->m_model, KEY_OFF_HAND, model, 3);
        } else {
            ModelLink(view->m_model, key, model, 3);
        }
        // These models are not entered in m_links, so DetachLink and DetachAllLinks do not take
        // them off. Target, tint and scale below are not applied to them either.
        ModelClose(model);
        return;
    }
    const uint32_t ghostFlags = r.ghostFlags | GHOST_FLAG_ANY_FILE;
    AvGhost* ghost = nullptr;
    // A view without an agent id has nothing to be followed, so its ghost is placed at the
    // request's position like a fixed one.
    if ((r.placement & GHOST_PLACE_FIXED) || !view || !view->m_agentId) {
        ghost = GhostCreateFromModel(model, r.sequenceKey, r.lifetime, r.position, ghostFlags);
    } else {
        ghost = GhostCreateOnAgent(model, r.sequenceKey, r.lifetime, view->m_agentId, ghostFlags);
        const uint32_t classFlags = ModelGetClassFlags(model);
        // Following can be asked for by the request or come from the content: the model's class
        // flags or an aiming file.
        if (ghost && ((r.placement & GHOST_PLACE_FOLLOW) || (classFlags & CLASS_FLAG_FOLLOW) ||
                      (r.ghostFlags & GHOST_FLAG_WATER_EFFECT) || (fileFlags & FILE_FLAG_AIM)))
            GhostFollowAgent(ghost, view->m_agentId);
        // The target is validated here and not when requested, because it may have gone while the
        // ghost waited for its file.
        if (ghost && r.target && AvValidate(r.target)) {
            if (fileFlags & FILE_FLAG_AIM)
                GhostSetBeamTarget(ghost, r.target);
            else if (classFlags & CLASS_FLAG_FACE)
                GhostSetFaceTarget(ghost, r.target);
        }
    }
    // Closed before the ghost is checked, so the handle is given back on failure too.
    ModelClose(model);
    // Content names the file and the server the effect: a ghost that cannot be made is
    // not shown.
    if (!ghost) {
        AvLogOnce("StartGhost", "ghost could not be made", view ? view->m_agentId : 0);
        return;
    }
    if (r.color)
        GhostSetTeamTint(ghost, r.color);
    // A body radius of 28 gives a scale of 28 / 14 = 2.
    if ((r.placement & GHOST_PLACE_SCALE) && view)
        GhostSetScale(ghost, view->BodyRadius() * LINK_RADIUS_UNIT);
}

} // namespace

// Starts the ghost now if its file is there, else keeps a copy of the request for
// PollPendingGhosts.
void StartGhost(const PendingGhost& request) {
    if (!request.fileId) {
        AvLogOnce("StartGhost", "request without a file",
                  request.view ? request.view->m_agentId : 0);
        return;
    }
    if (!FilePresent(request.fileId)) {
        // The copy holds the view as a plain pointer, so DropPendingGhosts must run before that
        // view is destroyed.
        L().pending.push_back(request);
        return;
    }
    Start(request);
}

// Has to be called repeatedly: each call starts the waiting ghosts whose file has arrived and
// leaves the rest in their order.
void PollPendingGhosts() {
    auto& pending = L().pending;
    for (size_t i = 0; i < pending.size();) {
        if (!FilePresent(pending[i].fileId)) {
            ++i;
            continue;
        }
        // Copied before the erase, since a reference into the vector would then name the next
        // request or nothing. The index is not advanced for the same reason.
        const PendingGhost request = pending[i];
        pending.erase(pending.begin() + ptrdiff_t(i));
        Start(request);
    }
}

// Removes the requests that still point to this view; ghosts already started are not touched.
void DropPendingGhosts(const CCharView* view) {
    std::erase_if(L().pending, [view](const PendingGhost& r) { return r.view == view; });
}

// Waiting requests are dropped without being started, and the test hooks stay set.
void CharLinkShutdown() {
    CharViewsDancersShutdown();
    L().pending.clear();
}

// Returns 0 past the end, a value no waiting request has because StartGhost refuses file 0.
uint32_t PendingGhostFile(uint32_t index) {
    return index < L().pending.size() ? L().pending[index].fileId : 0;
}

uint32_t PendingGhostCount() {
    return uint32_t(L().pending.size());
}

// Passing null goes back to asking the engine.
void CharLinkSetPresenceForTest(bool (*present)(uint32_t fileId)) {
    L().present = present;
}

void CharLinkSetFadeForTest(float (*fade)(HModel model)) {
    L().fade = fade;
}

// The health bar under a selected or hurt character and the pointer over a targeted one.
namespace {

constexpr uint32_t BAR_FORMAT = 0x301;
constexpr uint32_t FILE_BAR_ART = 95099;
constexpr uint32_t FILE_POINTER_ART = 104587;
constexpr float BAR_END = 0.015873017f; // 1 / 63
constexpr float BAR_MIN = 0.031746034f; // 2 / 63
constexpr float BAR_LENGTH = 27.0f;
constexpr float BAR_HALF = 13.5f;
constexpr float BAR_HEIGHT = 1.5f;
constexpr float BAR_SCALE_HIGHLIGHT = 2.25f;
constexpr float POINTER_SCALE = 1.5f;
constexpr float BAR_FILL_STEP = 0.005f;
constexpr float BAR_NEAR = 100.0f, BAR_FAR = 3000.0f;
constexpr uint32_t BAR_FLAGS = AV_FLAG_HIGHLIGHTED | AV_FLAG_SELECTED | AV_FLAG_SECONDARY;

// Shared by the bars of all characters: the material is used by every bar model, and the pointer
// is the original from which DrawBar makes instances.
struct BarStatics {
    HandleRec* material = nullptr;
    HandleRec* pointer = nullptr;
};

BarStatics& B() {
    static BarStatics s_bar;
    return s_bar;
}

// One texture serves both stages, each with its own coordinate set, which is why a vertex carries
// uv0 and uv1. The local texture reference is closed once the material exists; the caller owns the
// material.
HandleRec* ArtMaterial(uint32_t file) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(file, name);
    HandleRec* texture = GrTextureCreateFromFile(name, 64);
    HandleRec* textures[2] = {texture, texture};
    const uint32_t ops[2] = {7, 7}, texFlags[2] = {0, 0}, transforms[2] = {0x18A, 0x180};
    const int32_t sets[2] = {0, 1};
    HandleRec* material = GrMaterialCreate(2, textures, ops, texFlags, sets, transforms, 0, 0);
    HandleCloseIfOpen(texture);
    return material;
}

// Texel steps of the bar art (256 x 128): powers of two, so the products equal the quotients.
constexpr float PER_U = 1.0f / 256, PER_V = 1.0f / 128;

// A quad's ends along the bar and its texture columns.
struct Span {
    float y0, y1, u0, u1;
};

// Start, texStart and width are fractions of the whole bar, centred on 0. The art keeps 2 texels
// free at each side: start 0 and width 1 give -13.5 to 13.5 and the columns 2/256 to 254/256.
Span SpanOf(float start, float texStart, float width) {
    return {start * BAR_LENGTH - BAR_HALF, (start + width) * BAR_LENGTH - BAR_HALF,
            (texStart * 252 + 2) * PER_U, ((texStart + width) * 252 + 2) * PER_U};
}

void Quad(HealthBarVertex* v, float start, float texStart, float width, float row,
          uint32_t highlight) {
    const auto [y0, y1, u0, u1] = SpanOf(start, texStart, width);
    // Rows of the art are 32 texels high, of which 28 are used (0.21875 = 28 / 128) after a margin
    // of 2. Row 2 therefore runs from 66/128 to 94/128.
    const float v0 = (row * 32 + 2) * PER_V, v1 = v0 + 0.21875f;
    const float w0 = (float(highlight) * 32 + 2) * PER_V, w1 = w0 + 0.21875f;
    // Corners down each end in turn: with the indices 0, 2, 1, 1, 2, 3 the quads wind as the
    // pointer's triangles do, so the bar faces the camera wherever the pointer does.
    const float ys[4] = {y0, y0, y1, y1},
                zs[4] = {BAR_HEIGHT, -BAR_HEIGHT, BAR_HEIGHT, -BAR_HEIGHT};
    const float us[4] = {u0, u0, u1, u1}, vs[4] = {v0, v1, v0, v1}, ws[4] = {w0, w1, w0, w1};
    for (int i = 0; i < 4; ++i)
        v[i] = {{0, ys[i], zs[i]}, {us[i], vs[i]}, {us[i], ws[i]}};
}

} // namespace

// Lays the bar out as four quads: left end, middle and right end of the fill, then the empty rest
// from another row. At v = 0.5 they meet at 1/63, 0.5 - 1/63 and 0.5. The fill must be within 0 to
// 1, as UpdateBarFill clamps it.
void HealthBarBuild(float v, uint32_t highlight, HealthBarVertex out[HEALTH_BAR_VERTICES]) {
    // The ends keep their size until the fill is too short for both, then each takes half: v =
    // 0.02 gives two ends of 0.01 and a middle of no width. At 0 only the empty quad has any
    // extent.
    const float e = v >= BAR_MIN ? BAR_END : v / 2;
    Quad(out + 0, 0, 0, e, 2, highlight);
    Quad(out + 4, e, e, v - 2 * e, 2, highlight);
    Quad(out + 8, v - e, 1 - e, e, 2, highlight);
    Quad(out + 12, v, v, 1 - v, 3, highlight);
}

// Fills the vertex set for a new fill. Without whole, only the ends and columns are written and
// the rest must still be there from an earlier full write, so a new set or a changed highlight
// needs whole.
void HealthBarWrite(HandleRec* set, float v, uint32_t highlight, bool whole) {
    auto* out = static_cast<HealthBarVertex*>(GrDynasetLockVertices(set, HEALTH_BAR_VERTICES));
    if (whole) {
        HealthBarBuild(v, highlight, out);
    } else {
        // The rows and heights stay: each quad's ends and columns follow the fill.
        const float e = v >= BAR_MIN ? BAR_END : v / 2;
        const Span spans[4] = {SpanOf(0, 0, e), SpanOf(e, e, v - 2 * e), SpanOf(v - e, 1 - e, e),
                               SpanOf(v, v, 1 - v)};
        for (uint32_t q = 0; q < 4; ++q) {
            HealthBarVertex* quad = out + 4 * q;
            const Span& s = spans[q];
            for (uint32_t i = 0; i < 4; ++i) {
                // Matches the corner order of Quad: corners 0 and 1 lie at the start of the span,
                // 2 and 3 at its end.
                const bool second = i >= 2;
                quad[i].position[1] = second ? s.y1 : s.y0;
                quad[i].uv0[0] = quad[i].uv1[0] = second ? s.u1 : s.u0;
            }
        }
    }
    // The bounds are those of the full bar, because the quads together cover it at any fill.
    const float lo[3] = {0, -BAR_HALF, -BAR_HEIGHT}, hi[3] = {0, BAR_HALF, BAR_HEIGHT};
    GrDynasetUnlockVertices(set, lo, hi);
}

// Builds the matrix that turns the bar towards the camera about the vertical and lifts it 16 above
// the given point. The direction d must have length 1, or the bar is scaled as well. The third row
// flips z because the vertices count upwards and the world downwards. For d = (1, 0), the bar's
// front points along -x.
void HealthBarRows(const float d[2], const float at[3], float rows[3][4]) {
    const float r[3][4] = {
        {-d[0], d[1], 0, at[0]}, {-d[1], -d[0], 0, at[1]}, {0, 0, -1, at[2] - 16}};
    std::copy(&r[0][0], &r[0][0] + 12, &rows[0][0]);
}

float HealthBarPointerZ(float z, float pulse) {
    // The pointer swings around 29 above the point, between 26.5 and 31.5.
    return z - 29 + 2.5f * std::sin(pulse);
}

// Makes the art all bars share. It must not run twice without CharViewsShutdown between; without
// graphics it leaves both handles null and DrawBar then does nothing.
void CharViewsStartup() {
    ASSERTMSG(!B().material, "!s_material");
    if (!GrDeviceExists())
        return; // nothing is drawn without graphics
    B().material = ArtMaterial(FILE_BAR_ART);
    // The first coordinate set spans the right half of the pointer's art, the second the left
    // half.
    const HealthBarVertex corners[4] = {{{0, -4, 4}, {0.5f, 0}, {0, 0}},
                                        {{0, 4, 4}, {1, 0}, {0.5f, 0}},
                                        {{0, -4, -4}, {0.5f, 1}, {0, 1}},
                                        {{0, 4, -4}, {1, 1}, {0.5f, 1}}};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    HandleRec* geoset = GrGeosetCreate(4, BAR_FORMAT, corners, 6, triangles, 0);
    HandleRec* material = ArtMaterial(FILE_POINTER_ART);
    B().pointer = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model was made from these, so the local references are no longer needed.
    HandleCloseIfOpen(geoset);
    HandleCloseIfOpen(material);
}

void CharViewsShutdown() {
    if (!B().material)
        return; // started without graphics
    ASSERTMSG(B().pointer, "s_modelPointer");
    HandleClose(B().material);
    HandleClose(B().pointer);
    // Cleared so that a later CharViewsStartup passes its assertion and makes the art again.
    B() = BarStatics();
}

bool CharViewsBarReady() {
    return B().material && B().pointer;
}

namespace IAgentView {

// The dead and the own character have no bar. Others need a distance from 100 to 3000 and either
// one of the bar flags or health below full, where the lower of the stat's two values counts.
bool CCharView::BarShown() {
    const CCharStat& h = m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
    return !(m_stateFlags & (CHAR_FLAG_DEAD | CHAR_FLAG_OWN)) && AvGetMapKind() != 0 &&
           AvCameraDistance(m_position) >= BAR_NEAR && AvCameraDistance(m_position) <= BAR_FAR &&
           ((m_flags & BAR_FLAGS) || std::min(h.valueA, h.valueB) < 1) && !AvIsInterfaceHidden();
}

void CCharView::UpdateBarFill() {
    const CCharStat& h = m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
    const float least = std::min(h.valueA, h.valueB);
    // An unhurt character without the flags shows no bar, so its stored fill may stay old.
    if (!(m_flags & BAR_FLAGS) && least >= 1)
        return;
    const float fill = std::clamp(least, 0.0f, 1.0f);
    // Changes under half a percent are not worth rewriting the vertices, but reaching 0 is: from
    // 0.003 to 0 the step is too small, yet the bar must end up empty.
    if (std::fabs(fill - m_barFill) >= BAR_FILL_STEP || (fill == 0 && m_barFill != 0)) {
        m_barFill = fill;
        m_barStale = true;
    }
}

// Adds the bar, and the pointer for a selected character, to the draw list. The geometry is made
// at the first draw and rewritten only when stale; the transforms are set each time because
// character and camera move.
void CCharView::DrawBar(TArray<HandleRec*>* drawList) {
    if (!CharViewsBarReady())
        return;
    const uint32_t highlight = (m_flags & BAR_FLAGS) ? 1 : 0;
    if (highlight != m_barHighlight) {
        m_barHighlight = highlight;
        m_barStale = true;
        // The highlight picks a texture row, which the partial write leaves alone, so the next
        // write has to be a whole one.
        m_barRowSet = false;
    }
    if (!m_barSet) {
        m_barSet = GrDynasetCreate(BAR_FORMAT, 0);
        m_barRowSet = false;
        uint16_t* indices = GrDynasetLockIndices(m_barSet, HEALTH_BAR_INDICES);
        // The indices never change with the fill, so they are written once: the second quad gets
        // 4, 6, 5, 5, 6, 7.
        for (uint16_t quad = 0; quad < 4; ++quad) {
            const uint16_t base = uint16_t(quad * 4);
            const uint16_t order[6] = {0, 2, 1, 1, 2, 3};
            for (int i = 0; i < 6; ++i)
                indices[quad * 6 + i] = uint16_t(base + order[i]);
        }
        GrDynasetUnlockIndices(m_barSet);
        HandleRec* geometry = m_barSet;
        HandleRec* material = B().material;
        m_barModel = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        m_barPointer = GrModelCreateInstance(B().pointer);
        // The colour is read as the models are made; after ReleaseBar the next draw reads it
        // again.
        const uint32_t colour = NameColor(false);
        GrModelSetSubmodelColor(m_barModel, 0, colour);
        GrModelSetSubmodelColor(m_barPointer, 0, colour);
        m_barStale = true;
    }
    if (m_barStale) {
        HealthBarWrite(m_barSet, m_barFill, m_barHighlight, !m_barRowSet);
        m_barStale = false;
        m_barRowSet = true;
    }
    // The top of the character, as z shrinks upwards.
    const float at[3] = {m_position[0], m_position[1], m_position[2] - BodyHeight()};
    float rows[3][4];
    HealthBarRows(AvCameraGetForward2d(), at, rows);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    if (highlight)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, BAR_SCALE_HIGHLIGHT);
    GrModelSetTransform(m_barModel, 0);
    drawList->Add(m_barModel);
    if (m_flags & AV_FLAG_SELECTED) {
        // The pointer turns with the bar, so only the height in the matrix is replaced.
        rows[2][3] = HealthBarPointerZ(at[2], CharViewsGetPulse());
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, POINTER_SCALE);
        GrModelSetTransform(m_barPointer, 0);
        drawList->Add(m_barPointer);
    }
}

// Works on a bar that was never made. The null in m_barSet is what makes the next DrawBar build
// everything anew.
void CCharView::ReleaseBar() {
    HandleCloseIfOpen(m_barModel);
    HandleCloseIfOpen(m_barPointer);
    HandleCloseIfOpen(m_barSet);
    m_barModel = m_barPointer = m_barSet = nullptr;
}

} // namespace IAgentView

namespace {

constexpr uint32_t FOOT_MARK[2] = {2, 6};                   // the sequence marks of each foot
constexpr uint32_t FOOT_POINT[2] = {0x932A411, 0x5F19F6F2}; // the model's point of each foot
constexpr uint32_t MISSION_NO_WATER_STEPS = 677;
constexpr uint32_t MATERIAL_SHALLOW = 32, MATERIAL_DEEP = 36;
constexpr float FOOTPRINT_LEAD = 0.06f; // seconds of velocity ahead of the foot

// The footprint ghosts of the ground materials that keep them.
uint32_t FootprintFile(uint32_t material) {
    switch (material) {
    case 4:
        return 9167;
    case 44:
        return 51367;
    case 24:
        return 74041;
    case 48:
        return 153614;
    default:
        return 0;
    }
}

} // namespace

// Only the characters whose steps matter get them: allies on a game map, else the own one.
void IAgentView::CCharView::ScheduleFootsteps(int32_t index, float rate) {
    // Done before the checks, so that steps of the previous animation are dropped even when the
    // new one schedules none.
    CancelTriggers(CHAR_TRIGGER_FOOTSTEP);
    const bool steps = AvGetMapKind() == 1 ? (m_stateFlags & CHAR_FLAG_ALLY) != 0
                                           : (m_stateFlags & CHAR_FLAG_OWN) != 0;
    if (!steps || !m_model || index < 0)
        return;
    for (uint32_t foot = 0; foot < 2; ++foot) {
        const float mark = SeqGetTriggerTime(m_model, index, FOOT_MARK[foot]);
        // A mark the sequence does not have comes back as a value that is not finite. The rate
        // shortens the wait: a mark at 0.6 seconds played at rate 2 is due after 0.3. The rate
        // must not be 0.
        if (std::isfinite(mark))
            TriggerLink(TriggerCreate(CHAR_TRIGGER_FOOTSTEP, mark / rate, foot, nullptr, m_agentId),
                        &m_triggerList);
    }
}

// Runs the effects of one step: the print ghost for the focus character, the sounds of foot and
// armour, and the footprint on the ground.
void IAgentView::CCharView::Footstep(uint32_t foot) {
    // Keeps the index within the two-entry tables below.
    foot &= 1;
    const bool focus = IsFocus();
    uint32_t material;
    // Under water the depth decides the material instead of the ground, except in the one mission.
    if ((m_stateFlags & CHAR_FLAG_UNDER_WATER) && AvGetMissionCode() != MISSION_NO_WATER_STEPS)
        material = (m_stateFlags & CHAR_FLAG_DEEP_WATER) ? MATERIAL_DEEP : MATERIAL_SHALLOW;
    else
        material = AvGround().groundType({m_position[0], m_position[1], m_plane, 0});
    // The print sees the material before a missing one is taken as plain ground.
    if (const uint32_t file = focus ? FootprintFile(material) : 0) {
        PendingGhost request = RequestGhost(this, file, 0, 0, GHOST_PLACE_FIXED);
        // The print is set slightly ahead along the movement: at a speed of 300 that is 18 units.
        request.position[0] = m_position[0] + FOOTPRINT_LEAD * m_velocity[0];
        request.position[1] = m_position[1] + FOOTPRINT_LEAD * m_velocity[1];
        request.position[2] = m_position[2];
        request.modelFlags = 8;
        StartGhost(request);
    }
    // Ground without a material sounds like 4 on plane 0 and like 12 on other planes.
    if (!material)
        material = m_plane == 0 ? 4 : 12;
    // The sound takes the material divided by four: 4 becomes 1, 32 becomes 8 and 44 becomes 11.
    SoundPlayFootstep(m_model, foot, m_dataVisible.m_primary, material >> 2, m_position, focus);
    AvSoundArmour(0, MaterialClassOfSlot(3) | MaterialClassOfSlot(2), m_position, focus);
    float at[3] = {m_position[0], m_position[1], m_position[2]};
    // The foot's point is used only for a character that is drawn. Otherwise, or if the lookup
    // fails, the position is set again so that nothing the call may have written remains.
    if (!(m_drawCount && m_model && AvGetActionPoint(m_model, FOOT_POINT[foot], at)))
        at[0] = m_position[0], at[1] = m_position[1], at[2] = m_position[2];
    // Two pairs of styles: 0 and 1 for characters with the body flag, 2 and 3 for the others, left
    // to the foot to choose within the pair.
    const uint32_t style = (m_stateFlags & CHAR_FLAG_BODY) ? foot : 2 + foot;
    FootprintAdd({m_position[0], m_position[1], m_plane, 0}, at, m_facing, m_scale, style);
}

namespace {

// For a weapon type, the link kind that decides where it hangs and the file of its stowed model.
struct StowedRow {
    uint32_t type, kind, file;
};
constexpr StowedRow STOWED[] = {
    {2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627}, {22, 9, 153630}, {26, 9, 153633},
    {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608},
};
constexpr uint32_t ITEM_TYPE_BUNDLE = 6; // carried in the hand even when stowed

} // namespace

// The main-hand weapon hangs on the back while the status says it is stowed. Which item the
// composite's slot holds again when it is drawn is the equipment's.
void IAgentView::CCharView::ApplyStowedWeapon() {
    // ApplyTransformationEquipment decides the hands then, and its links must not be detached
    // here.
    if (m_dataVisible.m_status & CHAR_STATUS_TRANSFORMED)
        return;
    // Done in both directions: drawing the weapon removes the stowed model, and stowing starts
    // from a clear set of links.
    DetachWeaponLinks();
    if (m_mainHandType == AV_ITEM_TYPE_NONE)
        return;
    if (m_mainHandType == ITEM_TYPE_BUNDLE || !(m_dataVisible.m_status & CHAR_STATUS_STOWED)) {
        if (m_mainHandItem)
            SetHandSlot(0, m_mainHandItem);
        return;
    }
    for (const StowedRow& row : STOWED)
        if (row.type == m_mainHandType) {
            // The hand is emptied first so that the weapon does not show both there and on the
            // back. A type without a row never gets here and keeps what the hand holds.
            if (m_composite)
                CompositeSetSlotItem(m_composite, 0, 0, 0);
            AttachLink(row.kind, 0, row.file, 1.0f, LINK_NO_DUPLICATES | LINK_EVEN_ABSENT);
            return;
        }
}

namespace {

constexpr uint32_t ITEM_TYPE_STAFF = 2, ITEM_TYPE_SCYTHE = 27;

// What a transformation's high byte puts in the hands: the main-hand model and weapon class,
// and an off-hand model with its link kind.
struct TransformRow {
    // A zero file leaves that hand with its own item, and a zero class leaves the weapon class as
    // it is.
    uint32_t mainFile;
    uint8_t weaponClass;
    uint32_t offKind, offFile;
};

TransformRow TransformHands(uint32_t high, uint32_t mainType) {
    switch (high) {
    case 1:
        return {369360, 11, 0, 0};
    case 2:
        return {369359, 1, 10, 369356};
    case 3:
        // This form replaces the weapon of two types only; with any other type the hands keep
        // their items.
        if (mainType == ITEM_TYPE_STAFF || mainType == ITEM_TYPE_SCYTHE)
            return {14392, 1, 0, 0};
        return {0, 0, 0, 0};
    case 4:
        return {14392, 9, 8, 158394};
    case 5:
        return {14392, 2, 0, 0};
    default:
        return {0, 0, 0, 0};
    }
}

} // namespace

void IAgentView::CCharView::DetachWeaponLinks() {
    // Collected first, because DetachLink may erase from m_links while it would be walked.
    std::vector<std::pair<uint32_t, uint32_t>> weapons;
    for (const LinkObject& link : m_links)
        if (link.kind >= LINK_WEAPON_FIRST && link.kind <= LINK_WEAPON_LAST && !link.detaching)
            weapons.emplace_back(link.kind, link.key);
    for (const auto& [kind, key] : weapons)
        DetachLink(kind, key);
}

// A hand's slot on the composite and on a transformation's model shown instead of it.
void IAgentView::CCharView::SetHandSlot(uint32_t slot, uint32_t item) {
    // Both composites get the item, so the ordinary one is already right when the transformation
    // ends.
    if (m_composite)
        CompositeSetSlotItem(m_composite, slot, item, 0);
    if (m_transformComposite && slot < 2)
        CompositeSetSlotItem(m_transformComposite, slot, item, 0);
}

// A transformation puts its own weapons in the hands, chosen by the status's high byte and
// top byte; without transformation bits the hands hold their items again.
void IAgentView::CCharView::ApplyTransformationEquipment() {
    DetachWeaponLinks();
    const uint32_t status = m_dataVisible.m_status;
    // Bits 16 to 23 choose the row of TransformHands, bits 24 to 30 may override it; bit 31 is
    // masked off. With high 2 and top 1 the main hand comes from the row, but the off hand becomes
    // kind 8 with file 175885.
    const uint32_t high = (status >> 16) & 0xFF, top = (status >> 24) & 0x7F;
    // Empty hands get no weapons from a transformation, except for high byte 5, which supplies one
    // regardless.
    if (!m_mainHandItem && !m_offHandItem && high != 5)
        return;
    if (m_mainHandType == ITEM_TYPE_BUNDLE || !(status & CHAR_STATUS_TRANSFORMED)) {
        SetHandSlot(0, m_mainHandItem);
        SetHandSlot(1, m_offHandItem);
        if (m_mainHandType != ITEM_TYPE_BUNDLE) { // a bundle's class is the equipment's
            // Only the weapon class is taken over; the sound class computed along with it is
            // discarded and m_soundClass stays.
            uint8_t soundClass = 0;
            CharWeaponClass(m_mainHandType, m_offHandType, false, &m_weaponClass, &soundClass);
        }
        return;
    }
    TransformRow hands = TransformHands(high, m_mainHandType);
    if (top == 1) {
        hands.offKind = 8, hands.offFile = 175885;
    } else if (top == 2 && m_mainHandType == ITEM_TYPE_STAFF) {
        hands.weaponClass = 9;
        hands.offKind = 8, hands.offFile = 230701;
    }
    constexpr uint32_t EVEN = LINK_NO_DUPLICATES | LINK_EVEN_ABSENT;
    if (hands.mainFile) {
        // The item leaves the slot before the replacement is linked, so the hand does not show two
        // weapons.
        SetHandSlot(0, 0);
        AttachLink(9, 0, hands.mainFile, 1.0f, EVEN);
    } else {
        SetHandSlot(0, m_mainHandItem);
    }
    if (hands.offFile) {
        SetHandSlot(1, 0);
        AttachLink(hands.offKind, 0, hands.offFile, 1.0f, EVEN);
    } else {
        SetHandSlot(1, m_offHandItem);
    }
    if (!hands.weaponClass)
        return;
    m_weaponClass = hands.weaponClass;
    // A running move or idle is chosen again so that it uses the variant of the new class.
    if (m_animation == 2 || m_animation == 3)
        PlayAnimation(ChooseMoveOrIdle());
}

namespace {

constexpr uint32_t ANIMATION_TRANSFORMED = 15;

} // namespace

// The transformation's model and its animation data go; the composite's data come back.
void IAgentView::CCharView::DropTransformation() {
    if (!m_transformComposite)
        return;
    // While a transformation is shown, m_anim belongs to its model and m_composeAnim keeps the
    // composite's data. The first is released, the second moves back.
    if (m_anim)
        ReleaseAnimData(m_anim);
    m_anim = m_composeAnim;
    m_composeAnim = nullptr;
    HandleClose(m_transformComposite);
    m_transformComposite = nullptr;
}

// The character turns into the model of the file: it is shown instead of the composite,
// takes the hand items and plays 15 when it has it.
void IAgentView::CCharView::Transform(uint32_t fileId) {
    HModel model = nullptr;
    float scale = 1.0f;
    // Made before anything is taken down, so a failure leaves the character exactly as it was.
    HandleRec* composite = CompositeCreateFromFile(fileId, 0, m_position, &model, &scale);
    if (!composite || !model) {
        // A file the composites cannot make: the character keeps the look it has (logged).
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(composite);
        AvLogOnce("Transform", "the transformation's model could not be made", m_agentId);
        return;
    }
    m_transformFile = fileId;
    // At once and without fades, since the links hang on the model that SetModel replaces below.
    DetachAllLinks(true, LINK_KEEP);
    // An earlier transformation must go first: it puts the composite's data back into m_anim,
    // which are then saved again below. Otherwise the old transformation's data would be kept as
    // the composite's.
    DropTransformation();
    m_stateFlags &= ~CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelRemoveEffect(m_model, 8);
    m_transformComposite = composite;
    SetModel(model);
    HandleClose(model);
    // Saved before m_anim is replaced; DropTransformation returns it.
    m_composeAnim = m_anim;
    m_anim = GetAnimData(m_model, false);
    // The scale comes with the server's file: out of range keeps the one shown.
    if (scale > CHAR_MIN_SCALE && scale < CHAR_MAX_SCALE)
        SetScale(scale, false);
    else
        AvLogOnce("Transform", "model scale out of range; the previous kept", m_agentId);
    SetHandSlot(0, m_mainHandItem);
    SetHandSlot(1, m_offHandItem);
    uint32_t id = CHAR_ANIM_NO_ID;
    int32_t index = -1;
    // Without animation data the index stays -1 and an idle animation is played instead.
    if (m_anim)
        ResolveAnimation(m_anim, m_weaponClass, ANIMATION_TRANSFORMED, &id, &index);
    PlayAnimation(index >= 0 ? ANIMATION_TRANSFORMED : ChooseIdleAnimation());
    ApplyTransformationEquipment();
    ApplyStowedWeapon();
}

// Shows the composite again, in reverse order of Transform: links, the transformation's model and
// data, then the composite's model, its scale, an animation and the hands.
void IAgentView::CCharView::EndTransformation() {
    if (!m_transformFile && !m_transformComposite)
        return; // nothing shown instead of the composite
    DetachAllLinks(true, LINK_KEEP);
    DropTransformation();
    // Cleared also when only the file was remembered and no composite was made; MakeDoll goes by
    // this value.
    m_transformFile = 0;
    if (m_composite) {
        HModel model = CompositeGetModel(m_composite);
        SetModel(model);
        // The handle from the composite is closed after SetModel, as Transform does with its own.
        HandleCloseIfOpen(model);
        if (m_model)
            SetScale(ModelGetScale(m_model), false);
        AttachMapLink(); // went with the transformation's links
    } else {
        // A look the appearance could not build: no model until the next rebuild (logged).
        SetModel(nullptr);
        AvLogOnce("EndTransformation", "no composite to show again", m_agentId);
    }
    PlayAnimation(ChooseIdleAnimation());
    // Once the status has lost its transformation bits, this returns the items to both hands and
    // recomputes the weapon class. The stowed weapon comes after it, because it may have to empty
    // the main hand again.
    ApplyTransformationEquipment();
    ApplyStowedWeapon();
}

namespace {

constexpr uint32_t DOLL_SEQUENCE = 0x8985FC38;
constexpr uint32_t EQUIPMENT_SLOTS = 9;

} // namespace

// The interface's doll: the shown form at the origin, a player dressed as the view is.
void IAgentView::CCharView::MakeDoll(HModel* outModel, HandleRec** outComposite) {
    *outModel = nullptr;
    *outComposite = nullptr;
    const float origin[3] = {};
    float scale = 1.0f;
    // The shown form is chosen in this order: a transformation's file, a player's appearance, else
    // a monster of the agent's class. A player without appearance data takes the last way too.
    if (m_transformFile) {
        *outComposite = CompositeCreateFromFile(m_transformFile, 0, origin, outModel, &scale);
    } else if (const uint32_t appearance =
                   m_playerId ? CharCliAgentGetAppearanceData(m_agentId) : 0) {
        *outComposite = CompositePlayerCreate(0, 0, appearance, origin, outModel, &scale);
        // The new composite starts without the view's equipment, so each filled slot is copied
        // over.
        if (*outComposite && m_composite)
            for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
                if (const uint32_t item = CompositeGetSlotItem(m_composite, slot))
                    CompositeSetSlotItem(*outComposite, slot, item, 0);
    } else {
        *outComposite = CompositeMonsterCreate(m_agentId, m_classId, origin, outModel, &scale);
    }
    if (*outModel)
        ModelPlaySequenceById(*outModel, DOLL_SEQUENCE, 0);
}

// Both results are null for an unknown agent. The return value goes by the model alone, and the
// caller receives the handles as they were created.
bool AvCharMakeDoll(uint32_t agent, HandleRec** model, HandleRec** composite) {
    *model = nullptr;
    *composite = nullptr;
    IAgentView::CCharView* view = agent ? ManagerFindChar(agent) : nullptr;
    if (!view)
        return false;
    view->MakeDoll(model, composite);
    return *model != nullptr;
}
