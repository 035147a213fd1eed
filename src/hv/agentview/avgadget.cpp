// The gadget view: a world object of the gadget client with its animated model. It idles,
// plays its activation (whose moment lets the items it holds fall) and its launch, whose
// moment starts the first queued projectile; the projectile's arrival runs the hit queued for
// it on the character views' shared action view. Team tokens and colours tint its texture.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avstreak.h"
#include "hv/agentview/avutil.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

constexpr uint32_t LABEL_COLOR = 0xFFFFFF00;
constexpr uint32_t LABEL_NEAR_COLOR = 0xC0FFFF00;
constexpr uint32_t PLAY_ONCE = 4;    // model play flag: not looped
constexpr uint32_t PLAY_RESTART = 3; // model play flags: from the start, blended
constexpr uint32_t PLAY_IDLE = 7;
constexpr uint32_t SEQ_TRIGGER_EXECUTE = 1; // the sequence mark of trigger kinds 0 and 15
constexpr float TARGET_QUERY_RADIUS = 5.0f;
constexpr unsigned FLUSH_ROUNDS = 100;

// Stands in while no services are installed. Returning false sends the view's constructor down the
// same path as an unknown gadget id: a log line and a view without a model.
bool AbsentType(uint32_t, AvGadgetType*) {
    return false;
}
const char16_t* AbsentName(uint32_t) {
    return nullptr;
}
constexpr AvGadgetServices ABSENT_GADGET = {AbsentType, AbsentName};
// Never null: AvGadgetServicesInstall puts ABSENT_GADGET back when it is given null, so the calls
// through this pointer need no check.
const AvGadgetServices* s_gadgetServices = &ABSENT_GADGET;

std::u16string GadgetPathOf(uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    return path;
}

// Bit 8 of the client's flags keeps it looping; the other bit keeps it from restarting.
uint32_t PlayFlags(uint32_t playFlags, uint32_t restartBit) {
    // With no bits set the result is 4 | 3 = 7, played once and restarted. 0x100 alone gives 3,
    // and 0x100 together with the restart bit gives 0.
    return ((playFlags & 0x100) ? 0 : PLAY_ONCE) | ((playFlags & restartBit) ? 0 : PLAY_RESTART);
}

// A trigger's delay from a sequence mark: none is at once.
float MarkDelay(float seconds) {
    return std::isfinite(seconds) ? seconds : 0.0f;
}

// Picks the kinds that OnRemove fires rather than cancels: a launch must run to schedule its
// arrival, and an arrival must run to resolve its hit.
bool GadgetFiresOnFlush(uint32_t kind) {
    return kind == GADGET_TRIGGER_ARRIVED || kind == GADGET_TRIGGER_LAUNCH;
}

} // namespace

// Bit 2 suppresses the restart here, while GadgetDeactivatePlayFlags looks at bit 4. One flags
// word can therefore restart one animation and leave the other running on: 0x4 gives 4 here and 7
// there.
uint32_t GadgetActivatePlayFlags(uint32_t playFlags) {
    return PlayFlags(playFlags, 0x4);
}

uint32_t GadgetDeactivatePlayFlags(uint32_t playFlags) {
    return PlayFlags(playFlags, 0x10);
}

void AvGadgetServicesInstall(const AvGadgetServices* services) {
    s_gadgetServices = services ? services : &ABSENT_GADGET;
}

