// The mission manifests and their cache. Not built yet: the rows are taken so that the
// connection stays, their content is dropped (said once), and there is no cache to check,
// ask for or forget.
#include <atomic>

#include "base/rtl/log.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"

namespace {

int NotBuilt(const uint8_t* record) {
    static std::atomic<bool> s_reported{false};
    if (!s_reported.exchange(true))
        LogMsgA(2, "Mission manifests not built: message %u and the like are dropped.",
                unsigned(record[0] | record[1] << 8));
    return 1;
}

} // namespace

void MissionCliManifestOnConnect() {}

void MissionCliManifestReset() {}

void MissionCliManifestCheck() {}

void MissionCliManifestForgetKnown() {}

int MissionCliOnManifestData(const uint8_t* record, void*) {
    return NotBuilt(record);
}

int MissionCliOnManifestStart(const uint8_t* record, void*) {
    return NotBuilt(record);
}

int MissionCliOnManifestPhase(const uint8_t* record, void*) {
    return NotBuilt(record);
}

int MissionCliOnManifestVersions(const uint8_t* record, void*) {
    return NotBuilt(record);
}
