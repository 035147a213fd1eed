// Character objects: what the engine tells a character agent's object, and how the
// controlled one walks, turns and reports its turns.
#include "hv/char/cli/charclichar.h"

#include <cmath>
#include <numbers>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/char/chardata.h"
#include "hv/char/charpool.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/char/cli/charcliworld.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

// Carries character objects through their life and motion. Engine notifications enter at
// CharCliCharOnNotify and go on to OnNotify, where creation builds the view, control flags pick
// the controlled character and removal deletes the object. A walk asks the map for points, orders
// the first through OrderMove and stores the rest in m_path; a matching arrival orders the next
// one. Turning is either direct, through Rotate, or delayed: m_facing holds the wanted direction
// and a timer check turns the standing character towards it. The two timers share one queue entry,
// and m_timerBits says which are armed.
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
constexpr float PI = std::numbers::pi_v<float>;
// A full input turns 120 degrees a second, a whole circle in three.
constexpr float TURN_RATE = TWO_PI / 3.0f; // radians per second of a full input
// One point more than m_path holds: the first is ordered at once and only the rest is stored.
constexpr uint32_t PATH_QUERY_POINTS = CHAR_PATH_POINTS + 1;
constexpr float PATH_LIMIT = 10000.0f;
constexpr uint32_t TURN_CHECK_MS = 250;
constexpr uint32_t VELOCITY_POLL_MS = 100;
// Polling goes on until this long after the last movement seen or ordered.
constexpr uint32_t VELOCITY_POLL_FOR_MS = 2000;
constexpr uint32_t SKILL_SEX_SLOT = 6; // appearance slot of the character's sex

const CharCliWorld& World() {
    return CharCliGetWorld();
}

// Tells a used path slot from an empty one; one infinite coordinate is enough to make a point
// invalid.
bool IsValid(const AgentPoint& point) {
    return !std::isinf(point.x) && !std::isinf(point.y);
}

MapPos ToMap(const AgentPoint& point) {
    return {point.x, point.y, point.plane, 0};
}

AgentPoint ToAgent(const MapPos& pos) {
    return {pos.x, pos.y, pos.plane, 0};
}

// The unit vector from one point to another; (0, 0) when they coincide.
void UnitTowards(const AgentPoint& from, const AgentPoint& to, float out[2]) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The length test avoids dividing zero by zero, which would put NaN into facings and speeds.
    out[0] = length > 0 ? dx / length : 0;
    out[1] = length > 0 ? dy / length : 0;
}

float Clamp(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

bool IsZero(const float vector[2]) {
    return vector[0] == 0 && vector[1] == 0;
}

float SpeedFactorForCode(uint32_t code) {
    if (code >= 4 && code <= 6)
        return 0.66f;
    if (code == 7 || code == 8)
        return 0.75f;
    return 1.0f;
}

// The type byte of the item's data; ITEM_TYPES for none or an item not described.
uint32_t WeaponType(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    return data ? data->type : ITEM_TYPES;
}

} // namespace

// The path is cleared first so that its slots start out invalid. Joining the context's list is
// what lets CharCliCharFind see the object.
CharCliChar::CharCliChar(uint32_t agent, uint32_t classId) : m_agent(agent), m_classId(classId) {
    ClearPath();
    m_status = CharCliAgentGetStatus(agent);
    CharCliCtx().charList.LinkTail(this);
}

CharCliChar::~CharCliChar() {
    CharCliContext& context = CharCliCtx();
    if (context.playerControlledChar == this)
        context.playerControlledChar = nullptr;
    m_link.Unlink();
    // Scheduling with no timer bits takes the object out of the timer queue, which would otherwise
    // keep a pointer to a deleted object.
    if (IsLinked())
        CharTimerScheduleEarliest(this, 0, TIMERS, m_timerTargets);
}

