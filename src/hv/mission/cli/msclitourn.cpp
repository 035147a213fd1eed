// Tournaments the game server shows. Not built yet: the rows are taken so that the
// connection stays, their content is dropped (said once), and no tournament is known.
#include <atomic>

#include "base/rtl/log.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"

namespace {

int NotBuilt(const uint8_t* record) {
    static std::atomic<bool> s_reported{false};
    if (!s_reported.exchange(true))
        LogMsgA(2, "Mission tournaments not built: message %u and the like are dropped.",
                unsigned(record[0] | record[1] << 8));
    return 1;
}

} // namespace

const MissionCliTournament* MissionCliGetTournament(uint32_t) {
    return nullptr;
}

int MissionCliOnTournBatchBegin(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournBatchEnd(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournAdd(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournRemove(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournFreeRounds(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournReplace(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournPartyAdd(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournPartyRemove(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournPartyUpdate(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournMatch(const uint8_t* record, void*) {
    return NotBuilt(record);
}
int MissionCliOnTournRound(const uint8_t* record, void*) {
    return NotBuilt(record);
}
