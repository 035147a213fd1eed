// The server's direct display messages: the character client passes their values on to the
// agent view, choosing the character or the gadget display by the agent's definition. The
// agent comes from the server, so one the world does not know is logged and ignored.
#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/sound/sndapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliview.h"
#include "hv/char/cli/charcliworld.h"

namespace {

constexpr uint32_t PLAY_FILE_FLAGS = 4;
constexpr uint32_t SOUND_3D_FLAGS = 1;
constexpr float SOUND_GROUND_RADIUS = 1;

// The agent's definition; 0 when the world does not know it.
uint32_t DefOf(uint32_t agent) {
    // Both results start empty because getDef fills them in only as a side effect. An agent the
    // world does know but reports with definition 0 reads the same here as an unknown one.
    uint32_t agentDef = 0;
    void* object = nullptr;
    return CharCliGetWorld().getDef(agent, &agentDef, &object) ? agentDef : 0;
}

// Tests the agent and does the logging in one go, so a relay can simply return on false. The text
// in what names the calling relay in the log line.
bool Known(uint32_t agent, const char* what) {
    if (DefOf(agent))
        return true;
    LogMsgA(2, "%s: agent %u is not known; ignored.", what, agent);
    return false;
}

// Packs the arguments by position into one record: four integers, then three floats. A caller that
// has only floats must still fill a to d, as CharCliAgentViewMsg53 does with four zeros. What a
// caller omits goes out as 0.
void Send(CharCliView call, uint32_t agent, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
          uint32_t d = 0, float x = 0, float y = 0, float z = 0) {
    CharCliViewCall record = {call, agent, a, b, c, d, x, y, z};
    CharCliViewSend(record);
}

// File ids come from the server; one no archive path can hold is logged and ignored.
bool NamesAFile(uint32_t fileId, const char* what) {
    // The accepted ids run from 1 to FILE_ID_MAX inclusive. CharCliPlaySound3d relies on this
    // check before it has a path written into its fixed-size buffer.
    if (fileId && fileId <= FILE_ID_MAX)
        return true;
    LogMsgA(2, "%s: file id %u names no file; ignored.", what, fileId);
    return false;
}

} // namespace

void CharCliAgentPlayEffectFile(uint32_t agent, uint32_t fileId) {
    if (!NamesAFile(fileId, "CharCliAgentPlayEffectFile"))
        return;
    // File id 9000 goes out with a = 9000 and b = 4, the flags.
    Send(CharCliView::PlayFile, agent, fileId, PLAY_FILE_FLAGS);
}

// The plane takes the first integer slot and pushes a and b one along, while value travels as z.
// With plane 3, a = 7 and b = 8 the record holds a = 3, b = 7, c = 8 and d = 0. A known agent that
// is neither character nor gadget sends nothing, without a log line.
void CharCliAgentEffect(uint32_t agent, const CharCliMapPos& position, float value, uint32_t a,
                        uint32_t b) {
    if (!Known(agent, "CharCliAgentEffect"))
        return;
    const uint32_t agentDef = DefOf(agent);
    if (agentDef == HV_AGENTDEF_CHAR)
        Send(CharCliView::Effect163, agent, position.plane, a, b, 0, position.x, position.y, value);
    else if (agentDef == HV_AGENTDEF_GADGET)
        Send(CharCliView::GadgetEffect163, agent, position.plane, a, b, 0, position.x, position.y,
             value);
}

// An unknown agent has definition 0, which matches neither branch, so it is dropped here without a
// log line.
void CharCliAgentAnimate(uint32_t agent, uint32_t a, uint32_t b) {
    const uint32_t agentDef = DefOf(agent);
    if (agentDef == HV_AGENTDEF_CHAR)
        Send(CharCliView::Animate166, agent, a, b);
    else if (agentDef == HV_AGENTDEF_GADGET)
        Send(CharCliView::GadgetAnimate166, agent, a, b);
}

void CharCliAgentViewMsg53(uint32_t agent, float a, float b) {
    // The display must exist: an agent without a character object has none.
    if (!CharCliObjectOf(agent)) {
        LogMsgA(2, "CharCliAgentViewMsg53: agent %u has no character display; ignored.", agent);
        return;
    }
    // The two values use the x and y slots, so the four integers before them have to be given as
    // zeros.
    Send(CharCliView::Msg53, agent, 0, 0, 0, 0, a, b);
}

void CharCliAgentViewMsg71(uint32_t agent, uint32_t value) {
    Send(CharCliView::Msg71, agent, value);
}

void CharCliControlledSetViewMsg(uint32_t agent, uint32_t second, uint32_t value) {
    // The test for 0 comes first so that agent 0 cannot match when no agent is controlled. The
    // record then carries second, not agent, as its agent.
    if (agent && agent == CharCliAgentGetControlled())
        Send(CharCliView::Msg91, second, value);
}

void CharCliAgentViewMsg134(uint32_t mannequin, uint32_t a, uint32_t b, const uint32_t words[5],
                            const uint32_t halves[5], const uint32_t bytes[5]) {
    // One flat array holds the three groups of five: words at 0 to 4, halves at 5 to 9, bytes at
    // 10 to 14. So halves[2] lands at index 7.
    uint32_t values[15];
    for (unsigned i = 0; i < 5; ++i) {
        values[i] = words[i];
        values[5 + i] = halves[i];
        values[10 + i] = bytes[i];
    }
    CharCliViewCall record = {CharCliView::Msg134, mannequin, a, b};
    // The record only points at this local array, so a view that wants the values after the call
    // returns has to copy them.
    record.values = values;
    CharCliViewSend(record);
}

void CharCliAgentViewMsg135(uint32_t mannequin) {
    Send(CharCliView::Msg135, mannequin);
}

void CharCliAgentViewMsg136(uint32_t mannequin, const CharCliMapPos& position, uint32_t a,
                            uint32_t b) {
    Send(CharCliView::Msg136, mannequin, position.plane, a, b, 0, position.x, position.y);
}

void CharCliAgentViewMsg160(const CharCliMapPos& position, uint32_t agent, uint32_t a, uint32_t b,
                            uint32_t c) {
    Send(CharCliView::Msg160, agent, position.plane, a, b, c, position.x, position.y);
}

void CharCliAgentViewMsg165(uint32_t agent, uint32_t a, uint32_t b) {
    Send(CharCliView::SetClassBytes, agent, a, b);
}

void CharCliAgentRefreshAppearance(uint32_t agent) {
    if (!agent)
        return;
    // The view is told first, and the broadcast follows only for the controlled agent. Its payload
    // is the agent id itself cast to a pointer: a listener must cast it back and never dereference
    // it.
    Send(CharCliView::RefreshAppearance, agent);
    if (agent == CharCliAgentGetControlled())
        CharCliBroadcast(UI_MSG_CHAR_APPEARANCE_REFRESHED,
                         reinterpret_cast<const void*>(uintptr_t(agent)));
}

void CharCliPlaySound3d(const CharCliMapPos& position, uint32_t fileId) {
    if (!NamesAFile(fileId, "CharCliPlaySound3d"))
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MapPos ground = {position.x, position.y, position.plane, 0};
    // The message brings x, y and a plane but no height, so z is looked up from the map at that
    // spot.
    const SndVector at = {position.x, position.y, MapGetAltitude(ground, SOUND_GROUND_RADIUS)};
    // A null handle is not stored, so the list holds only sounds that were really created.
    // CharCliReset empties it.
    if (HSound sound = SndPlay3d(path, SOUND_3D_FLAGS, &at, 0))
        CharCliCtx().sounds.push_back(sound);
}