bool CharCliChar::IsPlayer() const {
    return (m_classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// An override of 0 means there is none.
uint32_t CharCliChar::EffectiveClass() const {
    return m_overrideClass ? m_overrideClass : m_classId;
}

// After the removal case the object no longer exists, so code added behind the switch must not
// touch members.
void CharCliChar::OnNotify(const AgentNotifyRecord& record) {
    switch (record.kind) {
    case AGENT_NOTIFY_CREATED:
        OnCreated();
        break;
    case AGENT_NOTIFY_REMOVED:
        OnDestroyed(); // deletes this
        break;
    case AGENT_NOTIFY_SERVER: // the server's value carries the control flags
        OnControl(record.value);
        break;
    case AGENT_NOTIFY_TEAM: // a new team token changes the allegiance
        CharCliViewGet().setAllegiance(m_agent, CharCliAgentGetAllegiance(m_agent));
        break;
    case AGENT_NOTIFY_MOVE_STOPPED:
        OnMoveEnded();
        break;
    case AGENT_NOTIFY_MOVE_COMPLETE:
        OnMoveReached(record.value);
        break;
    default:
        break;
    }
}

// The server's team token and class id reach this step: a mismatch is logged, not fatal.
void CharCliChar::OnCreated() {
    CharCliContext& context = CharCliCtx();
    // Starts the wanted direction at the current one, so a turn check has nothing to do until
    // another direction is set.
    World().getFacing(m_facing, m_agent);
    // The class id is two values in one: the base bits tell monster from player, and the rest is
    // the monster class index or the player id.
    const uint32_t baseClass = m_classId & CHAR_CLASS_BASE_MASK;
    const uint32_t index = m_classId & ~CHAR_CLASS_BASE_MASK;
    if (baseClass == CHAR_CLASS_MONSTER_BASE) {
        // Checked before monsterClasses is indexed below; an unknown class gets no view.
        if (index >= context.monsterClasses.size()) {
            LogMsgA(2, "CharCliChar (agent %u): monster class %u is unknown.", m_agent, index);
            return;
        }
        CharCliViewGet().createMonsterView(m_agent, m_classId);
        const uint32_t classFlags = context.monsterClasses[index].appearance.words[4];
        // Moves bits 4 and 5 of the class flags to bits 3 and 4 of m_flags: 0x10 becomes 0x08 and
        // 0x20 becomes 0x10.
        m_flags |= (classFlags & 0x30) >> 1;
        if ((classFlags >> 12) & 1)
            m_flags |= FLAG_NO_TURN;
        if (World().getMapKind() == MISSION_MAP_GAME && CharCliDisplayExists(m_agent))
            m_flags |= FLAG_TEAM_MONSTER;
        return;
    }
    if (baseClass != CHAR_CLASS_PLAYER_BASE) {
        LogMsgA(2, "CharCliChar (agent %u): class %08x is neither monster nor player.", m_agent,
                m_classId);
        return;
    }
    // Player id 0 is not matched, so an unset controlledPlayerId selects nobody. Control is taken
    // before the view is created.
    if (index && index == context.controlledPlayerId)
        TakeControl(index);
    CharCliViewGet().createPlayerView(m_agent, m_classId, index);
}

// Keeps one controlled character at a time: the previous one loses its flag before this one gets
// it. A differing team token is only logged, and control is taken all the same.
void CharCliChar::TakeControl(uint32_t player) {
    CharCliContext& context = CharCliCtx();
    CharCliChar* previous = context.playerControlledChar;
    if (previous && previous != this)
        previous->m_flags &= ~FLAG_CONTROLLED;
    m_flags |= FLAG_CONTROLLED;
    context.playerControlledChar = this;
    context.controlledPlayerId = player;
    const uint32_t token = World().getTeamToken(m_agent);
    if (token != context.playerTeamToken)
        LogMsgA(2, "CharCliChar (agent %u): team token %08x, the player's is %08x.", m_agent, token,
                context.playerTeamToken);
}

// Cleans up what the context and the view hold for the agent, then deletes the object. A
// non-player's agent record is reset unless the agent still has a display, or the monster carries
// FLAG_MONSTER_4 on an outpost map. A player's character data is reset only when its team token
// differs from the player's own.
void CharCliChar::OnDestroyed() {
    CharCliContext& context = CharCliCtx();
    if (context.playerControlledChar == this) {
        context.lastReportedPos = AgentInvalidPoint();
        context.playerControlledChar = nullptr;
    }
    if (!IsPlayer()) {
        const bool keepOnOutpost =
            (m_flags & FLAG_MONSTER_4) && World().getMapKind() == MISSION_MAP_OUTPOST;
        // The bounds test must stay in front, since the agent id indexes agentRecords.
        if (m_agent < context.agentRecords.size() && !CharCliDisplayExists(m_agent) &&
            !keepOnOutpost)
            context.agentRecords[m_agent] = CharCliAgentRecord();
    } else if (World().getTeamToken(m_agent) != context.playerTeamToken) {
        CharCliViewGet().resetCharData(m_agent);
    }
    CharCliViewGet().destroyView(m_agent);
    // Has to be the last statement; the steps above still read m_agent and m_classId.
    delete this;
}

// Bit 1 (value 2) resets the map-related state and bit 0 hands over control. With flags of 3 both
// happen, and the reset is broadcast before the control message.
void CharCliChar::OnControl(uint32_t flags) {
    CharCliContext& context = CharCliCtx();
    const uint32_t player = m_classId & ~CHAR_CLASS_BASE_MASK;
    if (flags & 2) {
        context.lastReportedPos = AgentInvalidPoint();
        if (IsPlayer() && player < context.players.size()) {
            const uint32_t packed = context.players[player].appearance.words[3];
            TextSetPlayerSex(CharDataAppearanceUnpack(SKILL_SEX_SLOT, packed));
        }
    }
    // Remembered rather than broadcast at once, so that the message follows the map reset and goes
    // out only if control was really taken.
    bool controlled = false;
    if (flags & 1) {
        if (IsPlayer()) {
            TakeControl(player);
            controlled = true;
        } else {
            LogMsgA(2, "CharCliChar (agent %u): control of a class %08x refused.", m_agent,
                    m_classId);
        }
    }
    if (flags & 2)
        CharCliBroadcast(UI_MSG_CHAR_MAP_RESET, nullptr);
    if (controlled)
        CharCliBroadcast(UI_MSG_CHAR_CONTROLLED, reinterpret_cast<const void*>(uintptr_t(player)));
    CharCliViewGet().setFocusAgent(m_agent);
}

void CharCliChar::OnMoveEnded() {
    ClearPath();
    ScheduleTurnCheck();
}

// Orders the next stored point when the arrival belongs to the latest order. Another sequence
// number, or an empty first slot, ends the walk instead.
void CharCliChar::OnMoveReached(uint32_t sequence) {
    if (sequence != m_moveSequence || !IsValid(m_path[0])) {
        OnMoveEnded();
        return;
    }
    float speed = m_speedFactor;
    // A zero walk direction means the path came from WalkToPoint, which keeps its speed. Otherwise
    // the speed falls with the angle between the wanted direction and the next point: 60 degrees
    // off gives a factor of 0.5, and 90 degrees or more gives the floor of 0.33.
    if (!IsZero(m_walkDirection)) {
        AgentPoint point;
        World().getPoint(&point, m_agent);
        float towards[2];
        UnitTowards(point, m_path[0], towards);
        const float dot = m_walkDirection[0] * towards[0] + m_walkDirection[1] * towards[1];
        speed *= Clamp(dot, 0.33f, 1.0f);
    }
    // Copied before the shift overwrites the first slot. The freed last slot becomes invalid, so
    // the path runs out after its final point.
    const AgentPoint next = m_path[0];
    for (unsigned i = 0; i + 1 < CHAR_PATH_POINTS; ++i)
        m_path[i] = m_path[i + 1];
    m_path[CHAR_PATH_POINTS - 1] = AgentInvalidPoint();
    OrderMove(next, speed, m_moveFacingMode);
}

// Besides emptying the slots this restarts the numbering; OrderMove counts up first, so the next
// order carries 1.
void CharCliChar::ClearPath() {
    for (AgentPoint& point : m_path)
        point = AgentInvalidPoint();
    m_moveSequence = 0;
}

// Skips leading points on the same plane that are at most 1 away by travel distance and closes the
// gap in place. Points at 0.4, 0.9 and 6.0 leave one, now at points[0]; the search stops at the
// first that is farther, so later near ones stay.
uint32_t CharCliChar::DropReached(const AgentPoint& from, AgentPoint* points, uint32_t count) {
    uint32_t first = 0;
    while (first < count && points[first].plane == from.plane &&
           World().travelDistance(ToMap(from), ToMap(points[first]), PATH_LIMIT, false) <= 1.0f)
        ++first;
    for (uint32_t i = first; i < count; ++i)
        points[i - first] = points[i];
    return count - first;
}

// Fills the slots past count with invalid points, so nothing of an older path survives. Callers
// pass one less than the query's limit at most, which just fits.
void CharCliChar::StorePath(const AgentPoint* points, uint32_t count) {
    for (uint32_t index = 0; index < CHAR_PATH_POINTS; ++index)
        m_path[index] = index < count ? points[index] : AgentInvalidPoint();
    ASSERTMSG(count <= CHAR_PATH_POINTS, "index < arrsize(m_path)");
}

// The number is raised before the order goes out, because OnMoveReached compares the arrival's
// number with m_moveSequence.
void CharCliChar::OrderMove(const AgentPoint& point, float speed, uint32_t facingMode) {
    ++m_moveSequence;
    World().moveTo(m_agent, point, speed, facingMode, m_moveSequence);
}

namespace {

// The map's answer as agent points, at most PATH_QUERY_POINTS.
uint32_t TakePoints(const MapPos* found, uint32_t count, AgentPoint* out) {
    // Holds the count to the size of both arrays, whatever the map reports.
    if (count > PATH_QUERY_POINTS)
        count = PATH_QUERY_POINTS;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = ToAgent(found[i]);
    return count;
}

} // namespace

// Returns 0 when no point is left to walk to, and then the old path, facing and speed stay as they
// were. A character that is stopped, dead or immobile has its track cleared and still gets 1. Only
// the controlled character may come here.
int CharCliChar::WalkDirection(const AgentPoint& current, const float direction[2],
                               const float scaled[2], uint32_t code) {
    if ((m_status & (STATUS_STOPPED | CHAR_STATUS_DEAD)) || (m_flags & FLAG_IMMOBILE)) {
        World().trackClear(m_agent);
    } else {
        MapPos found[PATH_QUERY_POINTS];
        uint32_t count = 0;
        World().walkDirect(ToMap(current), scaled, 0, PATH_QUERY_POINTS, &count, found);
        AgentPoint points[PATH_QUERY_POINTS];
        count = DropReached(current, points, TakePoints(found, count, points));
        if (!count)
            return 0;
        const float dx = direction[0] - m_walkDirection[0];
        const float dy = direction[1] - m_walkDirection[1];
        // A new facing is sent only for a real change: a squared difference of 0.0003 between unit
        // vectors is about one degree. The stored direction stays put below that, so small changes
        // add up against the last one sent.
        if (dx * dx + dy * dy >= 0.0003f || code != m_walkMode) {
            m_walkDirection[0] = direction[0];
            m_walkDirection[1] = direction[1];
            m_walkMode = code;
            World().setFacing(m_agent, direction, code);
        }
        m_speedFactor = SpeedFactorForCode(code);
        float towards[2];
        UnitTowards(current, points[0], towards);
        const float dot = m_walkDirection[0] * towards[0] + m_walkDirection[1] * towards[1];
        m_moveFacingMode = 0;
        // The extra 0.01 lets a point almost straight ahead be walked to at full speed: a dot of
        // 0.99 already reaches 1.0.
        OrderMove(points[0], m_speedFactor * Clamp(dot + 0.01f, 0.33f, 1.0f), 0);
        StorePath(points + 1, count - 1);
    }
    CharCliContext& context = CharCliCtx();
    ASSERTMSG(this == context.playerControlledChar, "this == context->playerControlledChar");
    context.lastReportedPos = AgentInvalidPoint();
    return 1;
}

// Walks along a found path and turns the wanted facing to the target. Returns 0 only when a path
// was asked for and no point of it remained; a target within 1 needs no order and still gives 1.
int CharCliChar::WalkToPoint(const AgentPoint& target) {
    AgentPoint point;
    World().getPoint(&point, m_agent);
    // At equal coordinates the unit vector would be (0, 0) and wipe out the wanted facing.
    if (target.x != point.x || target.y != point.y) {
        UnitTowards(point, target, m_facing);
        ScheduleTurnCheck();
    }
    TouchVelocityPoll();
    if ((m_status & STATUS_STOPPED) || (m_flags & FLAG_IMMOBILE)) {
        World().trackClear(m_agent);
    } else if (World().travelDistance(ToMap(point), ToMap(target), PATH_LIMIT, false) > 1.0f) {
        MapPos found[PATH_QUERY_POINTS];
        uint32_t count = 0;
        World().findPath(ToMap(point), ToMap(target), PATH_LIMIT, PATH_QUERY_POINTS, &count, found);
        AgentPoint points[PATH_QUERY_POINTS];
        count = DropReached(point, points, TakePoints(found, count, points));
        if (!count)
            return 0;
        // The zero direction tells OnMoveReached not to slow down for corners. It also makes the
        // next WalkDirection with a unit vector count as a change and send its facing.
        m_walkDirection[0] = m_walkDirection[1] = 0;
        m_speedFactor = 1.0f;
        m_walkMode = 1;
        // Mode 1 lets PollVelocity keep m_facing in line with the movement; mode 0, set by
        // WalkDirection, does not.
        m_moveFacingMode = 1;
        OrderMove(points[0], 1.0f, 1);
        StorePath(points + 1, count - 1);
    }
    CharCliContext& context = CharCliCtx();
    ASSERTMSG(this == context.playerControlledChar, "this == context->playerControlledChar");
    context.lastReportedPos = AgentInvalidPoint();
    return 1;
}

void CharCliChar::Stop() {
    World().trackClear(m_agent);
    ClearPath();
    TouchVelocityPoll();
    if (this == CharCliCtx().playerControlledChar)
        CharCliBroadcast(UI_MSG_CHAR_STOPPED, nullptr);
}

void CharCliChar::StopMove() {
    World().stopMove(m_agent, 0);
}

// Only stores the wish. The turn itself comes from the timer check and needs FLAG_AUTO_TURN, and a
// vector of (0, 0) asks for none.
void CharCliChar::SetFacingDirection(float x, float y) {
    m_facing[0] = x;
    m_facing[1] = y;
    ScheduleTurnCheck();
}

// Switching off leaves an armed timer alone, since TurnTowardsDirection tests the flag when it
// fires. In test mode the flag is not set.
void CharCliChar::SetAutoTurn(bool on) {
    if (!on) {
        m_flags &= ~FLAG_AUTO_TURN;
        return;
    }
    if (CharCliViewGet().testModeFlag())
        return;
    m_flags |= FLAG_AUTO_TURN;
    ScheduleTurnCheck();
}

// Positive and negative inputs turn in opposite directions at a share of TURN_RATE, and 0 stops
// the turn. The local rotation follows each accepted call, while the report to the server goes out
// only when standing still and when angle or rate differs from the last one sent.
void CharCliChar::Rotate(float input) {
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_IMMOBILE) ||
        !(m_flags & FLAG_CONTROLLED)) {
        m_rotationInput = 0;
        return;
    }
    if (m_flags & FLAG_NO_TURN)
        return;
    m_rotationInput = input;
    float angle = 0;
    float rate = 0;
    if (input == 0) {
        World().stopRotate(m_agent, 0);
        float facing[2];
        // The stop reports the angle the character really faces, with a rate of 1.
        World().getFacing(facing, m_agent);
        angle = std::atan2(facing[1], facing[0]);
        rate = 1.0f;
    } else {
        // An infinite angle has no end to reach, so its sign alone gives the direction. It also
        // compares equal to itself: holding an input of 0.5 is reported once.
        angle = input > 0 ? INFINITY : -INFINITY;
        rate = std::fabs(input);
        World().rotate(m_agent, angle, rate * TURN_RATE, 0);
    }
    float velocity[2];
    World().getVelocity(velocity, m_agent);
    if (IsZero(velocity) && (angle != m_lastSentAngle || rate != m_lastSentRate))
        SendRotation(angle, rate);
}

