// The cinematic client's context, its life from script to end, the camera and the channel.
#include <cmath>
#include <numbers>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/map/mapapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/sound/sndapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avcharscript.h"
#include "hv/cinematic/cli/cineint.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclirecvdescs.h"

namespace {

// 135 degrees, about 2.356 radians: the widest field of view Camera passes on before it answers
// the default instead.
constexpr float FOV_ANSWER_MAX = 3 * std::numbers::pi_v<float> / 4;

// The engine's calls.
void EngineSend(const uintptr_t slots[], unsigned count) {
    // Without a game connection the message is dropped silently, so callers need not check for one
    // first.
    if (MsgConn* conn = NetCliGetGameConnection())
        MsgSend(conn, slots, count);
}

// Only a point over the map's own rectangle has terrain under it.
bool EngineGroundAltitude(float x, float y, float* z) {
    // The rectangle is min x, min y, max x, max y, and its edges count as inside. Points outside
    // never reach the altitude query, and z is then left unwritten, so callers must look at the
    // result before using it.
    float rect[4] = {};
    MapGetRect(rect);
    if (!MapIsCreated() || x < rect[0] || x > rect[2] || y < rect[1] || y > rect[3])
        return false;
    return MapQueryAltitude({x, y, 0, 0}, 1, z, nullptr);
}

// The sound layer is called by path while scripts name sounds by file id, so the id is turned into
// a path first.
HandleRec* EngineSndPlay(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return SndPlay(path, flags);
}

HandleRec* EngineSndPlay3d(uint32_t fileId, uint32_t flags, const float position[3]) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const SndVector at = {position[0], position[1], position[2]};
    return SndPlay3d(path, flags, &at, 0);
}

// Takes the handle over: it is closed here after the stop, so the caller must forget its pointer
// and not close it again.
void EngineSndStop(HandleRec* sound, uint32_t fadeMs) {
    SndStop(sound, fadeMs);
    HandleClose(sound);
}

void EngineSetParam(uint32_t key, int32_t value) {
    SndSetParam(key, value);
}

void EngineRegisterCallback(void (*handler)(uintptr_t), uint32_t key) {
    SndRegisterCallback(handler, key, 0);
}

void EngineSetTint(float amount, const uint8_t rgb[3], float b) {
    PostProcSetEffectTint(amount, rgb, b);
}

// Filled by position, so the order must follow the members of CineCliWorld exactly. Neighbours of
// one type, such as the map and mission id calls or the begin and end calls, would swap without a
// compile error.
const CineCliWorld ENGINE = {
    FrameBroadcastMsg,
    EngineSend,
    MapGetId,
    MissionCliGetMissionId,
    EngineGroundAltitude,
    MapCinematicBegin,
    MapCinematicEnd,
    MapSetTerrainSetting,
    MapEnvFade,
    AvCinematicBegin,
    AvCinematicEnd,
    AvValidate,
    AvGetPosition,
    AvGetHeight,
    AvCharSetLipSyncSound,
    AvCharStopLipSyncSound,
    AvCharSetFadeTarget,
    AvCharSetEffectMode,
    AvCharPlayAnimation,
    AvCharEndAnimation,
    AvCharPlaySequence,
    AvCharStopSequence,
    AvCharSetSequenceValue,
    EngineSndPlay,
    EngineSndPlay3d,
    SndSetVolume,
    EngineSndStop,
    [](uint32_t type) { return SndGetTypeVolume(type); },
    [](uint32_t type, float volume) { SndSetTypeVolume(type, volume); },
    [](uint32_t type, float scale, uint32_t ms) { SndSetTypeScale(type, scale, ms); },
    EngineSetParam,
    EngineRegisterCallback,
    SndUnregisterCallback,
    PostProcFadeIn,
    PostProcFadeOut,
    PostProcSetBloomTarget,
    PostProcSetEffectRange,
    EngineSetTint,
    DownloadSuspend,
    MapIsCreated,
};

// Never null: CineCliSetWorldForTest puts ENGINE back when given null, so callers use it
// unchecked. One pointer serves the contexts of all threads.
const CineCliWorld* s_world = &ENGINE;

// Runs for each new context, from the slot's create proc or from CineCtx, and sets the agent class
// factory again each time with the same function.
void* ContextCreate() {
    AgentDefSetClassFactory(HV_AGENTDEF_CINEMATIC, CineCliFactory);
    return new CineCliContext;
}

// Only frees memory: no mode is left and no end event goes out. Code that needs the map, views and
// downloader released has to go through End first.
void ContextDestroy(void* context) {
    CineCliContext* cine = static_cast<CineCliContext*>(context);
    if (cine->script)
        CineDestroyScript(cine->script);
    delete cine;
}

