// The server's agent messages (channel 0, 30..47) and the client's two (10, 11). Messages
// come from outside: every field is checked at entry, and a message the engine could not
// apply safely is logged once per kind and agent and dropped; the connection stays. Every
// handler keeps the connection and ends by delivering pending notifications.
#include <bit>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/agent/agagent.h"
#include "engine/agent/agmsg.h"

namespace {

// Lag is the synchronised clock minus the predicted one, in signed milliseconds. OnTimeAdvance
// compares strictly, so a lag of exactly 1000 is kept in m_lagMs, while 1001 makes the predicted
// clock jump.
constexpr int32_t PREDICTED_AHEAD_LIMIT_MS = -10000;
constexpr int32_t PREDICTED_BEHIND_JUMP_MS = 1000;
// The largest step a signed advance can hold, so a single call passes every event due within half
// of the 32-bit clock range.
constexpr int32_t PREDICTED_CATCH_UP_MS = 0x7FFFFFFF;
// Far beyond any creature or any map: larger values only overflow the cell and time sums.
constexpr float MAX_RADIUS = 65536.0f;
// ReadCreate applies this both to an agent's top speed and to the length of its velocity.
constexpr float MAX_TOP_SPEED = 100000.0f;

// The second byte holds the size on the wire. In the decoded record each integer fills a 4-byte
// slot whatever that size, so the handlers read U8 and U16 fields with LoadU32 too.
constexpr uint32_t U32 = MsgField(MSG_FIELD_UINT, 4); // 0x404
constexpr uint32_t U16 = MsgField(MSG_FIELD_UINT, 2); // 0x204
constexpr uint32_t U8 = MsgField(MSG_FIELD_UINT, 1);  // 0x104
// The two float codes and the two vector codes differ by one bit, but fill the record alike: 4
// bytes for a float, 8 for a pair.
constexpr uint32_t F32 = 0x1;
constexpr uint32_t F32_B = 0x21;
constexpr uint32_t VEC = 0x2;
constexpr uint32_t POS = 0x12;

// In these lists the first word is the message id and the rest are field codes in wire order. The
// client's two messages carry no fields.
const uint32_t SEND_STALLED[] = {AGENT_CLI_TIME_STALLED};
const uint32_t SEND_RESUMED[] = {AGENT_CLI_TIME_RESUMED};
const uint32_t RECV_30[] = {AGENT_SRV_TIME_ADVANCE, U32};
const uint32_t RECV_31[] = {AGENT_SRV_TIME_SET, U32};
// The order fixes the CREATE_ offsets in agmsg.h: agent at 4, client value 8, definition 12, flags
// 16, position 20 to 27, plane 28, and so on to 116 bytes. Moving or resizing a field here means
// changing the offsets too. The two radii are listed as U32 and read back as floats by ReadCreate.
const uint32_t RECV_32[] = {AGENT_SRV_CREATE,
                            U32,
                            U32,
                            U8,
                            U8,
                            POS,
                            U16,
                            VEC,
                            U8,
                            F32_B,
                            F32,
                            U32,
                            U32,
                            U32,
                            U32,
                            U32,
                            U32,
                            U32,
                            VEC,
                            POS,
                            U16,
                            U32,
                            POS,
                            U16};
const uint32_t RECV_33[] = {AGENT_SRV_REMOVE, U32};
const uint32_t RECV_34[] = {AGENT_SRV_NOTIFY, U32, U32};
const uint32_t RECV_35[] = {AGENT_SRV_POSITION_HASH, U32, U32};
const uint32_t RECV_36[] = {AGENT_SRV_CLIENT_VALUE, U32, U32};
const uint32_t RECV_37[] = {AGENT_SRV_FACING, U32, VEC, U8};
const uint32_t RECV_38[] = {AGENT_SRV_FLAGS, U32, U8};
const uint32_t RECV_39[] = {AGENT_SRV_MAX_SPEED, U32, F32_B};
const uint32_t RECV_40[] = {AGENT_SRV_STOP, U32};
const uint32_t RECV_41[] = {AGENT_SRV_MOVE_TO_POINT, U32, POS, U16, U16};
// The same layout as 41 with the target agent appended, which lets OnMove serve both.
const uint32_t RECV_42[] = {AGENT_SRV_MOVE_TO_AGENT, U32, POS, U16, U16, U32};
const uint32_t RECV_43[] = {AGENT_SRV_SPEED, U32, F32, U8};
const uint32_t RECV_44[] = {AGENT_SRV_TELEPORT, U32, POS, U16};
const uint32_t RECV_45[] = {AGENT_SRV_STOP_ROTATE, U32};
// Angle and rate are listed as integers, but carry float bit patterns that OnRotate reinterprets.
const uint32_t RECV_46[] = {AGENT_SRV_ROTATE, U32, U32, U32};
const uint32_t RECV_47[] = {AGENT_SRV_TEAM, U32, U32};

// Has to be given the array itself; with a pointer the division would no longer yield the element
// count.
#define AGENT_DESC(cmds)                                                                           \
    { cmds, unsigned(sizeof(cmds) / sizeof(cmds[0])) }

const MsgSendEntry SEND[AGENT_MSG_SEND_COUNT] = {AGENT_DESC(SEND_STALLED),
                                                 AGENT_DESC(SEND_RESUMED)};
// AgentMsgRegister reads cmds[0] of every row. If the count grew without a new row here, the extra
// row would hold a null list and that read would fail.
const MsgSendEntry RECV[AGENT_MSG_RECV_COUNT] = {
    AGENT_DESC(RECV_30), AGENT_DESC(RECV_31), AGENT_DESC(RECV_32), AGENT_DESC(RECV_33),
    AGENT_DESC(RECV_34), AGENT_DESC(RECV_35), AGENT_DESC(RECV_36), AGENT_DESC(RECV_37),
    AGENT_DESC(RECV_38), AGENT_DESC(RECV_39), AGENT_DESC(RECV_40), AGENT_DESC(RECV_41),
    AGENT_DESC(RECV_42), AGENT_DESC(RECV_43), AGENT_DESC(RECV_44), AGENT_DESC(RECV_45),
    AGENT_DESC(RECV_46), AGENT_DESC(RECV_47)};

// Reinterprets the bits without converting, so NaN and infinities come through unchanged and each
// caller has to test for them.
float LoadF32(const uint8_t* at) {
    return std::bit_cast<float>(LoadU32(at));
}

uint32_t Id(const uint8_t* record) {
    return LoadU32(record);
}

// Not for messages 30 and 31, which have a time in this slot; their handlers pass agent 0 to
// Refuse instead.
uint32_t Agent(const uint8_t* record) {
    return LoadU32(record + MSG_AGENT);
}

// Logs a refused message once per kind and agent, then keeps the connection.
int Refuse(const uint8_t* record, uint32_t agent, const char* why) {
    // The id goes in the high half and the agent in the low half, so message 33 for agent 99 and
    // message 38 for agent 99 are separate keys. The reason is not part of the key: a second
    // refusal of the same kind and agent stays silent even when its cause differs.
    AgentContext* context = AgentGetContext();
    const uint64_t key = uint64_t(Id(record)) << 32 | agent;
    if (context->refusedReported.insert(key).second)
        LogMsgA(2, "Agent message %u for agent %u dropped: %s", Id(record), agent, why);
    // The same result as Done, but without a flush: whatever is queued waits for a later delivery.
    return 1;
}

// The common end of a handler that applied its message. It runs after the changes, so listeners
// hear of them with both worlds already updated.
int Done() {
    AgentGetContext()->notifyQueue.Flush();
    return 1;
}

// The finite tests come first, so the world test is not reached with NaN or infinity.
bool InRect(float x, float y) {
    return std::isfinite(x) && std::isfinite(y) && AgentInWorldRect(x, y);
}

// NaN fails both comparisons and is refused. The same holds for ValidSpeed.
bool ValidMoveSpeed(float speed) {
    return speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED;
}

// Zero is allowed here, unlike a negative value; infinity fails the upper bound.
bool ValidSpeed(float speed) {
    return speed >= 0 && speed <= MAX_TOP_SPEED;
}

// The live synchronised and predicted objects of the message's agent, or null.
bool Live(uint32_t agent, CAgent** sync, CAgent** predicted) {
    *sync = agent < AGENT_ID_LIMIT ? AgentFind(WORLD_SYNC, agent) : nullptr;
    *predicted = agent < AGENT_ID_LIMIT ? AgentFind(WORLD_PREDICTED, agent) : nullptr;
    // Both objects are needed because most handlers write to both. A removed agent can still be
    // found until its removal is delivered, hence the destroying tests. The out pointers are only
    // fit for use when this returns true.
    return *sync && *predicted && !(*sync)->IsDestroying() && !(*predicted)->IsDestroying();
}

// Tells OnFacing, OnStopRotate and OnRotate to leave the predicted object alone, so the client's
// own turning is not overwritten by the server's.
bool Controlled(uint32_t agent) {
    return AgentGetContext()->tracking.IsControlled(agent);
}

int OnTimeAdvance(const uint8_t* record, void*) {
    // Read as signed, so that 0xFFFFFFFB counts as -5 and is refused instead of moving the clock
    // almost a full range forward.
    const int32_t elapsed = int32_t(LoadU32(record + 4));
    if (elapsed < 0)
        return Refuse(record, 0, "negative elapsed time");
    AgentContext* context = AgentGetContext();
    AgentTimerQueue& sync = context->world[WORLD_SYNC].timerQueue;
    AgentTimerQueue& predicted = context->world[WORLD_PREDICTED].timerQueue;
    // The synchronised clock has to move first, since the lag is measured against its new time.
    sync.Advance(elapsed);
    context->m_msSinceTime = 0;
    // The unsigned difference turned to signed stays right when one of the clocks has wrapped.
    context->m_lagMs = int32_t(sync.Time() - predicted.Time());
    if (context->m_lagMs < PREDICTED_AHEAD_LIMIT_MS) {
        // Every pending predicted event fires; the next message brings the clock level.
        predicted.Advance(PREDICTED_CATCH_UP_MS);
        // The clocks are not level at this point. With the synchronised clock at 0 and the
        // predicted one at 20000, the latter is now at 20000 + 0x7FFFFFFF. Ten milliseconds later
        // the wrapped difference is 2147463659, which is positive, so the branch below advances by
        // it and the clocks meet.
        context->m_lagMs = 0;
    } else if (context->m_lagMs > PREDICTED_BEHIND_JUMP_MS) {
        // Advancing by the whole lag makes the two clocks equal, firing the predicted events
        // passed on the way.
        predicted.Advance(context->m_lagMs);
        context->m_lagMs = 0;
    }
    return Done();
}

int OnTimeSet(const uint8_t* record, void*) {
    AgentContext* context = AgentGetContext();
    // Delivered while the old clock still holds. If something is still queued afterwards, the
    // message is refused before any time has changed.
    context->notifyQueue.Flush();
    if (!context->notifyQueue.IsEmpty())
        return Refuse(record, 0, "notifications pending");
    const uint32_t time = LoadU32(record + 4);
    context->m_lagMs = 0;
    context->m_msSinceTime = 0;
    // The agents' own times move with their queue's clock, or a moving agent would find its
    // segment already over; histories recorded on the old clock start again.
    for (uint32_t world : {WORLD_PREDICTED, WORLD_SYNC}) {
        // Taken per world, because the two clocks may differ, and before SetTime replaces the old
        // time. The arithmetic wraps: going from 90000 to 50000 gives a shift that, added to a
        // time, lowers it by 40000.
        const uint32_t shift = time - context->world[world].timerQueue.Time();
        for (CAgent* agent : context->world[world].agentArray)
            if (agent)
                agent->ShiftTimes(shift);
        context->world[world].timerQueue.SetTime(time);
    }
    // Only the history is dropped; the rest of each tracking state is kept.
    for (AgentTrackState& state : context->tracking.m_states)
        state.history = nullptr;
    return Done();
}

// Takes the offset of x, with y in the next word, and the plane's own offset. For a teleport that
// is x at 8, y at 12 and the plane at 16. Nothing is checked here, so callers follow up with
// InRect.
AgentPoint LoadPoint(const uint8_t* record, unsigned xy, unsigned plane) {
    return {LoadF32(record + xy), LoadF32(record + xy + 4), LoadU32(record + plane), 0};
}

// The create's fields; a moving create whose motion cannot be extrapolated becomes standing.
const char* ReadCreate(const uint8_t* record, AgentCreateArgs* args) {
    AgentContext* context = AgentGetContext();
    *args = AgentCreateArgs();
    // Every field is loaded before the first check, so OnCreate can log args.agent even when a
    // reason is returned. Null means the create is accepted.
    args->agent = LoadU32(record + CREATE_AGENT);
    args->clientValue = LoadU32(record + CREATE_CLIENT_VALUE);
    args->def = LoadU32(record + CREATE_DEF);
    args->flags = LoadU32(record + CREATE_FLAGS);
    args->point = LoadPoint(record, CREATE_POSITION, CREATE_PLANE);
    args->facing = {LoadF32(record + CREATE_FACING), LoadF32(record + CREATE_FACING + 4)};
    args->facingMode = LoadU32(record + CREATE_FACING_MODE);
    args->maxSpeed = LoadF32(record + CREATE_MAX_SPEED);
    args->moveSpeed = LoadF32(record + CREATE_MOVE_SPEED);
    args->boundingRadius = LoadF32(record + CREATE_BOUNDING_RADIUS);
    args->teamToken = LoadU32(record + CREATE_TEAM_TOKEN);
    args->teamRadius = LoadF32(record + CREATE_TEAM_RADIUS);
    args->timeStopMovement = LoadU32(record + CREATE_STOP_MOVEMENT);
    args->timeStopRotation = LoadU32(record + CREATE_STOP_ROTATION);
    args->timePoint = LoadU32(record + CREATE_TIME_POINT);
    args->avoidCount = LoadU32(record + CREATE_AVOID_COUNT);
    args->velocity = {LoadF32(record + CREATE_VELOCITY), LoadF32(record + CREATE_VELOCITY + 4)};
    args->targetPoint = LoadPoint(record, CREATE_TARGET, CREATE_TARGET_PLANE);
    args->targetAgent = LoadU32(record + CREATE_TARGET_AGENT);
    args->segmentPoint = LoadPoint(record, CREATE_SEGMENT, CREATE_SEGMENT_PLANE);
    if (!args->agent || args->agent >= AGENT_ID_LIMIT)
        return "agent id out of range";
    // The range tests stand before the array access on purpose: the index comes straight from the
    // message.
    if (!args->def || args->def >= AGENT_MAX_DEF_COUNT || !context->def[args->def].classFactoryFunc)
        return "no factory for the definition";
    if (!InRect(args->point.x, args->point.y))
        return "position outside the world";
    if (args->facingMode > AGENT_FACING_MASK)
        return "facing mode";
    if (!ValidMoveSpeed(args->moveSpeed) || !ValidSpeed(args->maxSpeed))
        return "speed";
    // Written as negated comparisons so that a NaN bounding or team radius is refused as well. A
    // bounding radius of 20 with a team radius of 10 passes; a team radius of 30 with the same
    // bounding radius does not.
    if (!(args->boundingRadius >= 0 && args->boundingRadius <= MAX_RADIUS) ||
        !std::isfinite(args->teamRadius) || !(args->teamRadius <= args->boundingRadius))
        return "radius";
    if (!std::isfinite(args->facing.x) || !std::isfinite(args->facing.y))
        return "facing";
    // A stop time of zero means the agent stands. Its target, segment and velocity are then not
    // checked, so they may hold coordinates outside the world.
    if (!args->timeStopMovement)
        return nullptr;
    const uint32_t syncTime = context->world[WORLD_SYNC].timerQueue.Time();
    // The motion must stay in the world until the segment ends: an agent pushed against the
    // world's edge would wake every 64 ms for as long as the server let it walk.
    const float seconds = float(int32_t(args->timeStopMovement - args->timePoint)) * 0.001f;
    // All parts must hold: target, segment end and extrapolated end inside the world, a bounded
    // velocity, and a stop time after the synchronised clock. A stop time equal to the clock
    // counts as already over. NaN in the velocity fails the length test.
    const bool motionSound = InRect(args->targetPoint.x, args->targetPoint.y) &&
                             InRect(args->segmentPoint.x, args->segmentPoint.y) &&
                             std::hypot(args->velocity.x, args->velocity.y) <= MAX_TOP_SPEED &&
                             InRect(args->point.x + args->velocity.x * seconds,
                                    args->point.y + args->velocity.y * seconds) &&
                             int32_t(args->timeStopMovement - syncTime) > 0;
    if (!motionSound) {
        // Stands at its segment end, or where it is when the segment end is no place.
        if (InRect(args->segmentPoint.x, args->segmentPoint.y))
            args->point = args->segmentPoint;
        // Zero is the mark of a standing agent that OnCreate passes on to both worlds, so it must
        // be cleared together with the velocity.
        args->timeStopMovement = 0;
        args->velocity = {0, 0};
        LOGMSGONCEA(2, "Agent %u: created moving with a motion that cannot run, standing",
                    args->agent);
    }
    return nullptr;
}

// Carries a synchronised time over to another world by the difference of the clocks. With the
// synchronised clock at 10300 and the predicted one at 10000, 12300 becomes 12000. Zero is
// returned untouched because it means there is no such time.
uint32_t ToWorldClock(uint32_t syncMs, uint32_t world) {
    if (!syncMs || world == WORLD_SYNC)
        return syncMs;
    AgentContext* context = AgentGetContext();
    // The shifted time may land on 0 after wrapping, which would read as no time at all, hence
    // AgentNonZeroTime.
    return AgentNonZeroTime(syncMs + (context->world[world].timerQueue.Time() -
                                      context->world[WORLD_SYNC].timerQueue.Time()));
}

int OnCreate(const uint8_t* record, void*) {
    AgentContext* context = AgentGetContext();
    AgentCreateArgs args;
    if (const char* why = ReadCreate(record, &args))
        return Refuse(record, args.agent, why);
    // Objects of a removal not yet delivered (message 34 with agent 0) leave first.
    if (AgentFind(WORLD_SYNC, args.agent) || AgentFind(WORLD_PREDICTED, args.agent))
        context->notifyQueue.Flush();
    // Looked up again because the flush may have freed the id. An agent still present now is a
    // real duplicate, and nothing has been created yet.
    if (AgentFind(WORLD_SYNC, args.agent) || AgentFind(WORLD_PREDICTED, args.agent))
        return Refuse(record, args.agent, "id in use");
    // Each world gets its own copy of the arguments, as the two stop times differ between the
    // clocks. The time of the position, timePoint, is passed to both as sent.
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        AgentCreateArgs local = args;
        local.timeStopMovement = ToWorldClock(args.timeStopMovement, world);
        local.timeStopRotation = ToWorldClock(args.timeStopRotation, world);
        CAgent* agent = new CAgent(context, world);
        agent->Create(local);
    }
    return Done();
}

