// The observer ranking: a spectator watches an agent or a map marker, and the teams of the
// players in the instance are ordered by how close their characters stand to it. Scores are
// kept sorted by team token so that each character finds its team by binary search.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliworld.h"

namespace {

// Setting a watched agent or marker, a direct request and the timer all lead to the same ranking
// pass. It rebuilds the team list from the players, finds the watched point, adds up the
// characters' scores, broadcasts the team tokens best first and arms the timer for the next pass.
// What is watched lives in the context's observer, and each setter clears the other kind. A pass
// that finds no point arms nothing, so the cycle ends until something starts it again.
constexpr uint32_t RANK_INTERVAL_MS = 5000;
// Any other character adds at most 1, so a team needs a hundred near ones to equal a watched one.
constexpr float SCORE_WATCHED = 100.0f;
// Limits are squared so that distances can be compared without a square root.
constexpr float NEAR_SQUARED = 1250.0f * 1250.0f;
constexpr float MIDDLE_SQUARED = 2000.0f * 2000.0f;
constexpr uint32_t RANKED_FLAGS =
    CharCliChar::FLAG_MONSTER_4 | CharCliChar::FLAG_MONSTER_5 | CharCliChar::FLAG_TEAM_MONSTER;

const CharCliWorld& ObserverWorld() {
    return CharCliGetWorld();
}

// Works only while scores are in token order; null for a team that has no player in the list.
CharCliObserver::Score* FindScore(std::vector<CharCliObserver::Score>& scores, uint32_t token) {
    return CharCliFindSorted(scores, &CharCliObserver::Score::token, token);
}

// A pair for the team of every player in the instance.
void CollectTeams(CharCliContext& context) {
    std::vector<CharCliObserver::Score>& scores = context.observer.scores;
    scores.clear();
    for (const CharCliPlayer& player : context.players) {
        if (!player.agent || !ObserverWorld().validate(player.agent))
            continue;
        const uint32_t token = ObserverWorld().getTeamToken(player.agent);
        // One search gives both the duplicate test and the place that keeps the order: a second
        // player of a team finds its token there and adds nothing. Token 0 gets no pair.
        auto at = CharCliLowerBound(scores, &CharCliObserver::Score::token, token);
        if (token && (at == scores.end() || at->token != token))
            scores.insert(at, {0.0f, token});
    }
}

// The point the spectator watches; false when there is none.
bool FocusPoint(const CharCliObserver& observer, AgentPoint* focus) {
    // The agent goes before the marker. Once it has left the world the marker is tried, and with
    // neither there is no point.
    if (observer.observedAgent && ObserverWorld().validate(observer.observedAgent)) {
        ObserverWorld().getPoint(focus, observer.observedAgent);
        return true;
    }
    CharCliMarker marker;
    if (!observer.observedMarker || !CharCliMarkerGet(observer.observedMarker, &marker))
        return false;
    *focus = {marker.x, marker.y, marker.plane, 0};
    return true;
}

// Height and plane do not count. At 1000 units the square is 1,000,000, within 1,562,500, for 1;
// at 1500 it is 2,250,000, within 4,000,000, for 0.5; at 2100 it is 4,410,000, for 0.25.
float ScoreOf(const CharCliObserver& observer, uint32_t agent, const AgentPoint& focus) {
    if (agent == observer.observedAgent || agent == CharCliViewGet().getManualTarget())
        return SCORE_WATCHED;
    AgentPoint point;
    ObserverWorld().getPoint(&point, agent);
    const float dx = point.x - focus.x, dy = point.y - focus.y;
    const float squared = dx * dx + dy * dy;
    if (squared <= NEAR_SQUARED)
        return 1.0f;
    return squared <= MIDDLE_SQUARED ? 0.5f : 0.25f;
}

void ScoreCharacters(CharCliContext& context, const AgentPoint& focus) {
    CharCliObserver& observer = context.observer;
    for (CharCliObserver::Score& score : observer.scores)
        score.score = 0;
    for (CharCliChar* object = context.charList.Head(); object;
         object = context.charList.Next(object)) {
        // Monsters count only with one of the ranked flags.
        if (!object->IsPlayer() && !(object->m_flags & RANKED_FLAGS))
            continue;
        if (!ObserverWorld().validate(object->m_agent))
            continue;
        CharCliObserver::Score* score =
            FindScore(observer.scores, ObserverWorld().getTeamToken(object->m_agent));
        if (score)
            score->score += ScoreOf(observer, object->m_agent, focus);
    }
}

// Teams with equal scores come in no fixed order, since std::sort is not stable.
void Announce(std::vector<CharCliObserver::Score>& scores) {
    std::sort(scores.begin(), scores.end(),
              [](const auto& a, const auto& b) { return a.score > b.score; });
    std::vector<uint32_t> tokens;
    for (const CharCliObserver::Score& score : scores)
        tokens.push_back(score.token);
    // Points into a local vector, so a receiver must copy the tokens during the broadcast.
    const CharCliObserverRankingEvent record = {uint32_t(tokens.size()), tokens.data()};
    CharCliBroadcast(UI_MSG_CHAR_OBSERVER_RANKING, &record);
    // Back to token order, which the binary search relies on.
    std::sort(scores.begin(), scores.end(),
              [](const auto& a, const auto& b) { return a.token < b.token; });
}

void Rank(CharCliContext& context) {
    CharCliObserver& observer = context.observer;
    CollectTeams(context);
    AgentPoint focus;
    if (!FocusPoint(observer, &focus))
        return;
    ScoreCharacters(context, focus);
    Announce(observer.scores);
    observer.timerBits |= CharCliObserver::TIMER_RANK;
    // Counted from now, so a pass started by a setter or a direct request puts the next one a full
    // interval away.
    observer.timerTargets[0] = ObserverWorld().getSyncTime() + RANK_INTERVAL_MS;
    CharTimerScheduleEarliest(&observer, observer.timerBits, CharCliObserver::TIMERS,
                              observer.timerTargets);
}

} // namespace