namespace IAgentView {

// Looks the gadget up and, if it has a model file and there is a graphics device, builds the model
// and starts its idle. Each early return leaves m_model null, so the other methods test it before
// use.
CGadgetView::CGadgetView(uint32_t agent, uint32_t gadget)
    : CPlaceholderView(agent, AV_KIND_GADGET), m_gadget(gadget) {
    m_flags &= ~(GADGET_FLAG_ACTIVE | ITEM_FLAG_PICKING);
    AvGadgetType type = {};
    // Gadget ids come from the server: one past the table gives a view without a model.
    if (!s_gadgetServices->type(gadget, &type)) {
        AvLogOnce("CGadgetView", "gadget past the gadget table; no model", agent);
        return;
    }
    // Stored before the test for a file or device, so the targetable bits and GadgetFlags also
    // work for a gadget that ends up without a model.
    m_gadgetFlags = type.flags;
    if (!type.fileId || !GrDeviceExists())
        return;
    HModel model = ModelCreate(GadgetPathOf(type.fileId).c_str(), m_position, 2, nullptr);
    SetModel(model);
    // Gives up the constructor's own handle. The calls after it go through m_model, which SetModel
    // has set by then.
    ModelClose(model);
    ModelSetDrawGroup(m_model, 3);
    // The table holds the scale in percent: 150 becomes 1.5, and 100 needs no call.
    if (type.scale != 100)
        SetScale(float(type.scale) * 0.01f, true);
    ModelPlaySequenceById(m_model, GADGET_SEQ_IDLE, PLAY_IDLE);
}

CGadgetView::~CGadgetView() {
    // The loop ends only because TriggerCancel takes the trigger off m_triggerList. After OnRemove
    // both the list and the action queue are already empty.
    while (!m_triggerList.empty())
        TriggerCancel(m_triggerList.back());
    for (ActionChar* action : m_actionQueue)
        ActionFree(action);
}

void CGadgetView::GetSelectArt(bool, AvSelectArt* art) {
    *art = {(m_flags & AV_FLAG_SELECTED) ? AV_RING_TARGETED : AV_RING_PLAIN, SELECT_ART_DOUBLE};
}

// Either pointer may be null when the caller wants just one label. The name is asked for by agent
// id, not by the gadget id used for the type, and may be null.
void CGadgetView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) {
    if (label)
        *label = {s_gadgetServices->name(m_agentId), 0, LABEL_COLOR, LABEL_NEAR_COLOR, 0};
    if (subLabel)
        *subLabel = {};
}

