// The floater splines: scale, alpha and height over time for the model floaters (numbers
// above 0, numbers of 0 and below, model texts), and their evaluation.
#pragma once

#include <cstdint>

#include "hv/ui/game/agenttext/atfloat.h"

constexpr uint32_t FLOATER_SPLINES = 3;

struct AtSplinePoint {
    float time;
    float value;
};

struct AtSplineCurve {
    const AtSplinePoint* points;
    uint32_t count;
    bool smooth; // Catmull-Rom, else linear
};

struct AtFloaterSpline {
    AtSplineCurve scale, alpha, height;
};

// A floater that shows a prepared graphics model, scaled, faded and raised along a spline.
class AtModelFloat : public AtFloat {
public:
    explicit AtModelFloat(uint32_t frame) : AtFloat(frame) {}
    ~AtModelFloat() override; // closes the model
    void Update() override;   // the box of the model's scaled size
    void Tick(float seconds) override;
    FramePoint Measure(FramePoint avail) override; // the model's scaled size
    void Start();                                  // after the model and its size are known
    void PlaceSized(); // the frame moves to m_position with the model's scaled size

    float m_baseOffset[2] = {};
    HandleRec* m_model = nullptr;
    float m_modelSize[2] = {};
    float m_alpha = 0;
    uint32_t m_source = 0;
    uint32_t m_spline = 0;
    float m_time = 0;
    float m_baseScale = 1.0f;
    float m_modelScale = -1; // the scale last written to the model; -1: none
};

// clang-format off
// The base scale of a floater: the interface's font scale, the floater-scale preference
// (0-100) and the squared distance from the camera (< 0: no agent).
float    AtFloaterBaseScale(float fontScale, uint32_t preference, float distanceSquared);
uint32_t AtModelFloatProc(const FrameMsgHdr* hdr, const void* arg, void* out); // paints the model
float    AtSplineEval(const AtSplinePoint* points, uint32_t count, float time, bool smooth);
float    AtSplineEvalCurve(const AtSplineCurve& curve, float time);
void     AtSplinesInit();                        // the durations, once
const AtFloaterSpline& AtGetSpline(uint32_t spline); // spline < FLOATER_SPLINES
float    AtSplineDuration(uint32_t spline);      // the last time of its curves
// clang-format on