// A second remove that arrives while the first is still undelivered is refused, since Live turns
// down destroying objects.
int OnRemove(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    sync->Remove();
    predicted->Remove();
    return Done();
}

// An unknown or destroying agent is passed over without a log line, unlike in the other handlers.
int OnNotify(const uint8_t* record, void*) {
    const uint32_t agent = Agent(record);
    if (!agent) {
        // Returns without Done, so the removed objects stay findable until the next tick or
        // message delivers the removals. OnCreate flushes for just this case.
        AgentClearAll(0);
        return 1;
    }
    CAgent* sync = agent < AGENT_ID_LIMIT ? AgentFind(WORLD_SYNC, agent) : nullptr;
    if (sync && !sync->IsDestroying())
        AgentGetContext()->notifyQueue.Queue(AGENT_NOTIFY_SERVER, sync, sync,
                                             LoadU32(record + MSG_FIRST));
    return Done();
}

int OnPositionHash(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    // Changes nothing, whatever the result. Each mismatch is logged, without the once-only key of
    // Refuse, until m_syncReportOff silences the report.
    if (sync->PositionHash() != LoadU32(record + MSG_FIRST) && !AgentGetContext()->m_syncReportOff)
        LogMsgA(2, "Agent %u position out of sync with server", Agent(record));
    return Done();
}