CharCliObserver::~CharCliObserver() {
    // A queued timer must leave the queue before its memory goes.
    if (IsLinked())
        CharTimerScheduleEarliest(this, 0, TIMERS, timerTargets);
}

// Taken out of its queue before the call, as every agent timer is.
void CharCliObserver::OnTimer() {
    if ((timerBits & TIMER_RANK) && timerTargets[0] == GetTargetMs()) {
        // Cleared before the pass, because the pass sets the bit again when it finds a point.
        // Clearing it afterwards would cancel the new arming.
        timerBits &= ~TIMER_RANK;
        Rank(CharCliCtx());
    }
    CharTimerScheduleEarliest(this, timerBits, TIMERS, timerTargets);
    const uint32_t currTime = ObserverWorld().getSyncTime();
    // The signed difference stays right when the millisecond clock wraps: target 0x10 less time
    // 0xFFFFFFF0 gives 32.
    ASSERT(!IsLinked() || (int32_t(GetTargetMs() - currTime) >= 0));
}

void CharCliObserverReset(CharCliObserver& observer) {
    observer.scores.clear();
    observer.timerBits = 0;
    observer.observedAgent = 0;
    observer.observedMarker = 0;
    // Clearing the bits alone does not unlink the timer; the call with no bits does.
    if (observer.IsLinked())
        CharTimerScheduleEarliest(&observer, 0, CharCliObserver::TIMERS, observer.timerTargets);
}

void CharCliObserverSetAgent(uint32_t agent, uint32_t select) {
    CharCliContext& context = CharCliCtx();
    // Must be set before the pass, which reads it. Agent 0 leaves nothing watched.
    context.observer.observedAgent = agent;
    context.observer.observedMarker = 0;
    CharCliViewGet().setFocusAgent(agent);
    Rank(context);
    if (select)
        CharCliViewGet().setTarget(agent);
}

void CharCliObserverSetMarker(uint32_t marker) {
    // The view asserts that the marker is on the map: the server's id is checked first.
    CharCliMarker found;
    // Returning here leaves the former focus and its timer as they were.
    if (!CharCliMarkerGet(marker, &found)) {
        LogMsgA(2, "ObserverSetMarker (marker %u): Marker not on the map", marker);
        return;
    }
    CharCliContext& context = CharCliCtx();
    context.observer.observedAgent = 0;
    context.observer.observedMarker = marker;
    CharCliViewGet().observeMarker(marker);
    Rank(context);
    CharCliViewGet().setTarget(0);
}

void CharCliObserverRank() {
    Rank(CharCliCtx());
}