void Broadcast(uint32_t msg, const void* record) {
    s_world->broadcast(msg, record, nullptr);
}

// The caller puts the result into the context. Until then CineCtx().script is still null, which
// CineCliOnVoiceLine allows for if the sound layer calls it early.
CineScript* NewScript() {
    CineScript* script = new CineScript;
    s_world->sndRegisterCallback(CineCliOnVoiceLine, CINE_SOUND_CALLBACK_KEY);
    s_world->sndSetParam(CINE_SOUND_PARAM_KEY, 1);
    return script;
}

// Called for message 256 with a fresh script and for 258 with one parsed earlier. The script must
// already be in the context, because the begin broadcast may lead listeners to ask
// CineCliIsActive.
void EnterMode(CineScript* script, bool resume) {
    script->flags |= CINE_SCRIPT_IN_MODE;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        // Volumes are read on entry, before scenes of this mode can change them; LeaveMode writes
        // these values back.
        script->savedVolumes[type] = s_world->sndGetTypeVolume(type);
        s_world->sndSetTypeScale(type, 1.0f, 0);
    }
    CineCapture(script);
    // The map joins the cinematic when it is made (a server may start one before it).
    if (s_world->mapIsCreated()) {
        s_world->mapCinematicBegin();
    } else {
        // The flag keeps begin and end paired: CineCliUpdateCamera makes the late begin call and
        // clears it, and LeaveMode skips the end call while it is still set.
        script->flags |= CINE_SCRIPT_MAP_PENDING;
        LogMsgA(1, "Cinematic before the map: the map joins it when it is made");
    }
    s_world->avCinematicBegin();
    // The parameter is the number 0 or 1 carried in the pointer itself, so a listener must not
    // dereference it.
    s_world->broadcast(UI_MSG_CINEMATIC_BEGIN, reinterpret_cast<const void*>(uintptr_t(resume)),
                       nullptr);
    s_world->downloadSuspend(true);
}

// Only a script that entered cinematic mode takes the map, the views and the downloader
// out of it again.
void LeaveMode(CineScript* script) {
    // Volumes are written back only if the script changed them; otherwise a change made elsewhere
    // during the cinematic survives.
    if (script->flags & CINE_SCRIPT_VOLUME_CHANGED) {
        for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
            s_world->sndSetTypeVolume(type, script->savedVolumes[type]);
            s_world->sndSetTypeScale(type, 1.0f, 0);
        }
    }
    if (!(script->flags & CINE_SCRIPT_IN_MODE))
        return;
    if (!(script->flags & CINE_SCRIPT_MAP_PENDING))
        s_world->mapCinematicEnd();
    s_world->avCinematicEnd();
}

// Leaves the mode, destroys the script and releases the downloader; with the end event
// where the cinematic ends on its own or by a restart, without it on a lost connection.
void End(CineCliContext& context, bool announce) {
    CineScript* script = context.script;
    // Read now because the script is destroyed before the downloader is released.
    const bool entered = (script->flags & CINE_SCRIPT_IN_MODE) != 0;
    LeaveMode(script);
    // Cleared before the destroy and the broadcast, so anything that calls back in finds no script
    // instead of a dying one, and a listener of the end event sees CineCliIsActive answer 0.
    context.script = nullptr;
    CineDestroyScript(script);
    if (announce)
        Broadcast(UI_MSG_CINEMATIC_END, nullptr);
    if (entered)
        s_world->downloadSuspend(false);
}

// Does not destroy the script. It drops the keys and pending actions and returns the camera to its
// initial values; with ENDING set and no actions left, the next CineCliUpdateCamera answers that
// camera once and then ends the cinematic.
void Stop(CineScript* script) {
    script->flags |= CINE_SCRIPT_ENDING;
    script->angleKeys.clear();
    script->fovKeys.clear();
    script->lookKeys.clear();
    script->actions.clear();
    script->angle = script->initialAngle;
    std::copy(script->initialLookAt, script->initialLookAt + 3, script->lookAt);
    script->fov = script->initialFov;
}

// A running cinematic ends as on a restart.
void EndRunning(CineCliContext& context) {
    // Script chunks and starts come here whether or not a cinematic runs, so having no script is
    // the normal case and is not logged.
    if (!context.script)
        return;
    LogMsgA(0, "Cinematic already running (map #%d)", int(s_world->mapId()));
    Stop(context.script);
    End(context, true);
}