int OnClientValue(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    sync->m_clientValue = predicted->m_clientValue = LoadU32(record + MSG_FIRST);
    return Done();
}

int OnFacing(const uint8_t* record, void*) {
    const uint32_t agent = Agent(record);
    CAgent *sync, *predicted;
    if (!Live(agent, &sync, &predicted))
        return Refuse(record, agent, "unknown agent");
    const AgentVec2 direction = {LoadF32(record + MSG_FIRST), LoadF32(record + MSG_FIRST + 4)};
    const uint32_t mode = LoadU32(record + MSG_FACING_MODE);
    // Checked before either object is touched, so a refused message leaves both worlds as they
    // were. The direction only has to be finite; its length is not tested.
    if (mode > AGENT_FACING_MASK || !std::isfinite(direction.x) || !std::isfinite(direction.y))
        return Refuse(record, agent, "facing");
    sync->SetFacing(direction, mode);
    if (!Controlled(agent))
        predicted->SetFacing(direction, mode);
    return Done();
}

int OnFlags(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    // Needs no range check: the field is one byte on the wire, so 0x101 arrives as 0x01.
    const uint32_t flags = LoadU32(record + MSG_FIRST);
    sync->SetFlags(flags);
    predicted->SetFlags(flags);
    return Done();
}

int OnMaxSpeed(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    const float speed = LoadF32(record + MSG_FIRST);
    if (!ValidSpeed(speed))
        return Refuse(record, Agent(record), "top speed");
    sync->SetMaxSpeed(speed);
    predicted->SetMaxSpeed(speed);
    return Done();
}

