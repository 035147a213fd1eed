/*
 * Keeps the agent view's manual target, automatic target and hovered agent, and makes the rings
 * drawn for selections. SelectUpdate runs each frame and picks the automatic target by score or by
 * distance, while other calls set, refresh or drop targets as views come and go. Target changes go
 * through SelectSetTargets, which moves the marks on the views, tells the server and broadcasts
 * the change. It changes no target while the interface is hidden. SelectInit must run before
 * SelectCreateArt so that the ring textures are loaded, and SelectShutdown closes them.
 */
#include "hv/agentview/avselect.h"

#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"

namespace {

constexpr uint32_t SELECT_TEXTURE_FLAGS = 32;
constexpr float NEAR_SCORE_RANGE = 168.0f;
constexpr float FAR_SCORE_RANGE = 12499.997f;
constexpr float BIAS_GAIN = 0.100000024f;

// The two textures are held from SelectInit to SelectShutdown. The cursor is a bare pointer that
// is only stored and cleared here, not destroyed.
struct Selection {
    SelectState state = {};
    HandleRec* texSelect = nullptr;
    HandleRec* texSelectDashed = nullptr;
    void* targetCursor = nullptr;
};

Selection& TheSelection() {
    static Selection s_selection;
    return s_selection;
}

HandleRec* LoadTexture(uint32_t fileId) {
    // Without a device (a server-less test, a tool) the rings are made without texture.
    if (!GrDeviceExists())
        return nullptr;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, SELECT_TEXTURE_FLAGS);
}

// An id whose view has gone counts as none: windows and the server still name such agents.
uint32_t Checked(uint32_t agent, const char* operation) {
    if (agent && !ManagerFindAgent(agent)) {
        AvLogOnce(operation, "names an agent without a view", agent);
        return 0;
    }
    return agent;
}

// An agent without a view, of another kind or without appearance data gives false, so Reselectable
// has to check for the view itself.
bool Unselectable(uint32_t agent) {
    CAgentView* view = ManagerFindAgent(agent);
    if (!view || view->m_kind != AV_KIND_CHAR)
        return false;
    const CharCliAppearance* def = CharCliAgentGetAppearance(agent);
    return def && (def->words[4] & CHAR_DEF_FLAG_UNSELECTABLE);
}

bool Reselectable(uint32_t agent) {
    return agent && ManagerFindAgent(agent) && !Unselectable(agent);
}

// The automatic target is secondary only beside a different manual target that is not on the other
// team. With no manual target it is the shown target itself, so there is no secondary.
uint32_t Secondary(uint32_t manual, uint32_t autoTarget) {
    if (!manual || manual == autoTarget)
        return 0;
    const IAgentView::CCharView* view = ManagerFindChar(manual);
    if (view && view->m_allegiance == CHAR_ALLEGIANCE_OTHER_TEAM)
        return 0;
    return autoTarget;
}

// An agent whose view cannot be found is skipped, so callers may pass an old target without
// checking it first.
void Mark(uint32_t agent, void (CAgentView::*mark)(bool), bool on) {
    if (CAgentView* view = ManagerFindAgent(agent))
        (view->*mark)(on);
}

// Rates an agent by closeness and by how far ahead it lies; v is the offset, h its length, which
// must not be zero. With a unit forward, facing is 0 from 60 degrees off and rises to 1 straight
// ahead. At h 84 near is 0.5 and far about 0.993, so the score is (0.15 + 0.5 + 0.493) / 1.2 =
// 0.95 straight ahead and 0.65 / 1.2 = 0.54 behind. Beyond 168 near is 0, so an agent off to the
// side scores 0 and cannot be picked.
float Score(const float v[2], float h, const float forward[2]) {
    const float near = std::fmax(0.0f, (NEAR_SCORE_RANGE - h) / NEAR_SCORE_RANGE);
    const float far = std::fmax(0.0f, (FAR_SCORE_RANGE - h) / FAR_SCORE_RANGE);
    const float a = (v[0] / h) * forward[0] + (v[1] / h) * forward[1];
    const float facing = a <= 0.5f ? 0.0f : std::pow((a - 0.5f) * 2, 3.0f);
    const float rest = 1 - near;
    return ((1 - rest * rest) * 0.2f + near + (far - near) * facing) / 1.2f;
}