// Keeps what was sent, for the comparison in Rotate; turns by the timer check are remembered here
// too.
void CharCliChar::SendRotation(float angle, float rate) {
    CharCliSendRotate(angle, rate);
    m_lastSentAngle = angle;
    m_lastSentRate = rate;
}

void CharCliChar::SetEquipment(unsigned slot, uint32_t item) {
    if (slot >= sizeof(m_equipment) / sizeof(m_equipment[0])) {
        LogMsgA(2, "CharCliChar (agent %u): equipment slot %u ignored.", m_agent, slot);
        return;
    }
    m_equipment[slot] = item;
    // Slot 0 alone decides the weapon type; an empty slot gives ITEM_TYPES.
    if (slot == 0)
        m_weaponType = WeaponType(item);
}

void CharCliChar::OnProperty(uint32_t kind, uint32_t sourceAgent, uint32_t value) {
    switch (kind) {
    case CHAR_PROP_TURN_4:
    case CHAR_PROP_TURN_50:
        if (sourceAgent && World().validate(sourceAgent)) {
            World().getPoint(&m_targetPoint, sourceAgent);
            const uint32_t now = World().getSyncTime();
            // A sync time of 0 is stored as 1, so a target point taken here does not carry time 0.
            m_targetTime = now ? now : 1;
        }
        m_propertyFloat = 0;
        break;
    case CHAR_PROP_TURN_60:
        m_propertyFloat = 0;
        break;
    case CHAR_PROP_IMMOBILE:
        if (value) {
            m_flags |= FLAG_IMMOBILE;
            Rotate(0);
        } else {
            // The flag has to go first, because ScheduleTurnCheck refuses while it is set.
            m_flags &= ~FLAG_IMMOBILE;
            ScheduleTurnCheck();
        }
        break;
    case CHAR_PROP_COMPOSITE_SKIP:
        m_compositeSkipMask = value;
        break;
    default:
        break;
    }
}