// The script the message needs; null (logged) when the server sent it without one.
CineScript* Needed(uint32_t msg) {
    CineScript* script = CineCtx().script;
    if (!script)
        LogMsgA(2, "Cinematic message %u without a script: ignored", msg);
    return script;
}

// Places the camera on a sphere around the look-at from distance, yaw and pitch. With distance
// 100, yaw 0 and pitch 0 it stands at x + 100, the same y, and z minus heightOffset.
void Camera(CineScript* script, float position[3], float lookAt[3], float* fov) {
    const float* look = script->lookAt;
    const CineAngle& angle = script->angle;
    std::copy(look, look + 3, lookAt);
    if (angle.distance == 0) {
        // Not a valid camera: the last one stays.
        if (!script->zeroDistanceLogged) {
            // Logged once per run of zero-distance frames; the next valid distance clears the
            // mark, so a later run is logged again.
            LogMsgA(2,
                    "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                    "lookAtStart=(%g,%g,%g), flags=%x",
                    int(s_world->missionId()), double(script->time), double(look[0]),
                    double(look[1]), double(look[2]), double(angle.distance), double(angle.yaw),
                    int(angle.flagsByte), double(script->initialLookAt[0]),
                    double(script->initialLookAt[1]), double(script->initialLookAt[2]),
                    script->flags);
            script->zeroDistanceLogged = true;
        }
    } else {
        script->zeroDistanceLogged = false;
        // The horizontal part of the distance: at a pitch of 60 degrees a distance of 100 leaves
        // 50 in the plane, and sin(pitch) takes about 86.6 off z.
        const float flat = angle.distance * std::cos(angle.pitch);
        script->lastCamera[0] = look[0] + flat * std::cos(angle.yaw);
        script->lastCamera[1] = look[1] + flat * std::sin(angle.yaw);
        script->lastCamera[2] =
            look[2] - angle.distance * std::sin(angle.pitch) - script->heightOffset;
    }
    // Answers the kept position in both cases, so a zero distance freezes the camera while the
    // look-at still follows the script.
    std::copy(script->lastCamera, script->lastCamera + 3, position);
    // Values from 30 to 135 degrees pass, both ends included. Others are replaced, not clamped:
    // 0.4 radians, about 23 degrees, answers 75 degrees and not 30.
    const float current = script->fov;
    *fov = current >= std::numbers::pi_v<float> / 6 && current <= FOV_ANSWER_MAX ? current
                                                                                 : CINE_DEFAULT_FOV;
}

// A stop without a script is ignored without a log line, unlike the messages that go through
// Needed. The end event comes later, from the next camera update.
int OnStop(const uint8_t*, void*) {
    if (CineScript* script = CineCtx().script)
        Stop(script);
    return 1;
}

int OnValue(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    CineCliValueEvent event;
    // The fields are read in sequence, so the order of these calls must match the field order in
    // r254.
    event.a = reader.Word();
    event.b = reader.Word();
    CineScript* script = CineCtx().script;
    // A script that was parsed but has not entered the mode does not pass values on.
    if (script && (script->flags & CINE_SCRIPT_IN_MODE))
        Broadcast(UI_MSG_CINEMATIC_VALUE, &event);
    return 1;
}

int OnRunScene(const uint8_t* record, void*) {
    if (CineScript* script = Needed(CINE_SRV_RUN_SCENE))
        CineRunScene(script, netclidesc::Reader(record).Word());
    return 1;
}

// Starts with an empty script and enters the mode at once, where OnScript only prepares a script
// and leaves entering to OnResume.
int OnStart(const uint8_t* record, void*) {
    const uint32_t flag = netclidesc::Reader(record).Word();
    CineCliContext& context = CineCtx();
    EndRunning(context);
    // Chunks of a script still being gathered are thrown away, or they would become the head of
    // the next one.
    context.data.clear();
    context.script = NewScript();
    EnterMode(context.script, false);
    if (flag)
        Broadcast(UI_MSG_CINEMATIC_BEGIN_FLAG, nullptr);
    return 1;
}

int OnCharacter(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t token = reader.Word();
    const uint32_t agent = reader.Word();
    const std::u16string name = reader.Text(CINE_TOKEN_NAME_CHARS);
    CineScript* script = Needed(CINE_SRV_CHARACTER);
    if (!script)
        return 1;
    // An offset is kept rather than a pointer, since the pool may move when it grows. If the pool
    // holds 4 units, this name starts at 4 and its closing zero lets it be read as a plain string.
    // A token sent again gets the new agent and name.
    const uint32_t offset = uint32_t(script->pool.size());
    script->pool += name;
    script->pool.push_back(u'\0');
    script->chars[token] = {agent, offset};
    return 1;
}