uint32_t BestScored() {
    const SelectState& s = TheSelection().state;
    const float* forward = AvCameraGetForward2d();
    const float* focus = ManagerGetFocusPoint();
    // Favours the current automatic target so the choice does not flicker: 1.1 right after a
    // change, 1.05 at half the time, 1 once it has run out.
    const float bias =
        s.autoBiasTime <= 0 ? 1.0f : (s.autoBiasTime / SELECT_BIAS_SECONDS) * BIAS_GAIN + 1;
    TArray<uint32_t> ids;
    ManagerFindAgents(SELECT_FILTER_SCORED, &ids);
    uint32_t best = 0;
    float bestScore = 0;
    for (uint32_t id : ids) {
        const CAgentView* view = ManagerFindAgent(id);
        const float v[2] = {view->m_position[0] - focus[0], view->m_position[1] - focus[1]};
        const float hSq = v[0] * v[0] + v[1] * v[1];
        // At the focus position itself the direction has no meaning (the player's own agent).
        if (hSq > SELECT_RANGE_SQ || hSq == 0)
            continue;
        const float score = Score(v, std::sqrt(hSq), forward);
        float bar = bestScore;
        // The bias works the same in either list order. At 1.1, a current target scoring 0.50 is
        // replaced only by a score above 0.55, and if a rival at 0.54 came first, the bar for the
        // current target drops to 0.49 and it still wins.
        if (id == s.autoTarget)
            bar = bestScore / bias;
        else if (best && best == s.autoTarget)
            bar = bestScore * bias;
        if (score > bar) {
            best = id;
            bestScore = score;
        }
    }
    // Holds because the bar starts at 0 and a score must exceed it, so a chosen agent has a
    // positive score.
    ASSERT((best != 0) == (bestScore != 0));
    return best;
}

// Measures in three dimensions, unlike BestScored, which ignores height. An agent exactly at the
// range limit counts only while none is chosen, and of equally near agents the first found wins.
uint32_t Nearest() {
    const float* focus = ManagerGetFocusPoint();
    TArray<uint32_t> ids;
    ManagerFindAgents(SELECT_FILTER_NEAR, &ids);
    uint32_t best = 0;
    float bestSq = SELECT_NEAR_RANGE_SQ;
    for (uint32_t id : ids) {
        const float* p = ManagerFindAgent(id)->m_position;
        const float dx = p[0] - focus[0], dy = p[1] - focus[1], dz = p[2] - focus[2];
        const float sq = dx * dx + dy * dy + dz * dz;
        if (sq < bestSq || (!best && sq == bestSq)) {
            best = id;
            bestSq = sq;
        }
    }
    return best;
}

// Works while the interface is hidden too, which SelectSetHover(0) would not.
void ClearHover() {
    Mark(TheSelection().state.hoverAgent, &CAgentView::SetHighlight, false);
    TheSelection().state.hoverAgent = 0;
}

} // namespace

void SelectInit() {
    Selection& s = TheSelection();
    s.state = {};
    s.texSelect = LoadTexture(SELECT_TEXTURE_FILE);
    s.texSelectDashed = LoadTexture(SELECT_TEXTURE_DASHED_FILE);
}

void SelectShutdown() {
    Selection& s = TheSelection();
    HandleCloseIfOpen(s.texSelect);
    HandleCloseIfOpen(s.texSelectDashed);
    s.texSelect = s.texSelectDashed = nullptr;
    s.targetCursor = nullptr;
}

void SelectUpdate(float dt) {
    SelectState& s = TheSelection().state;
    // Runs down every frame, even on those that skip the search below.
    s.autoBiasTime = dt >= s.autoBiasTime ? 0.0f : s.autoBiasTime - dt;
    // Searches on every second call: a count of 2 drops to 1 and returns, 1 drops to 0 and goes
    // on, and then it is set to 2 again.
    if (s.autoCountdown != 0 && s.autoCountdown-- != 1)
        return;
    SelectUpdateAuto();
    TheSelection().state.autoCountdown = 2;
}

// Distance is the fallback, tried only when scoring is off or finds nobody. The manual target is
// passed on unchanged.
void SelectUpdateAuto() {
    const SelectState& s = TheSelection().state;
    uint32_t candidate = 0;
    if (ManagerIsInterfaceShown()) {
        if (s.autoModeOn)
            candidate = BestScored();
        if (!candidate && s.nearModeOn)
            candidate = Nearest();
    }
    if (candidate == s.autoTarget)
        return;
    // A change, even to no target, starts the bias time again.
    TheSelection().state.autoBiasTime = SELECT_BIAS_SECONDS;
    SelectSetTargets(s.manualTarget, candidate);
}