int OnStop(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    // Applies to a controlled agent too; there is no Controlled test here, unlike for the rotation
    // messages.
    sync->StopOrder();
    predicted->StopOrder();
    return Done();
}

int OnMove(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    const AgentPoint target = LoadPoint(record, MSG_FIRST, MSG_MOVE_TARGET_PLANE);
    if (!InRect(target.x, target.y))
        return Refuse(record, Agent(record), "target outside the world");
    // The record of 41 ends at byte 24, exactly where 42 keeps its target agent, so the slot may
    // only be read for 42.
    const uint32_t targetAgent =
        Id(record) == AGENT_SRV_MOVE_TO_AGENT ? LoadU32(record + MSG_MOVE_TARGET_AGENT) : 0;
    // Only the synchronised agent gets the order. The predicted one picks the motion up through
    // tracking at a later tick.
    sync->MoveTo(target, targetAgent, int32_t(LoadU32(record + MSG_MOVE_PLANE)));
    return Done();
}

int OnSpeed(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    const float speed = LoadF32(record + MSG_FIRST);
    const uint32_t mode = LoadU32(record + MSG_SPEED_MODE);
    if (!ValidMoveSpeed(speed) || mode > AGENT_FACING_MASK)
        return Refuse(record, Agent(record), "move speed or facing mode");
    // The move speed is a factor on the top speed: 0.5 with a top speed of 100 walks at 50. A
    // motion already under way keeps its velocity; the new factor shows with the next move order.
    sync->SetSpeed(speed, mode);
    return Done();
}

