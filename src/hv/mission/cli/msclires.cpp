// The resume record: archive file id 11, 73 bytes, written while the server lets the instance
// be resumed, so that a client restarted within ten minutes can rejoin it. Everything read
// back is checked before it is trusted: size, version, build, CRC, age and the join words.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/product.h"
#include "base/rtl/rtltime.h"
#include "engine/event/eventapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"

namespace {

// Unpack refuses a record whose first byte differs from this, so a change of the layout below
// needs a new value here.
constexpr uint8_t RESUME_VERSION = 1;
// The limit itself still passes: a record stamped at minute 1000 is accepted at 1010 and refused
// at 1011.
constexpr uint32_t RESUME_MAX_AGE_MINUTES = 10;
// Each rewrite carries a new minute stamp, so the age counts from the last rewrite and not from
// the join.
constexpr float RESUME_PERIOD_SECONDS = 60.0f;

// Record offsets.
enum : unsigned {
    // Fields follow one another without padding, so the 32-bit values sit at odd offsets and go
    // through StoreU32 and LoadU32. The address ends at 17 + 24 = 41 and the key at 49 + 16 = 65.
    RESUME_VERSION_AT = 0,
    RESUME_BUILD = 1,
    RESUME_SERVER = 5,
    RESUME_MISSION = 9,
    RESUME_RESUMABLE = 13,
    RESUME_ADDRESS = 17, // 24 bytes
    RESUME_VALUE = 41,
    RESUME_DEFAULT = 45,
    RESUME_KEY = 49, // 16 bytes
    RESUME_MINUTES = 65,
    RESUME_CRC = 69,
    RESUME_BYTES = 73,
};

struct ResumeRecord {
    MissionJoin join;
    uint8_t key[16];
};

// A pointer, so that tests can put their own clock behind both the stamp and the age check.
uint32_t (*s_minutes)() = TimeGetMinutes;

struct StandIn {
    bool set = false;
    ResumeRecord record = {};
};

StandIn& TheStandIn() {
    static StandIn s_standIn;
    return s_standIn;
}

// The CRC covers the 69 bytes before it, so it has to be stored after every other field.
void Pack(const MissionJoin& join, const uint8_t key[16], uint32_t minutes,
          uint8_t out[RESUME_BYTES]) {
    out[RESUME_VERSION_AT] = RESUME_VERSION;
    StoreU32(out + RESUME_BUILD, ProductGetBuild());
    StoreU32(out + RESUME_SERVER, join.serverValue);
    StoreU32(out + RESUME_MISSION, join.mission);
    StoreU32(out + RESUME_RESUMABLE, join.resumable);
    std::memcpy(out + RESUME_ADDRESS, join.address, MISSION_ADDRESS_BYTES);
    StoreU32(out + RESUME_VALUE, join.value);
    StoreU32(out + RESUME_DEFAULT, join.defaultFlag);
    std::memcpy(out + RESUME_KEY, key, 16);
    StoreU32(out + RESUME_MINUTES, minutes);
    StoreU32(out + RESUME_CRC, Crc32(0, out, RESUME_CRC));
}

// A record from the archive; anything that could be damaged or stale is refused.
bool Unpack(const uint8_t* bytes, uint32_t size, ResumeRecord* out) {
    // The size is tested first because the reads after it rely on all 73 bytes being there.
    if (size != RESUME_BYTES || bytes[RESUME_VERSION_AT] != RESUME_VERSION ||
        LoadU32(bytes + RESUME_BUILD) != ProductGetBuild() ||
        LoadU32(bytes + RESUME_CRC) != Crc32(0, bytes, RESUME_CRC))
        return false;
    const uint32_t now = s_minutes();
    const uint32_t written = LoadU32(bytes + RESUME_MINUTES);
    // A stamp later than the present, as after the clock was set back, is refused before the
    // subtraction could wrap.
    if (now < written || now - written > RESUME_MAX_AGE_MINUTES)
        return false;
    MissionJoin& join = out->join;
    join = MissionJoin();
    join.serverValue = LoadU32(bytes + RESUME_SERVER);
    join.mission = LoadU32(bytes + RESUME_MISSION);
    join.resumable = LoadU32(bytes + RESUME_RESUMABLE);
    std::memcpy(join.address, bytes + RESUME_ADDRESS, MISSION_ADDRESS_BYTES);
    join.value = LoadU32(bytes + RESUME_VALUE);
    join.defaultFlag = LoadU32(bytes + RESUME_DEFAULT);
    std::memcpy(out->key, bytes + RESUME_KEY, 16);
    // A CRC only says the bytes are as written: the join words must also be ones a join takes.
    return join.mission < MISSIONS && join.resumable <= 1 && join.defaultFlag <= 1;
}

bool ReadResumeRecord(ResumeRecord* out) {
    if (TheStandIn().set) {
        *out = TheStandIn().record;
        return true;
    }
    HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t size = 0;
    const uint8_t* bytes = FileLock(file, &size);
    // Unpack copies all it needs into out, so the lock can be released and the file closed
    // straight after.
    const bool valid = bytes && Unpack(bytes, size, out);
    if (bytes)
        FileUnlock(file, bytes);
    HandleClose(file);
    return valid;
}

// Every run adds the timer for the next one, which keeps the record fresh until the flag is
// cleared.
void ResumeTimer(const EventDispatchRecord*, const void*) {
    if (!(MissionCliGetContext()->stateFlags & MISSION_STATE_RESUME_TIMER))
        return;
    MissionCliWriteResumeRecord();
    EventTimerAdd(RESUME_PERIOD_SECONDS, ResumeTimer, 0);
}

} // namespace