void SelectSetTargets(uint32_t manualAgent, uint32_t autoAgent) {
    SelectState& s = TheSelection().state;
    manualAgent = Checked(manualAgent, "SelectSetTargets");
    autoAgent = Checked(autoAgent, "SelectSetTargets");
    // Done before the early return, so choosing any valid manual target cancels the pending
    // reselection even if nothing else changes.
    if (manualAgent)
        s.rememberedTarget = 0;
    if (!ManagerIsInterfaceShown() || (manualAgent == s.manualTarget && autoAgent == s.autoTarget))
        return;
    // The manual target hides the automatic one; the agent shown is the one that carries the
    // selected mark.
    const uint32_t oldShown = s.manualTarget ? s.manualTarget : s.autoTarget;
    const uint32_t newShown = manualAgent ? manualAgent : autoAgent;
    const bool shownChanged = oldShown != newShown;
    if (shownChanged) {
        Mark(oldShown, &CAgentView::SetSelected, false);
        Mark(newShown, &CAgentView::SetSelected, true);
    }
    // Both old values come from the stored targets, so they must be worked out before those are
    // overwritten below.
    const uint32_t oldSecondary = Secondary(s.manualTarget, s.autoTarget);
    const uint32_t newSecondary = Secondary(manualAgent, autoAgent);
    if (oldSecondary != newSecondary) {
        Mark(oldSecondary, &CAgentView::SetSecondary, false);
        Mark(newSecondary, &CAgentView::SetSecondary, true);
    }
    // The server hears only of changes to the shown or secondary agent. If automatic target 8 is
    // made manual as well, the shown agent stays 8 and the secondary stays 0, so nothing is sent,
    // but the broadcast still goes out.
    if (oldSecondary != newSecondary || shownChanged)
        CharCliSendTarget(newShown, newSecondary);
    // Three pairs of agent and changed flag, for the shown, automatic and manual targets. The
    // flags compare with the stored targets, so they are filled in before the store.
    const uint32_t words[6] = {newShown,    shownChanged,
                               autoAgent,   autoAgent != s.autoTarget,
                               manualAgent, manualAgent != s.manualTarget};
    s.manualTarget = manualAgent;
    s.autoTarget = autoAgent;
    // Sent last, so a receiver that reads SelectGetState or sets targets again already works from
    // the new ones.
    AvBroadcast(AV_MSG_SELECTION_CHANGED, words);
}

void SelectSetManual(uint32_t agent) {
    SelectSetTargets(agent, TheSelection().state.autoTarget);
}

// Returns 1 only when the hovered agent changed. Agent 0, or one without a view, clears the
// highlight.
uint32_t SelectSetHover(uint32_t agent) {
    SelectState& s = TheSelection().state;
    agent = Checked(agent, "SelectSetHover");
    if (!ManagerIsInterfaceShown())
        return 0;
    if (agent == s.hoverAgent)
        return 0;
    Mark(s.hoverAgent, &CAgentView::SetHighlight, false);
    Mark(agent, &CAgentView::SetHighlight, true);
    s.hoverAgent = agent;
    return 1;
}

// Clears and sets each role the agent holds, because setting an unchanged target returns early and
// would not put the marks on its view again.
void SelectRefresh(uint32_t agent) {
    const SelectState& s = TheSelection().state;
    if (!agent)
        return;
    if (agent == s.autoTarget) {
        SelectSetTargets(s.manualTarget, 0);
        SelectSetTargets(s.manualTarget, agent);
    }
    if (agent == s.manualTarget) {
        SelectSetTargets(0, s.autoTarget);
        SelectSetTargets(agent, s.autoTarget);
    }
    if (agent == s.hoverAgent) {
        ClearHover();
        SelectSetHover(agent);
    }
}

// Takes the agent out of both target roles in one call, so there is one broadcast. Unlike
// SelectOnViewRemoved it also forgets a remembered target, so the agent is not selected again when
// its view returns.
void SelectDrop(uint32_t agent) {
    SelectState& s = TheSelection().state;
    if (!agent)
        return;
    if (agent == s.rememberedTarget)
        s.rememberedTarget = 0;
    if (agent == s.manualTarget || agent == s.autoTarget)
        SelectSetTargets(agent == s.manualTarget ? 0 : s.manualTarget,
                         agent == s.autoTarget ? 0 : s.autoTarget);
}