int OnTeleport(const uint8_t* record, void*) {
    const uint32_t agent = Agent(record);
    CAgent *sync, *predicted;
    if (!Live(agent, &sync, &predicted))
        return Refuse(record, agent, "unknown agent");
    const AgentPoint point = LoadPoint(record, MSG_FIRST, MSG_TELEPORT_PLANE);
    if (!InRect(point.x, point.y))
        return Refuse(record, agent, "point outside the world");
    // Comes after the checks, so a refused teleport does not cost the client its control, and
    // before the points are set in both worlds.
    AgentReleaseControl(agent);
    sync->SetPoint(point);
    predicted->SetPoint(point);
    return Done();
}

int OnStopRotate(const uint8_t* record, void*) {
    const uint32_t agent = Agent(record);
    CAgent *sync, *predicted;
    if (!Live(agent, &sync, &predicted))
        return Refuse(record, agent, "unknown agent");
    // The server's state always follows the message; only the predicted object depends on control.
    sync->StopRotate();
    if (!Controlled(agent))
        predicted->StopRotate();
    return Done();
}

int OnRotate(const uint8_t* record, void*) {
    const uint32_t agent = Agent(record);
    CAgent *sync, *predicted;
    if (!Live(agent, &sync, &predicted))
        return Refuse(record, agent, "unknown agent");
    const float angle = LoadF32(record + MSG_FIRST);
    const float rate = LoadF32(record + MSG_ROTATE_RATE);
    // An infinite angle of either sign is accepted; a finite one must lie within minus pi to pi,
    // so 4.0 is refused. NaN fails every part. The rate must be above zero and finite.
    if (!(std::isinf(angle) ||
          (angle >= -std::numbers::pi_v<float> && angle <= std::numbers::pi_v<float>)) ||
        !(rate > 0) || !std::isfinite(rate))
        return Refuse(record, agent, "rotation");
    sync->Rotate(angle, rate);
    if (!Controlled(agent))
        predicted->Rotate(angle, rate);
    return Done();
}

