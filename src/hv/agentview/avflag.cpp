/*
 * Keeps one ghost pointer per flag number in a shared list that grows on demand, where null means
 * that no marker stands. Setting a flag clears its old marker, then starts a new effect at the
 * ground's height and stores it. If an effect ends by itself, its destroy callback empties the
 * slot, so the list does not keep a dead pointer.
 */
#include "hv/agentview/avflag.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avtrigger.h"

namespace {

// Indexed by flag number; flags 1 and 4 to 7 share one file.
constexpr uint32_t FLAG_FILES[AV_FLAGS] = {254690, 254695, 254696, 254697,
                                           254695, 254695, 254695, 254695};
constexpr float GROUND_QUERY_RADIUS = 1.0f;

std::vector<AvGhost*>& Ghosts() {
    static std::vector<AvGhost*> s_ghosts;
    return s_ghosts;
}

// The callback comes off first, so this destroy does not enter OnEnded; the caller empties the
// slot itself.
void Stop(AvGhost* ghost) {
    GhostSetDestroyCallback(ghost, nullptr);
    GhostDestroy(ghost);
}

// A flag's effect ended by itself.
void OnEnded(void* ghost) {
    std::vector<AvGhost*>& ghosts = Ghosts();
    size_t index = 0;
    while (index < ghosts.size() && ghosts[index] != ghost)
        ++index;
    ASSERTMSG(index != ghosts.size(), "index != count");
    ghosts[index] = nullptr;
}

} // namespace

uint32_t AvFlagGetFile(uint32_t flag) {
    ASSERTMSG(flag < AV_FLAGS, "flag < AV_FLAGS");
    return FLAG_FILES[flag];
}

void AvFlagSet(uint32_t flag, const AvFlagPlace& place) {
    const uint32_t file = AvFlagGetFile(flag);
    AvFlagClear(flag);
    if (!ManagerIsInterfaceShown())
        return;
    std::vector<AvGhost*>& ghosts = Ghosts();
    // Setting flag 5 first makes six slots, the first five null.
    if (ghosts.size() <= flag)
        ghosts.resize(flag + 1, nullptr);
    const MapPos pos = {place.x, place.y, place.plane, 0};
    const float point[3] = {place.x, place.y, AvGround().altitude(pos, GROUND_QUERY_RADIUS)};
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    // The infinite duration keeps the marker standing until it is cleared or replaced.
    AvGhost* ghost = GhostCreateAtPoint(path, 0, std::numeric_limits<float>::infinity(), point,
                                        AV_FLAG_GHOST_FLAGS);
    // The archive may lack the file: the flag then shows nothing.
    if (!ghost) {
        LogMsgA(2, "AgentView: flag %u marker file %u did not start", flag, file);
        return;
    }
    GhostSetDestroyCallback(ghost, OnEnded);
    ghosts[flag] = ghost;
}

void AvFlagClear(uint32_t flag) {
    std::vector<AvGhost*>& ghosts = Ghosts();
    // A number past the list's end was not set yet, so it counts as cleared.
    if (flag >= ghosts.size() || !ghosts[flag])
        return;
    Stop(ghosts[flag]);
    ghosts[flag] = nullptr;
}

bool AvFlagIsShown(uint32_t flag) {
    return flag < Ghosts().size() && Ghosts()[flag];
}

void AvFlagShutdown() {
    Ghosts().clear();
    Ghosts().shrink_to_fit();
}