// Selects a manual target again when its view comes back. SelectSetTargets then clears
// rememberedTarget, so this happens once per removal.
void SelectOnViewCreated(uint32_t agent) {
    SelectState& s = TheSelection().state;
    if (!agent || agent != s.rememberedTarget || AvGetMapKind() == 0 || !Reselectable(agent))
        return;
    SelectSetTargets(agent, s.autoTarget);
}

void SelectOnViewRemoved(uint32_t agent, bool isCharacter) {
    SelectState& s = TheSelection().state;
    if (!agent)
        return;
    // Read first, because SelectSetTargets below clears manualTarget.
    const bool wasManual = agent == s.manualTarget;
    if (agent == s.autoTarget)
        SelectSetTargets(wasManual ? 0 : s.manualTarget, 0);
    else if (wasManual)
        SelectSetTargets(0, s.autoTarget);
    if (wasManual && isCharacter)
        s.rememberedTarget = agent;
    if (agent == s.hoverAgent && ManagerIsInterfaceShown())
        ClearHover();
}

// Hiding saves the manual target and the hovered agent, and showing restores them. Since
// SelectSetTargets ignores calls while the interface is hidden, call this with true before it is
// hidden and with false once it is shown. The automatic target is not saved; SelectUpdate finds a
// new one.
void SelectHide(bool hide) {
    SelectState& s = TheSelection().state;
    if (hide) {
        s.savedManual = s.manualTarget;
        s.savedHover = s.hoverAgent;
        SelectSetTargets(0, 0);
        ClearHover();
        return;
    }
    const uint32_t manual = s.savedManual, hover = s.savedHover;
    // Cleared before the map check, so ids saved on one map are not restored on a later one.
    s.savedManual = s.savedHover = 0;
    if (AvGetMapKind() == 0)
        return;
    if (Reselectable(manual))
        SelectSetTargets(manual, 0);
    if (Reselectable(hover))
        SelectSetHover(hover);
}

// Returns a new overlay that is not kept here, so the caller has to look after it. Any art other
// than dashed or double gives the plain single ring.
HMapOverlay SelectCreateArt(float radius, uint32_t art) {
    ASSERT(art < SELECT_ART);
    const Selection& s = TheSelection();
    switch (art) {
    case SELECT_ART_DASHED: {
        const HandleRec* textures[1] = {s.texSelectDashed};
        const uint32_t flags[1] = {0x12};
        const MapOverlayParam params[1] = {{0, 6, 0.7853982f}};
        HMapOverlay ring = MapOverlayCreateRadius(radius, 1, textures, flags);
        MapOverlaySetParams(ring, 1, params);
        return ring;
    }
    case SELECT_ART_DOUBLE: {
        const HandleRec* textures[2] = {s.texSelect, s.texSelect};
        const uint32_t flags[2] = {6, 6};
        const MapOverlayParam params[5] = {
            {0, 3, 0.25f}, {0, 5, 0.3333333f}, {1, 3, 0.25f}, {1, 5, 0.3333333f}, {1, 4, 1.5f}};
        HMapOverlay ring = MapOverlayCreateRadius(radius, 2, textures, flags);
        MapOverlaySetParams(ring, 5, params);
        return ring;
    }
    default: {
        const HandleRec* textures[1] = {s.texSelect};
        const uint32_t flags[1] = {2};
        return MapOverlayCreateRadius(radius, 1, textures, flags);
    }
    }
}

// Must come before SelectShutdown or a new SelectSetCursor, which change the stored pointer and
// would make the check fail.
void SelectOnCursorDestroyed(void* ghost) {
    ASSERT(ghost == TheSelection().targetCursor);
    TheSelection().targetCursor = nullptr;
}

void* SelectGetCursor() {
    return TheSelection().targetCursor;
}

void SelectSetCursor(void* ghost) {
    TheSelection().targetCursor = ghost;
}

// A live reference, so its values change with later calls; copy what must outlast them.
const SelectState& SelectGetState() {
    return TheSelection().state;
}

// Takes effect at the next search. With both modes off that search finds nobody, and the automatic
// target is dropped.
void SelectSetModes(uint32_t autoModeOn, uint32_t nearModeOn) {
    TheSelection().state.autoModeOn = autoModeOn;
    TheSelection().state.nearModeOn = nearModeOn;
}

uint32_t SelectGetSecondary() {
    return Secondary(TheSelection().state.manualTarget, TheSelection().state.autoTarget);
}