int OnTeam(const uint8_t* record, void*) {
    CAgent *sync, *predicted;
    if (!Live(Agent(record), &sync, &predicted))
        return Refuse(record, Agent(record), "unknown agent");
    // Any token is taken, including zero; there is no range to check against.
    const uint32_t token = LoadU32(record + MSG_FIRST);
    sync->SetTeamToken(token);
    predicted->SetTeamToken(token);
    return Done();
}

} // namespace

// The single place that ties ids to handlers. It gives null for ids the client does not receive,
// among them its own 10 and 11.
AgentMsgHandler AgentMsgHandlerFor(uint32_t id) {
    switch (id) {
    case AGENT_SRV_TIME_ADVANCE:
        return OnTimeAdvance;
    case AGENT_SRV_TIME_SET:
        return OnTimeSet;
    case AGENT_SRV_CREATE:
        return OnCreate;
    case AGENT_SRV_REMOVE:
        return OnRemove;
    case AGENT_SRV_NOTIFY:
        return OnNotify;
    case AGENT_SRV_POSITION_HASH:
        return OnPositionHash;
    case AGENT_SRV_CLIENT_VALUE:
        return OnClientValue;
    case AGENT_SRV_FACING:
        return OnFacing;
    case AGENT_SRV_FLAGS:
        return OnFlags;
    case AGENT_SRV_MAX_SPEED:
        return OnMaxSpeed;
    case AGENT_SRV_STOP:
        return OnStop;
    case AGENT_SRV_MOVE_TO_POINT:
    // The handler reads the id from the record again to tell the two apart.
    case AGENT_SRV_MOVE_TO_AGENT:
        return OnMove;
    case AGENT_SRV_SPEED:
        return OnSpeed;
    case AGENT_SRV_TELEPORT:
        return OnTeleport;
    case AGENT_SRV_STOP_ROTATE:
        return OnStopRotate;
    case AGENT_SRV_ROTATE:
        return OnRotate;
    case AGENT_SRV_TEAM:
        return OnTeam;
    default:
        return nullptr;
    }
}

