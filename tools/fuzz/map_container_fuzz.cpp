// libFuzzer target for map files: any bytes as a received stored map, expanded as the
// downloader does, and as an expanded map, imported as a load does. Neither may touch memory
// outside its buffers or reach an assertion; an expansion that succeeds must give a container
// of type 3 whose import either builds a map or fails cleanly.
#include "base/services/riff.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        ImgStartup();
        return true;
    }();
    (void)s_started;
    if (!size || size > (1u << 22))
        return 0;
    MsProgress progress(nullptr, 0);
    if (Map* map = MapImport(MAP_TYPE_CLIENT, u"fuzz.map", uint32_t(size), data, &progress))
        MapDestroy(map);
    TArray<uint8_t> expanded;
    if (!MapBloat(u"fuzz.map", uint32_t(size), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                  &expanded, nullptr, 0)) {
        if (expanded.Count())
            FuzzFail("map_container_fuzz", "a failed expansion appended bytes");
        return 0;
    }
    if (RiffGetType(expanded.Count(), expanded.Ptr()) != 3)
        FuzzFail("map_container_fuzz", "an expansion wrote another container type");
    if (Map* map =
            MapImport(MAP_TYPE_CLIENT, u"fuzz.map", expanded.Count(), expanded.Ptr(), &progress))
        MapDestroy(map);
    if (progress.Depth() != 1)
        FuzzFail("map_container_fuzz", "the progress stack was left unbalanced");
    return 0;
}