void MissionCliWriteResumeRecord() {
    const MissionCliContext& context = *MissionCliGetContext();
    // An earlier record must not outlive the permission to resume, so it is deleted here and not
    // just left without an update.
    if (!context.join.resumable || (context.stateFlags & MISSION_STATE_ALT_CONTENT)) {
        MissionCliDeleteResumeRecord();
        return;
    }
    uint8_t record[RESUME_BYTES];
    Pack(context.join, context.characterKey, s_minutes(), record);
    HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, record, sizeof(record));
    HandleClose(file);
}

void MissionCliStartResumeTimer() {
    MissionCliContext& context = *MissionCliGetContext();
    // Read before the flag is set on the next line; afterwards it would be true each time and no
    // timer would start.
    const bool running = context.stateFlags & MISSION_STATE_RESUME_TIMER;
    context.stateFlags |= MISSION_STATE_RESUME_TIMER;
    MissionCliWriteResumeRecord();
    // A second 397 rewrites the record; one timer is enough.
    if (!running && EventContextHasActive())
        EventTimerAdd(RESUME_PERIOD_SECONDS, ResumeTimer, 0);
}

void MissionCliStopResumeTimer() {
    MissionCliContext& context = *MissionCliGetContext();
    if (!(context.stateFlags & MISSION_STATE_RESUME_TIMER))
        return;
    // With the flag cleared, a run that still comes returns at once and adds no further timer.
    context.stateFlags &= ~MISSION_STATE_RESUME_TIMER;
    if (EventContextHasActive())
        EventTimerRemove(ResumeTimer, 0);
}

// Returns false and joins nothing when no valid record exists. The guild client is told before the
// join starts.
bool MissionCliResume() {
    ResumeRecord record;
    if (!ReadResumeRecord(&record))
        return false;
    GuildCliOnResume();
    const MissionJoin& join = record.join;
    MissionCliJoin(join.serverValue, join.mission, join.resumable, join.address, join.value,
                   join.defaultFlag, MISSION_ORIGIN_RESUME);
    return true;
}

// The null test comes first, so a null key gives false without reading the archive.
bool MissionCliResumeMatchesKey(const uint8_t key[16]) {
    ResumeRecord record;
    return key && ReadResumeRecord(&record) && !std::memcmp(record.key, key, 16);
}

// Fills all 24 bytes either way; without a valid record the caller gets zeros.
void MissionCliGetResumeAddress(uint8_t address[24]) {
    ResumeRecord record;
    if (ReadResumeRecord(&record))
        std::memcpy(address, record.join.address, MISSION_ADDRESS_BYTES);
    else
        std::memset(address, 0, MISSION_ADDRESS_BYTES);
}

void MissionCliGetReconnectAddress(ExeAddr* out) {
    uint8_t address[MISSION_ADDRESS_BYTES];
    MissionCliGetResumeAddress(address);
    NetCliAddrFromBytes(address, out);
}

void MissionCliDeleteResumeRecord() {
    TheStandIn().set = false;
    FileDeleteId(nullptr, MISSION_RESUME_FILE_ID);
}

void MissionCliSetMinutesForTest(uint32_t (*minutes)()) {
    s_minutes = minutes ? minutes : TimeGetMinutes;
}

// Whatever an earlier call set is dropped first, so a null key clears and a null server leaves the
// default address.
void MissionCliSetReconnectStandIn(const uint8_t key[16], const ExeAddr* server) {
    StandIn& standIn = TheStandIn();
    standIn = StandIn();
    if (!key)
        return;
    standIn.set = true;
    std::memcpy(standIn.record.key, key, 16);
    if (server)
        NetCliAddrToBytes(server, standIn.record.join.address);
}
