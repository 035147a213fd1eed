// The mission manifests' connection hooks. The manifest code is not built yet: a connection
// has nothing to ask for and its loss nothing to forget.
#include "hv/mission/cli/mscliint.h"

void MissionCliManifestOnConnect() {}

void MissionCliManifestReset() {}
