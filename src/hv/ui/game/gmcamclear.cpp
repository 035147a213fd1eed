// Stand-in until the terrain clearance is built: nothing is limited or lifted.
#include <cstring>

#include "hv/ui/game/gmcamint.h"

float GmCamLimitPitch(GmCamState&, const float[2], float pitch, float, const float[3]) {
    return pitch;
}
float GmCamLimitSlope(GmCamState&, const float[2], float slope, float, const float[3]) {
    return slope;
}
void GmCamSweepTerrain(const float point[3], float, float out[3]) {
    std::memcpy(out, point, 3 * sizeof(float));
}
bool GmCamSweepTriangle(const float[3], float, const float[3], float, const float[3][3], float*) {
    return false;
}
GmCamController* GmCamCreateFree(GmCamState&) {
    return nullptr;
}