void CharCliChar::OnPropertyFloat(uint32_t kind, float value) {
    if (kind == CHAR_PROP_F5 || kind == CHAR_PROP_F51 || kind == CHAR_PROP_F61)
        m_propertyFloat = value;
}

// Acts on changes between the old and new flags, so repeating the same flags does nothing more.
// Death and stopping are handled before m_status is replaced; the turn check after a revival comes
// later because it reads the new value.
void CharCliChar::SetStatusFlags(uint32_t flags) {
    const uint32_t old = m_status;
    if (!(old & CHAR_STATUS_DEAD) && (flags & CHAR_STATUS_DEAD)) {
        World().stopMove(m_agent, 0);
        Rotate(0); // the old flags still hold, so a turn in progress stops
    }
    if (!(old & STATUS_STOPPED) && (flags & STATUS_STOPPED))
        World().stopMove(m_agent, 0);
    m_status = flags;
    if ((old & CHAR_STATUS_DEAD) && !(flags & CHAR_STATUS_DEAD))
        ScheduleTurnCheck();
}

// Index 0 belongs to the turn timer and 1 to the velocity timer, in step with OnTimer. The queue
// entry is set anew for the earliest timer still armed, so arming one keeps the other.
void CharCliChar::Arm(uint32_t bit, uint32_t delayMs) {
    const unsigned index = bit == TIMER_TURN ? 0 : 1;
    m_timerBits |= bit;
    m_timerTargets[index] = World().getSyncTime() + delayMs;
    CharTimerScheduleEarliest(this, m_timerBits, TIMERS, m_timerTargets);
}

