// libFuzzer target for the cinematic camera: the input is the script's camera frame by frame
// (eye, target and field of view as any bit patterns, a flags byte and a frame time), played
// through the camera's cinematic controller. Whatever the script says, the camera keeps a
// field of view, its rig stays on finite points once placed and the end of the script hands the
// camera back to the following camera.
#include "gmcam_fuzz.h"

namespace {

gmcamfuzz::Reader* s_reader = nullptr;
bool s_ended = false;

void Script(float, float eye[3], float target[3], float* fov, uint32_t* flags) {
    gmcamfuzz::Reader& in = *s_reader;
    for (int i = 0; i < 3; ++i)
        eye[i] = in.F32();
    for (int i = 0; i < 3; ++i)
        target[i] = in.F32();
    *fov = in.F32();
    *flags = in.U8() & 3;
    s_ended = s_ended || (*flags & 1);
}

// Placed (finite) or never placed yet (unset).
bool Sound(const GmCamSmoother& smoother) {
    bool finite = true, unset = true;
    for (float value : smoother.current) {
        finite = finite && std::isfinite(value);
        unset = unset && value == GM_CAM_UNSET;
    }
    return finite || unset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gmcamfuzz::Begin();
    gmcamfuzz::Reader in{data, size};
    s_reader = &in;
    s_ended = false;
    gmcamfuzz::MakeAgent(7, 2000, 2000, -10, 0, 100);
    GmCamSetAgent(7);
    GmCamSetCineSourceForTest(Script);
    GmCamSetMode(GM_CAM_REQUEST_CINEMATIC, 1);
    while (in.More() && !s_ended) {
        const float seconds = in.Range(0, 0.25f);
        gmcamfuzz::Frame(seconds, "gmcam_cine_fuzz");
        const GmCamState& state = GmCamGetState();
        if (!Sound(state.eyeSmoother) || !Sound(state.aimSmoother) || !Sound(state.targetSmoother))
            FuzzFail("gmcam_cine_fuzz", "the rig left the numbers");
    }
    if (s_ended && (GmCamGetMode(GM_CAM_REQUEST_CINEMATIC) || GmCamGetKind() != GM_CAM_KIND_FOLLOW))
        FuzzFail("gmcam_cine_fuzz", "the ended script kept the camera");
    gmcamfuzz::End();
    return 0;
}
