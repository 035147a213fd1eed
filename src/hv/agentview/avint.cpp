/*
 * Holds the replaceable outlets of the agent view: where broadcasts go, who records trace steps
 * and which ground queries are used. Each is a function-local static behind a small accessor, so
 * it is ready on first use, and each has a setter that swaps it for a test. A null setter argument
 * restores the default behaviour.
 */
#include "hv/agentview/avint.h"

#include <set>

#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "engine/map/mapapi.h"

namespace {

AvBroadcastProc& BroadcastProc() {
    static AvBroadcastProc s_proc = nullptr;
    return s_proc;
}

std::set<const char*>& Reported() {
    static std::set<const char*> s_reported;
    return s_reported;
}

} // namespace

void AvBroadcast(uint32_t msgId, const void* argument) {
    if (BroadcastProc())
        return BroadcastProc()(msgId, argument, nullptr);
    FrameBroadcastMsg(msgId, argument, nullptr);
}

void AvSetBroadcastForTest(AvBroadcastProc proc) {
    BroadcastProc() = proc;
}

void AvLogOnce(const char* operation, const char* text, uint32_t agent) {
    // The set compares addresses, not text, so the name must be a literal that stays in memory;
    // equal text at another address would log again.
    if (Reported().insert(operation).second)
        LogMsgA(2, "AgentView: %s %s (agent %u)", operation, text, agent);
}

void AvLogOnceReset() {
    Reported().clear();
}

namespace {

AvTraceProc& TraceProc() {
    static AvTraceProc s_proc = nullptr;
    return s_proc;
}

} // namespace

void AvTrace(const char* step) {
    if (TraceProc())
        TraceProc()(step);
}

void AvSetTraceForTest(AvTraceProc proc) {
    TraceProc() = proc;
}

namespace {

const AvGroundPort& MapGround() {
    static const AvGroundPort s_port = {MapGetRect,        MapGetAltitude,      MapQueryNormal,
                                        MapGetGroundType,  MapQueryTerrainLine, MapGetWaterLevel,
                                        MapGetLightRecord, MapHasWater,         MapGetWaterKind};
    return s_port;
}

const AvGroundPort*& Ground() {
    static const AvGroundPort* s_port = &MapGround();
    return s_port;
}

} // namespace

const AvGroundPort& AvGround() {
    return *Ground();
}

void AvSetGroundForTest(const AvGroundPort* port) {
    Ground() = port ? port : &MapGround();
}