// The world's queue takes a timer out before its callback: this re-arms or stays out.
void CharCliChar::OnTimer() {
    // Read once up front, because a callback that arms a timer can change the object's own target
    // time. Timers due at the same time both run in this call.
    const uint32_t target = GetTargetMs();
    if ((m_timerBits & TIMER_TURN) && m_timerTargets[0] == target) {
        // Cleared before the callback; with the bit still set, ScheduleTurnCheck would take the
        // timer for armed and not re-arm it.
        m_timerBits &= ~TIMER_TURN;
        TurnTowardsDirection();
    }
    if ((m_timerBits & TIMER_VELOCITY) && m_timerTargets[1] == target) {
        m_timerBits &= ~TIMER_VELOCITY;
        PollVelocity();
    }
    CharTimerScheduleEarliest(this, m_timerBits, TIMERS, m_timerTargets);
    const uint32_t currTime = World().getSyncTime();
    // The signed difference also holds when the clock wraps: a target of 0x10 at time 0xFFFFFFF0
    // is 32 ms ahead.
    ASSERT(!IsLinked() || (int32_t(GetTargetMs() - currTime) >= 0));
}

// A check already pending is left at its time, so frequent calls cannot keep pushing it back.
void CharCliChar::ScheduleTurnCheck() {
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_IMMOBILE) ||
        !(m_flags & FLAG_CONTROLLED) || (m_timerBits & TIMER_TURN))
        return;
    Arm(TIMER_TURN, TURN_CHECK_MS);
}