bool CGadgetView::Draw(bool culled, float dt, TArray<HandleRec*>* drawList) {
    // A culled gadget returns before UpdateOpacity, so its opacity is not updated by this call.
    if (culled)
        return false;
    UpdateOpacity();
    if (!m_opacity || !m_model)
        return false;
    ModelDraw(m_model, dt, drawList, 0);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

// Returns 1 only if the mask asks for gadgets, the type has at least one GADGET_TARGETABLE bit and
// the view is not disabled. The weight is 0 in either case.
uint32_t CGadgetView::MatchesFilter(uint32_t mask, float* weight) {
    *weight = 0;
    return (mask & AV_KIND_GADGET) && (m_gadgetFlags & GADGET_TARGETABLE) &&
                   !(m_flags & GADGET_FLAG_DISABLED)
               ? 1
               : 0;
}

uint32_t CGadgetView::GadgetFlags() const {
    return m_gadgetFlags;
}

// Gives the first match in list order, so everything queued for a kind gathers on one trigger. A
// firing trigger is passed over, because its handler is already at work on its actions.
CTrigger* CGadgetView::Pending(uint32_t kind) {
    for (CTrigger* trigger : m_triggerList)
        if (trigger->m_type == kind && !trigger->m_firing)
            return trigger;
    return nullptr;
}

// Not kept in the list: due at once, it fires with the clock's next step.
CTrigger* CGadgetView::PendingOrNow(uint32_t kind) {
    if (CTrigger* trigger = Pending(kind))
        return trigger;
    return TriggerCreate(kind, 0, 0, nullptr, m_agentId);
}

// Plays the activation and times the activated trigger by its mark: with the mark at 0.4 s the
// items fall 0.4 s later. Without such a sequence the trigger is fired inside this call, so the
// items fall before it returns.
void CGadgetView::Activate(uint32_t playFlags) {
    const int32_t index = m_model ? SeqFind(m_model, GADGET_SEQ_ACTIVATE, 0) : -1;
    float delay = 0;
    if (index >= 0) {
        ModelPlaySequence(m_model, uint32_t(index), GadgetActivatePlayFlags(playFlags));
        delay = MarkDelay(SeqGetTriggerTime(m_model, index, SEQ_TRIGGER_EXECUTE));
    }
    CTrigger* trigger =
        TriggerCreate(GADGET_TRIGGER_ACTIVATED, delay, GADGET_SEQ_ACTIVATE, nullptr, m_agentId);
    // Set before the immediate fire below, so OnTrigger already sees an active gadget.
    m_flags |= GADGET_FLAG_ACTIVE;
    if (index < 0)
        TriggerFireOn(trigger, this);
}

void CGadgetView::Deactivate(uint32_t playFlags) {
    int32_t index = m_model ? SeqFind(m_model, GADGET_SEQ_IDLE, 0) : -1;
    // Without an idle sequence, the sequence with id 0 is tried. If that is lacking too, the model
    // keeps what it plays and just the flag changes.
    if (index < 0 && m_model)
        index = SeqFind(m_model, 0, 0);
    if (index >= 0)
        ModelPlaySequence(m_model, uint32_t(index), GadgetDeactivatePlayFlags(playFlags));
    m_flags &= ~GADGET_FLAG_ACTIVE;
}

// Schedules the launch moment at the mark of the launch sequence. Whatever the model lacks, a
// trigger is linked, with delay 0 in the worst case, so that projectiles queued afterwards find it
// through Pending.
void CGadgetView::Launch() {
    int32_t index = m_model ? SeqFind(m_model, GADGET_SEQ_LAUNCH, 0) : -1;
    if (index < 0) {
        LogMsgA(2, "Gadget lacks launch animation");
        index = 0;
    }
    float delay = 0;
    std::vector<uint32_t> ids;
    if (m_model)
        ModelGetSequenceIds(m_model, &ids);
    // A model without any sequence has no index 0 to fall back on.
    if (!ids.empty()) {
        ModelPlaySequence(m_model, uint32_t(index), PLAY_ONCE);
        delay = SeqGetTriggerTime(m_model, index, SEQ_TRIGGER_EXECUTE);
    }
    // Tested here instead of through MarkDelay so that a missing mark is logged before the delay
    // becomes 0.
    if (ids.empty() || !std::isfinite(delay)) {
        LogMsgA(2, "Gadget launch animation lacks execute trigger");
        delay = 0;
    }
    TriggerLink(TriggerCreate(GADGET_TRIGGER_LAUNCH, delay, 0, nullptr, m_agentId), &m_triggerList);
}

// An action of the gadget waiting on its pending trigger of the kind (or one due now).
void CGadgetView::QueueOn(uint32_t kind, uint32_t code, const uint32_t* params, unsigned count) {
    // The action is referenced twice: by the trigger, whose handler reads it, and by
    // m_actionQueue, from which the view frees it. A handler that consumes an action must erase it
    // from m_actionQueue before ActionFree, or OnRemove would free it again. The copy into p is
    // unchecked, so count must fit that array.
    CTrigger* trigger = PendingOrNow(kind);
    ActionChar* action = ActionAlloc();
    action->code = code;
    action->agent = m_agentId;
    action->time = TriggerGetClock();
    std::copy(params, params + count, action->p);
    action->trigger = trigger;
    trigger->m_actions.push_back(action);
    m_actionQueue.push_back(action);
}

void CGadgetView::QueueProjectile(const float target[2], uint32_t plane, float seconds,
                                  uint32_t effect, uint32_t key) {
    // This order is a contract with LaunchMoment, which reads p[1] to p[5] by index. The floats
    // travel as raw bits and come back through the same bit_cast.
    const uint32_t p[6] = {key,
                           std::bit_cast<uint32_t>(seconds),
                           effect,
                           std::bit_cast<uint32_t>(target[0]),
                           std::bit_cast<uint32_t>(target[1]),
                           plane};
    QueueOn(GADGET_TRIGGER_LAUNCH, CHAR_ACTION_PROJECTILE, p, 6);
}

// Queues two halves joined by the key: the gadget's arrival carries the key, and the shared view's
// action carries key and value. The arrival trigger exists only once LaunchMoment has run; before
// that PendingOrNow supplies one due at once.
void CGadgetView::QueueHit(uint32_t key, uint32_t value) {
    QueueOn(GADGET_TRIGGER_ARRIVED, CHAR_ACTION_PROJECTILE_IMPACT, &key, 1);
    const uint32_t hit[2] = {key, value};
    CharViewsDummy()->QueueAction(CHAR_ACTION_PROJECTILE_IMPACT, hit, 2);
}

// Consumes the first action alone; further projectiles on the same launch stay in m_actionQueue
// until OnRemove frees them. The caller must make sure that the trigger has an action.
void CGadgetView::LaunchMoment(CTrigger* trigger) {
    ActionChar* action = trigger->m_actions.front();
    const float seconds = std::bit_cast<float>(action->p[1]);
    const uint32_t effect = action->p[2];
    const float x = std::bit_cast<float>(action->p[3]), y = std::bit_cast<float>(action->p[4]);
    const uint32_t plane = action->p[5];
    // The parameters were copied to locals above because the action is gone after ActionFree.
    std::erase(m_actionQueue, action);
    ActionFree(action);
    // Effect ids come from the server.
    const ConstEffectRow* row =
        effect && effect < CONST_SKILL_EFFECT_NONE ? ConstEffectGet(effect) : nullptr;
    if (!row || !row->file) {
        AvLogOnce("GadgetLaunch", "effect without a projectile file", m_agentId);
    } else {
        // The view's own position is the starting point when there is no model to give a launch
        // point.
        float start[3] = {m_position[0], m_position[1], m_position[2]};
        if (m_model)
            AvGetActionPoint(m_model, GADGET_KEY_LAUNCH, start);
        // The target comes with x, y and plane only; its height is taken from the ground there.
        const float end[3] = {x, y, AvGround().altitude({x, y, plane, 0}, TARGET_QUERY_RADIUS)};
        ProjCreate(GadgetPathOf(row->file).c_str(), start, end, seconds, 0);
    }
    // Scheduled even if no projectile could be drawn, so a hit queued for this key still resolves
    // after the flight time. Linking it lets QueueHit find it.
    TriggerLink(TriggerCreate(GADGET_TRIGGER_ARRIVED, seconds, 0, nullptr, m_agentId),
                &m_triggerList);
}

void CGadgetView::OnTrigger(CTrigger* trigger) {
    switch (trigger->m_type) {
    case GADGET_TRIGGER_ACTIVATED:
        if (trigger->m_value == GADGET_SEQ_ACTIVATE)
            ItemGadgetActivated(m_agentId);
        return;
    case GADGET_TRIGGER_ARRIVED:
        if (!trigger->m_actions.empty()) {
            ActionChar* action = trigger->m_actions.front();
            // The key must be read before ActionFree below. It selects the action that QueueHit
            // left on the shared view.
            CharViewsResolveImpactByKey(action->p[0]);
            std::erase(m_actionQueue, action);
            ActionFree(action);
        }
        return;
    case GADGET_TRIGGER_LAUNCH:
        // A launch with nothing queued ends here and schedules no arrival.
        if (!trigger->m_actions.empty())
            LaunchMoment(trigger);
        return;
    default:
        return;
    }
}

// Launches and arrivals run, other moments are dropped. An arrival a launch schedules here
// runs too, so the hit it carries is not lost with the gadget.
void CGadgetView::OnRemove() {
    // Each round works on a copy of the list. A launch fired in round 0 links its arrival, which
    // round 1 then fires without waiting for its delay.
    for (unsigned round = 0; !m_triggerList.empty(); ++round) {
        if (round >= FLUSH_ROUNDS) {
            AvLogOnce("CGadgetView::FlushTriggers", "ran 100 rounds; the rest is dropped",
                      m_agentId);
            break;
        }
        const std::vector<CTrigger*> now = m_triggerList;
        // Firing or cancelling one trigger can remove others, so each pointer is looked up in the
        // live list before it is dereferenced. A trigger that is still firing is skipped; if it
        // stays listed, the round limit ends the loop.
        for (CTrigger* trigger : now) {
            if (std::find(m_triggerList.begin(), m_triggerList.end(), trigger) ==
                    m_triggerList.end() ||
                trigger->m_firing)
                continue;
            if (GadgetFiresOnFlush(trigger->m_type))
                TriggerFireOn(trigger, this);
            else
                TriggerCancel(trigger);
        }
    }
    for (ActionChar* action : m_actionQueue)
        ActionFree(action);
    m_actionQueue.clear();
    while (!m_triggerList.empty())
        TriggerCancel(m_triggerList.back());
}

// Looks for a team texture in slot 2, then in slot 1, applies that slot and tints what it then
// holds. Colour 0 stops after the apply, so no tint is added.
void CGadgetView::SetTeamColor(uint32_t color) {
    if (!m_model)
        return;
    HGrTexture texture = nullptr, file = nullptr;
    uint32_t slot = 2;
    ModelGetBlitTexture(m_model, slot, &texture, &file);
    HandleCloseIfOpen(file);
    if (!texture) {
        slot = 1;
        ModelGetBlitTexture(m_model, slot, &texture, &file);
        HandleCloseIfOpen(file);
    }
    if (!texture)
        return;
    // The first fetch only finds out which slot has a texture. Each handle from
    // ModelGetBlitTexture is closed here, and the texture is fetched anew after the apply.
    HandleClose(texture);
    ModelApplyBlitTexture(m_model, slot);
    if (!color)
        return;
    const ConstColorAdjust* tint = ConstColorGetTeamTint(color);
    if (!tint)
        return;
    texture = file = nullptr;
    ModelGetBlitTexture(m_model, slot, &texture, &file);
    HandleCloseIfOpen(file);
    if (!texture)
        return;
    GrTextureAdjust(texture, tint->brightness, tint->scale, tint->hue, tint->saturation,
                    tint->value);
    HandleClose(texture);
}

// Goes from token to party to team colour. A guild cape is drawn when slot 2 has a texture and the
// party has a cape; otherwise SetTeamColor tints the model. A missing party is caught before the
// model is touched.
void CGadgetView::SetTeam(uint32_t teamToken) {
    // The token comes from the server: one without party leaves the gadget as it is.
    const uint32_t party = MissionCliGetTeamParty(teamToken, 0);
    if (!party) {
        AvLogOnce("GadgetSetTeam", "team without party; left untinted", m_agentId);
        return;
    }
    const uint32_t color = MissionCliGetPartyTeamValue(party);
    if (!m_model)
        return;
    HGrTexture texture = nullptr, file = nullptr;
    ModelGetBlitTexture(m_model, 2, &texture, &file);
    HandleCloseIfOpen(file);
    if (!texture)
        return SetTeamColor(color);
    HandleClose(texture);
    const uint32_t* cape = MissionCliGetPartyGuildCape(party);
    if (!cape)
        return SetTeamColor(color);
    ModelApplyBlitTexture(m_model, 2);
    texture = file = nullptr;
    ModelGetBlitTexture(m_model, 2, &texture, &file);
    HandleCloseIfOpen(file);
    if (!texture)
        return;
    CompositeDrawCape(texture, 0, cape, color);
    HandleClose(texture);
}

void CGadgetView::SetDisabled(bool on) {
    if (!on) {
        m_flags &= ~GADGET_FLAG_DISABLED;
        return;
    }
    m_flags |= GADGET_FLAG_DISABLED;
    // A disabled gadget cannot stay selected. Enabling it again does not bring the selection back.
    SetSelected(false);
    SetSecondary(false);
}

} // namespace IAgentView