int OnResume(const uint8_t*, void*) {
    if (CineScript* script = Needed(CINE_SRV_RESUME))
        EnterMode(script, true);
    return 1;
}

// Gathers the script over several messages; one with a count of 0 closes it. Chunks of 1024, 300
// and 0 bytes parse 1324 bytes. The finished script waits in the context, outside the mode, until
// message 258.
int OnScript(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t count = reader.Word();
    const uint8_t* bytes = reader.Bytes(count);
    CineCliContext& context = CineCtx();
    // Already the first chunk ends a running cinematic, not just the closing message.
    EndRunning(context);
    if (count) {
        // A total of exactly CINE_SCRIPT_MAX_BYTES is still taken; one byte more drops the chunk
        // and all that was gathered before it.
        if (context.data.size() + count > CINE_SCRIPT_MAX_BYTES) {
            LogMsgA(2, "Cinematic script past %u bytes: dropped", CINE_SCRIPT_MAX_BYTES);
            context.data.clear();
            return 1;
        }
        context.data.insert(context.data.end(), bytes, bytes + count);
        return 1;
    }
    CineScript* script = NewScript();
    // The script joins the context only after parsing, so code reached from the parser finds none
    // through CineCtx.
    CineParse(context.data.data(), uint32_t(context.data.size()), script);
    context.data.clear();
    context.script = script;
    return 1;
}

// Lets the pending timed actions play out: CineCliUpdateCamera ends the cinematic once the list is
// empty, whereas OnStop empties it at once.
int OnEndWhenDone(const uint8_t*, void*) {
    if (CineScript* script = Needed(CINE_SRV_END_WHEN_DONE))
        script->flags |= CINE_SCRIPT_ENDING;
    return 1;
}

// The handlers read these fields in the order given here, with Word() for U8, U16, U32 and counts
// alike. A field added or moved here needs the same change in its handler.
NETCLI_DESC(c97, CINE_CLI_SKIP);
NETCLI_DESC(r253, CINE_SRV_STOP);
NETCLI_DESC(r254, CINE_SRV_VALUE, U8, U8);
NETCLI_DESC(r255, CINE_SRV_RUN_SCENE, U8);
NETCLI_DESC(r256, CINE_SRV_START, U8);
NETCLI_DESC(r257, CINE_SRV_CHARACTER, U32, U16, Str(CINE_TOKEN_NAME_CHARS));
NETCLI_DESC(r258, CINE_SRV_RESUME);
NETCLI_DESC(r259, CINE_SRV_SCRIPT, Count(CINE_SCRIPT_CHUNK_BYTES), ARRAY);
NETCLI_DESC(r260, CINE_SRV_END_WHEN_DONE);

const MsgSendEntry SEND_TABLE[] = {NETCLI_ENTRY(c97)};
// Ties the row counts in the header to the tables, since registration passes the constants and not
// the table sizes.
static_assert(sizeof(SEND_TABLE) / sizeof(SEND_TABLE[0]) == CINE_SEND_ROWS);

const MsgRecvEntry RECV_TABLE[] = {
    NETCLI_RECV(r253, OnStop),   NETCLI_RECV(r254, OnValue),       NETCLI_RECV(r255, OnRunScene),
    NETCLI_RECV(r256, OnStart),  NETCLI_RECV(r257, OnCharacter),   NETCLI_RECV(r258, OnResume),
    NETCLI_RECV(r259, OnScript), NETCLI_RECV(r260, OnEndWhenDone),
};
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == CINE_RECV_ROWS);

} // namespace

const CineCliWorld& CineWorld() {
    return *s_world;
}

// Never fails for lack of a context: the first use where the slot is empty registers the procs,
// creates one and stores it. The exported functions can therefore be called before any start-up
// step.
CineCliContext& CineCtx() {
    if (void* context = PropGet(PROP_SLOT_CINEMATIC))
        return *static_cast<CineCliContext*>(context);
    CineCliRegisterSlot();
    void* context = ContextCreate();
    PropSet(PROP_SLOT_CINEMATIC, context);
    return *static_cast<CineCliContext*>(context);
}

void CineCliRegisterSlot() {
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_CINEMATIC, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_CINEMATIC, ContextDestroy);
        return true;
    }();
    (void)registered;
}

void CineCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND_TABLE, CINE_SEND_ROWS, RECV_TABLE,
                       CINE_RECV_ROWS);
}