void CharCliChar::ScheduleVelocityPoll() {
    if (!(m_flags & FLAG_CONTROLLED) || (m_status & CHAR_STATUS_DEAD) ||
        (m_timerBits & TIMER_VELOCITY))
        return;
    Arm(TIMER_VELOCITY, VELOCITY_POLL_MS);
}

// The time is set before the poll is scheduled, giving a new walk the full polling span to get
// moving.
void CharCliChar::TouchVelocityPoll() {
    m_lastMoveTime = World().getSyncTime();
    ScheduleVelocityPoll();
}

void CharCliChar::TurnTowardsDirection() {
    ASSERT(m_flags & FLAG_CONTROLLED);
    if ((m_flags & FLAG_NO_TURN) || IsZero(m_facing) || !(m_flags & FLAG_AUTO_TURN))
        return;
    float velocity[2];
    World().getVelocity(velocity, m_agent);
    if ((m_status & CHAR_STATUS_DEAD) || (m_flags & FLAG_IMMOBILE) || m_rotationInput != 0 ||
        !IsZero(velocity)) {
        // Tries again later while the character walks or is being turned by input. For a dead or
        // immobile one ScheduleTurnCheck declines, and the checks end.
        ScheduleTurnCheck();
        return;
    }
    const float target = std::atan2(m_facing[1], m_facing[0]);
    float facing[2];
    World().getFacing(facing, m_agent);
    float diff = target - std::atan2(facing[1], facing[0]);
    // Picks the short way round: a target of 170 degrees from a facing of -170 gives 340, which
    // becomes -20.
    if (diff > PI)
        diff -= TWO_PI;
    else if (diff < -PI)
        diff += TWO_PI;
    // The seconds the turn takes at full rate, doubled and capped at 1, so short turns run slower:
    // 30 degrees takes 0.25 s and gets factor 0.5, while 60 degrees or more gets 1. Below 0.1,
    // under 6 degrees, no turn is made.
    float factor = std::fabs(diff) / TURN_RATE;
    factor = factor < 0.5f ? factor * 2.0f : 1.0f;
    if (factor < 0.1f)
        return;
    World().rotate(m_agent, target, factor * TURN_RATE, 0);
    SendRotation(target, factor);
}

