// The path-map chunk's body: a count of planes, then one path map per plane in plane order,
// each built from its run of the collected walls, portals and seeds.
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathbuild.h"

// Leaves room for a count in out, then walks the planes from 0, cutting each plane's run from the
// walls, portals and seeds and handing the three runs to PathBuildPlane with the output and one
// shared portal table. The three inputs must be grouped by plane in rising order, since each
// cursor only moves forward. The walls alone decide when the loop ends. Each way out of the loop
// passes the line that fills in the count, so a failed build still tells how many planes
// succeeded.
bool PathBuildMaps(uint32_t stage, uint32_t expectedPlanes, unsigned segmentCount,
                   const IPath::IBuild::Segment* segments, unsigned portalCount,
                   const IPath::IBuild::PortalInput* portals, unsigned seedCount,
                   const IPath::IBuild::SeedPoint* seeds, MsProgress* progress,
                   TArray<uint8_t>* out) {
    using namespace IPath::IBuild;
    // Kept as an offset because out grows while the planes are written and its block may move.
    const unsigned countAt = out->Count();
    StoreU32(out->Grow(4), 0);
    CPortalTable table;
    unsigned segmentSeek = 0, portalSeek = 0, seedSeek = 0;
    uint32_t built = 0;
    bool ok = true;
    for (uint32_t plane = 0;; ++plane) {
        // Returns one past the run's last item, or seek itself when the plane has none. For
        // indices 0, 0, 0, 0, 1, 1, 1, 1, plane 0 takes 0 to 4 and plane 1 takes 4 to 8.
        const auto runOf = [plane](unsigned seek, unsigned count, auto planeOf) {
            unsigned end = seek;
            while (end < count && planeOf(end) == plane)
                ++end;
            return end;
        };
        const unsigned segmentEnd = runOf(segmentSeek, segmentCount, [&](unsigned i) {
            return uint32_t(int32_t(int16_t(segments[i].mapIndex)));
        });
        const unsigned portalEnd =
            runOf(portalSeek, portalCount, [&](unsigned i) { return uint32_t(portals[i].plane); });
        const unsigned seedEnd =
            runOf(seedSeek, seedCount, [&](unsigned i) { return seeds[i].mapIndex; });
        if (progress)
            progress->BeginTask(plane == 0 ? 1.0f : 0.0f);
        const bool planeBuilt = PathBuildPlane(
            stage, plane, segmentEnd - segmentSeek, segments + segmentSeek, portalEnd - portalSeek,
            portals + portalSeek, seedEnd - seedSeek, seeds + seedSeek, progress, &table, out);
        if (progress)
            progress->EndTask();
        if (!planeBuilt) {
            LogMsgA(2, "Failed to build path map for map index %d", int(plane));
            ok = false;
            break;
        }
        ++built;
        segmentSeek = segmentEnd;
        portalSeek = portalEnd;
        seedSeek = seedEnd;
        // Tested after the build, so plane 0 is tried once even when there are no walls at all.
        if (segmentSeek == segmentCount)
            break;
        // Walls come from props in the map's data: a run that skips a plane fails the build
        // instead of ending the program.
        if (uint32_t(int32_t(int16_t(segments[segmentSeek].mapIndex))) != plane + 1) {
            LogMsgA(2, "Path walls skip from map index %d to %d", int(plane),
                    int(int16_t(segments[segmentSeek].mapIndex)));
            ok = false;
            break;
        }
    }
    StoreU32(out->Ptr() + countAt, built);
    // Skipped after an earlier failure, which has logged its own reason. More planes than expected
    // is no error.
    if (ok && built < expectedPlanes) {
        LogMsgA(2,
                "This map has %u pathable props but only %u pathing maps were built. This can "
                "happen when there are props that have nothing but degenerate pathing segments. "
                "Check for props that have been placed in ways that would invalidate their "
                "pathing.  For example a horizontal walkable plane that has been rotated making it "
                "vertical would cause this error.Check MapEdit.log for the locations of the "
                "degenerate pathing data.",
                unsigned(expectedPlanes), unsigned(built));
        ok = false;
    }
    return ok;
}
