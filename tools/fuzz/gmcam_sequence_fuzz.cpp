// libFuzzer target for the game camera's operations in any order: requests, agents made and
// removed, markers known and unknown, look-at targets, tracked effects (the server's ids and
// keys), mouse drags and wheel notches, turn rates, shakes with the server's values, resets
// and frames of any length. The camera never reaches an assertion, answers every view with a
// field of view and keeps the requests it was given.
#include "gmcam_fuzz.h"

#include "hv/char/cli/charcliquest.h"

namespace {

constexpr uint32_t AGENTS = 6;
constexpr uint32_t EFFECTS[] = {2504, 3401, 0x906, 0x917, 0x961, 0x96A, 0x968, 1, 0xFFFFFFFF};

uint32_t AgentId(gmcamfuzz::Reader& in) {
    return in.U8() % (AGENTS + 1); // 0: none
}

void Step(gmcamfuzz::Reader& in, uint32_t* modes) {
    switch (in.U8() % 20) {
    case 0: {
        const uint32_t request = in.U8() % GM_CAM_REQUESTS;
        const uint32_t value = in.U8() & 1;
        GmCamSetMode(request, value);
        modes[request] = value;
        break;
    }
    case 1:
        GmCamSetAgent(AgentId(in));
        break;
    case 2: {
        const uint32_t agent = AgentId(in);
        if (agent)
            gmcamfuzz::MakeAgent(agent, in.Range(0, 4096), in.Range(0, 4096), in.Range(-500, 0),
                                 in.Range(-4, 4), in.Range(0, 300));
        break;
    }
    case 3: { // a view goes, told to the camera or not
        const uint32_t agent = AgentId(in);
        gmcamfuzz::RemoveView(agent);
        if (in.U8() & 1)
            GmCamOnAgentRemoved(agent);
        break;
    }
    case 4: {
        const uint32_t marker = in.U8() % 4;
        if (marker && (in.U8() & 1))
            CharCliMarkerAdd(marker, {in.Range(0, 4096), in.Range(0, 4096), 0, 0}, 0, 0, 0, u"");
        GmCamSetMarker(marker);
        break;
    }
    case 5:
        GmCamSetTarget(AgentId(in));
        break;
    case 6: {
        const uint32_t effect = EFFECTS[in.U8() % (sizeof(EFFECTS) / sizeof(EFFECTS[0]))];
        GmCamAddEffect({effect, in.U32(), in.U8() % 8u});
        break;
    }
    case 7:
        GmCamRemoveEffect(in.U8() % 8u);
        break;
    case 8: { // the mouse: bounded moves
        const float delta[2] = {in.Range(-400, 400), in.Range(-400, 400)};
        GmCamDrag(in.U8() & 6, delta);
        break;
    }
    case 9:
        GmCamZoom(float(int(in.U8() % 9) - 4));
        break;
    case 10: {
        const float rate[2] = {in.Range(-1, 1), in.Range(-1, 1)};
        GmCamSetTurnRate(rate);
        break;
    }
    case 11:
        GmCamSetShake(in.F32(), in.Range(0, 3));
        break;
    case 12:
        GmCamStartSplineShake(in.F32(), in.F32(), in.F32());
        break;
    case 13:
        GmCamNoteWalkInput();
        GmCamNoteMoveClick();
        break;
    case 14:
        GmCamSetFreeLook(in.U8() & 1);
        GmCamSetInvertY(in.U8() & 1);
        GmCamSetReverseView(in.U8() & 1);
        break;
    case 15:
        GmCamReset();
        for (uint32_t r = 0; r < GM_CAM_REQUESTS; ++r)
            modes[r] = 0;
        break;
    case 16: { // the agent walks
        const uint32_t agent = AgentId(in);
        if (IAgentView::CAgentView* view = ManagerFindAgent(agent)) {
            view->m_position[0] = in.Range(0, 4096);
            view->m_position[1] = in.Range(0, 4096);
        }
        break;
    }
    case 17:
        GmCamSetFovDegrees(in.F32());
        break;
    default:
        gmcamfuzz::Frame(in.Range(0, 2), "gmcam_sequence_fuzz");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gmcamfuzz::Begin();
    gmcamfuzz::Reader in{data, size};
    uint32_t modes[GM_CAM_REQUESTS] = {};
    while (in.More()) {
        Step(in, modes);
        for (uint32_t r = 0; r < GM_CAM_REQUESTS; ++r)
            if (GmCamGetMode(r) != modes[r] && r != GM_CAM_REQUEST_CINEMATIC &&
                r != GM_CAM_REQUEST_SPECIAL)
                FuzzFail("gmcam_sequence_fuzz", "a request changed by itself");
    }
    for (uint32_t marker = 1; marker < 4; ++marker)
        CharCliMarkerRemove(marker);
    gmcamfuzz::End();
    return 0;
}