// While a WalkToPoint move is under way, takes the velocity as the wanted facing and renews the
// last move time. Once nothing renews it, polling stops after VELOCITY_POLL_FOR_MS.
void CharCliChar::PollVelocity() {
    ASSERT(m_flags & FLAG_CONTROLLED);
    const uint32_t now = World().getSyncTime();
    if (!(m_status & CHAR_STATUS_DEAD) && m_moveFacingMode == 1) {
        float velocity[2];
        World().getVelocity(velocity, m_agent);
        if (!IsZero(velocity)) {
            m_facing[0] = velocity[0];
            m_facing[1] = velocity[1];
            ScheduleTurnCheck();
            m_lastMoveTime = now;
        }
    }
    // Unsigned subtraction gives the right age even across a wrap of the clock.
    if (now - m_lastMoveTime < VELOCITY_POLL_FOR_MS)
        ScheduleVelocityPoll();
}

// Characters have no visibility radii: radii and masks stay as the engine zeroed them.
void CharCliCharFactory(uint32_t agent, uint32_t classId, uint32_t, AgentNotifyProc* notify,
                        void** client, float[3], uint32_t[3]) {
    *client = new CharCliChar(agent, classId);
    *notify = CharCliCharOnNotify;
}

void CharCliCharOnNotify(const AgentNotifyRecord* record) {
    CharCliChar* targetChar = static_cast<CharCliChar*>(record->client);
    ASSERT(targetChar);
    // A creation notice is exempt from the agent comparison; the others must name the object's own
    // agent.
    ASSERTMSG((record->kind == AGENT_NOTIFY_CREATED) || (record->agent == targetChar->m_agent),
              "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == "
              "targetChar->m_agent)");
    // The object may be deleted when this returns, so nothing may use targetChar afterwards.
    targetChar->OnNotify(*record);
}

// A linear search from the head, so the object linked first wins if two share an agent id; null
// when there is none.
CharCliChar* CharCliCharFind(uint32_t agent) {
    const TList<CharCliChar>& list = CharCliCtx().charList;
    for (CharCliChar* node = list.Head(); node; node = list.Next(node)) {
        if (node->m_agent == agent)
            return node;
    }
    return nullptr;
}