using IAgentView::CGadgetView;

namespace {

// Logs a missing view under the caller's name. The two queue functions below call
// ManagerFindGadget directly instead, so they drop their work without a log line.
CGadgetView* Find(uint32_t agent, const char* operation) {
    if (CGadgetView* view = ManagerFindGadget(agent))
        return view;
    AvLogOnce(operation, "without a view", agent);
    return nullptr;
}

} // namespace

void AvGadgetOpen(uint32_t agent, uint32_t flags) {
    if (CGadgetView* view = Find(agent, "AvGadgetOpen"))
        view->Activate(flags);
}

void AvGadgetClose(uint32_t agent, uint32_t flags) {
    if (CGadgetView* view = Find(agent, "AvGadgetClose"))
        view->Deactivate(flags);
}

void AvGadgetSetColor(uint32_t agent, uint32_t colour) {
    if (CGadgetView* view = Find(agent, "AvGadgetSetColor"))
        view->SetTeamColor(colour);
}

void AvGadgetSetMarked(uint32_t agent, uint32_t on) {
    if (CGadgetView* view = Find(agent, "AvGadgetSetMarked"))
        view->SetDisabled(on != 0);
}

void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken) {
    if (CGadgetView* view = Find(agent, "AvGadgetSetTeam"))
        view->SetTeam(teamToken);
}

void AvGadgetQueueProjectile(uint32_t agent, const float target[2], uint32_t plane, float seconds,
                             uint32_t effect, uint32_t key) {
    if (CGadgetView* view = ManagerFindGadget(agent))
        view->QueueProjectile(target, plane, seconds, effect, key);
}

void AvGadgetQueueHit(uint32_t agent, uint32_t key, uint32_t value) {
    if (CGadgetView* view = ManagerFindGadget(agent))
        view->QueueHit(key, value);
}
