#include "engine/gr/grapi.h"
#include "hv/pref/prefinfo.h"

void PrefCalcRecommendedGraphics(uint32_t caps, uint32_t videoMemory, uint32_t levelA,
                                 uint32_t levelB, PrefRecommendedGraphics* out) {
    // Rounded megabytes, in 64 bits so memory near 4 GB does not wrap to nothing.
    const uint64_t megabytes = (uint64_t(videoMemory) + 0x80000) >> 20;
    const bool s = caps & GR_CAPS_HW_TRANSFORM;
    const bool caps8000 = caps & GR_CAPS_PIXEL_11;
    const bool caps800000 = caps & GR_CAPS_VERTEX_PROGRAMS;

    uint32_t* field = out->field;
    field[PREF_GRAPHICS_CHECK_BOX] = caps8000 && caps800000 && levelA >= 2;
    field[PREF_GRAPHICS_POST_PROCESS] = caps8000 && megabytes >= 64 && caps800000 && levelA >= 1;

    uint32_t reflections = 0;
    if (s && megabytes >= 32)
        reflections = levelB < 1 ? 1 : levelB == 1 ? 2 : 3;
    field[PREF_GRAPHICS_REFLECTIONS] = reflections;

    field[PREF_GRAPHICS_SHADOW_QUALITY] = megabytes > 32 && levelB >= 1 ? 2 : 1;

    uint32_t terrain = 1;
    if (megabytes >= 16 && s && (levelA || levelB))
        terrain = megabytes > 32 && caps8000 ? 3 : 2;
    field[PREF_GRAPHICS_TERRAIN_QUALITY] = terrain;

    field[PREF_GRAPHICS_TEXTURE_LOD] = megabytes <= 8 ? 2 : megabytes <= 16 ? 1 : 0;
}

void PrefGetRecommendedGraphics(bool useDevice, PrefRecommendedGraphics* out) {
    uint32_t caps, videoMemory, levelA, levelB;
    if (useDevice) {
        caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
        videoMemory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
        levelA = GrDeviceGetMetric(nullptr, GR_METRIC_LEVEL_A);
        levelB = GrDeviceGetMetric(nullptr, GR_METRIC_LEVEL_B);
    } else {
        // A failed query leaves both zero, which recommends the lightest settings.
        GrDeviceGetAdapterInfo(0, 0, 0, nullptr, &caps, &videoMemory);
        levelA = 1;
        levelB = 1;
    }
    PrefCalcRecommendedGraphics(caps, videoMemory, levelA, levelB, out);
}