const MsgSendEntry* CineCliSendDescs(unsigned* count) {
    *count = CINE_SEND_ROWS;
    return SEND_TABLE;
}

const MsgSendEntry* CineCliRecvDescs(unsigned* count) {
    // Built on the first call and kept for the program's life, so the returned pointer stays
    // valid.
    static const std::vector<MsgSendEntry> s_descs =
        NetCliRecvEntriesAsSend(RECV_TABLE, CINE_RECV_ROWS);
    *count = unsigned(s_descs.size());
    return s_descs.data();
}

uint32_t CineCliIsActive() {
    return CineCtx().script ? 1 : 0;
}

// Order matters: a late map joins first, then the script advances, the camera is answered, and
// only then may the script end. The frame that reports CINE_CAMERA_FINISHED thus still carries a
// real camera; the next one gets zeros.
void CineCliUpdateCamera(float elapsed, float position[3], float lookAt[3], float* fov,
                         uint32_t* flags) {
    CineCliContext& context = CineCtx();
    CineScript* script = context.script;
    *flags = 0;
    if (!script) {
        std::fill(position, position + 3, 0.0f);
        std::fill(lookAt, lookAt + 3, 0.0f);
        *fov = 0;
        return;
    }
    if ((script->flags & CINE_SCRIPT_MAP_PENDING) && s_world->mapIsCreated()) {
        script->flags &= ~CINE_SCRIPT_MAP_PENDING;
        s_world->mapCinematicBegin();
    }
    CineAdvance(script, elapsed);
    Camera(script, position, lookAt, fov);
    if (script->flags & CINE_SCRIPT_LOOK_MOVING)
        *flags |= CINE_CAMERA_LOOK_MOVING;
    // ENDING alone is not enough, since actions still pending hold the end back.
    if ((script->flags & CINE_SCRIPT_ENDING) && script->actions.empty()) {
        // Destroys the script, so nothing below may use the pointer.
        End(context, true);
        *flags |= CINE_CAMERA_FINISHED;
    }
}

// Only asks the server; the local script runs on until a message ends it. The answer is 0 whether
// or not anything was sent.
uint32_t CineCliRequestSkip() {
    if (!CineCtx().script)
        return 0;
    const uintptr_t slots[] = {CINE_CLI_SKIP};
    s_world->send(slots, 1);
    return 0;
}

// Can be called with nothing running. Half-gathered script bytes and the agent id go too, as both
// belong to the lost connection and would mix with the next one.
void CineCliReset() {
    CineCliContext& context = CineCtx();
    if (context.script)
        End(context, false);
    context.data.clear();
    context.agent = 0;
}

void CineCliServicesInstall() {
    // Static, so the table's address stays valid after this function returns.
    static const MissionCliCineServices services = {.reset = CineCliReset};
    MissionCliCineServicesInstall(&services);
}

uint32_t CineCliGetAgent() {
    return CineCtx().agent;
}

// Both outputs are nulled first, so a refused agent gets no callback. The client pointer stays
// null even for an accepted one, because the agent id is kept in the context.
void CineCliFactory(uint32_t agent, uint32_t, uint32_t serverData, AgentNotifyProc* notify,
                    void** client, float[3], uint32_t[3]) {
    *client = nullptr;
    *notify = nullptr;
    if (serverData) {
        LogMsgA(2, "Cinematic agent %u carries server data: not taken", agent);
        return;
    }
    CineCtx().agent = agent;
    *notify = CineCliOnNotify;
}

// A creation stores the id the factory has already set; a removal makes CineCliGetAgent answer 0
// again. Other kinds are ignored.
void CineCliOnNotify(const AgentNotifyRecord* record) {
    if (record->kind == AGENT_NOTIFY_CREATED)
        CineCtx().agent = record->agent;
    else if (record->kind == AGENT_NOTIFY_REMOVED)
        CineCtx().agent = 0;
}

// May fire when the script has no voice line or is already gone; both are ignored. The event
// borrows the script's string, so its text pointer lasts only as long as that string is unchanged.
void CineCliOnVoiceLine(uintptr_t) {
    CineScript* script = CineCtx().script;
    if (!script || script->voiceLine.empty())
        return;
    const CineCliTextEvent event = {script->voiceLine.c_str(), CINE_LINE_MS};
    Broadcast(UI_MSG_CINEMATIC_TEXT, &event);
}

// The table is not copied: it must outlive its use, and a test should pass null before its own
// goes away.
void CineCliSetWorldForTest(const CineCliWorld* world) {
    s_world = world ? world : &ENGINE;
}

const CineCliWorld& CineCliEngineWorld() {
    return ENGINE;
}