const MsgSendEntry* AgentMsgSendDescs(unsigned* count) {
    *count = AGENT_MSG_SEND_COUNT;
    // Hands out the static table itself, so the pointer stays valid for the whole run. The count
    // pointer is written without a test and must not be null.
    return SEND;
}

const MsgSendEntry* AgentMsgRecvDescs(unsigned* count) {
    *count = AGENT_MSG_RECV_COUNT;
    return RECV;
}

void AgentMsgRegister() {
    // Built once: the channel keeps pointing at the table while connections hold it.
    static const auto s_recv = [] {
        // A plain array cannot be returned by value, so the struct wraps it.
        struct Table {
            MsgRecvEntry entries[AGENT_MSG_RECV_COUNT];
        } table;
        // Joins each field list with the handler for its first word. The rows keep pointers to the
        // static lists, so copying the table out of the lambda is harmless.
        for (unsigned i = 0; i < AGENT_MSG_RECV_COUNT; ++i)
            table.entries[i] = {RECV[i].cmds, RECV[i].count, AgentMsgHandlerFor(RECV[i].cmds[0])};
        return table;
    }();
    // Runs on every call, while the table above is built only on the first one.
    MsgChannelRegister(0, 0, SEND, AGENT_MSG_SEND_COUNT, s_recv.entries, AGENT_MSG_RECV_COUNT);
}

void AgentSendTrackingMessage(uint32_t id) {
    MsgConn* conn = AgentGetContext()->tracking.m_connection;
    // With no tracking connection the message is quietly skipped.
    if (!conn)
        return;
    // MsgSend takes an array of pointer-wide slots, so the 32-bit id is widened first; the one
    // slot is the whole message.
    const uintptr_t slot = id;
    MsgSend(conn, &slot, 1);
}

#undef AGENT_DESC
