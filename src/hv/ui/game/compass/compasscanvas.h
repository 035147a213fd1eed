// The compass canvas: what party members draw on their compasses and the hero flags' icons.
// A drag on the disc draws a stroke whose knots go to the game server every 250 ms (at most 16
// a message, one per 25 ms); strokes of others arrive knot by knot and fade over 5 s; a click
// or a call pings a spot (or follows an agent) with an expanding ring for 3 s. The strokes are
// one ribbon of Catmull-Rom segments rebuilt every frame in a dynamic set.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grmatrix.h"
#include "hv/ui/game/compass/compassint.h"

constexpr uint32_t COMPASS_PINGS = 8; // a ninth is dropped
constexpr float COMPASS_PING_SECONDS = 3;
constexpr float COMPASS_STROKE_SECONDS = 5;
constexpr uint32_t COMPASS_KNOT_MS = 25;         // a knot at most every 25 ms
constexpr uint32_t COMPASS_SEND_MS = 250;        // pending knots go out this often
constexpr uint32_t COMPASS_MAX_KNOTS = 16;       // knots of one stroke message
constexpr float COMPASS_DRAW_RADIUS = 0.375f;    // strokes and pings stay inside
constexpr uint32_t COMPASS_PATH_ID = 0xFFFFFFFF; // the player and stroke id of the shown path
constexpr uint32_t COMPASS_STROKE_COLOR = 0xFFFFFFFF;
constexpr uint32_t COMPASS_PATH_COLOR = 0xFFFFFF20;
constexpr uint32_t COMPASS_PING_COLOR = 0xFFFF0000;

// A stroke's point, in world units.
struct CompassStrokePoint {
    uint32_t time; // ms; a received knot shows once the clock passes it
    float age;     // seconds
    float x, y;
};

struct CompassStroke {
    uint32_t player; // 0 the local player, COMPASS_PATH_ID the path
    uint32_t id;
    uint32_t color;
    std::vector<CompassStrokePoint> points;
};

// A stroke as the ribbon takes it: its colour and its knots' drawn places and intensities.
struct CompassRibbonStroke {
    uint32_t color;
    uint32_t count; // knots, 2 or more
};

// How a ping looks at an age.
struct CompassPingLook {
    uint32_t ringColor;
    float ringScale; // k of the texture transform
    uint32_t dotColor;
};

// clang-format off
// The ribbon of the strokes: points (drawn places, relative to the rectangle's corner) and
// intensities in stroke order; width the rectangle's width. Vertices 2 (4 p - 3 s), indices
// 24 (p - s) for p points and s strokes.
void CompassBuildRibbon(const std::vector<CompassVec>& points, const std::vector<float>& intensities,
                        const std::vector<CompassRibbonStroke>& strokes, float width, float height,
                        std::vector<CompassVertex>* vertices, std::vector<uint16_t>* indices);
// The same ribbon's colours for new intensities of the strokes and points it was built from;
// also into the colours of a copy of its vertices (a locked set) when one is given.
void            CompassRecolorRibbon(const std::vector<float>& intensities,
                                     const std::vector<CompassRibbonStroke>& strokes,
                                     std::vector<CompassVertex>* vertices,
                                     CompassVertex* copy = nullptr);
CompassPingLook CompassPingLookAt(float age, uint32_t color, bool follows);
// A ping's dot (world) and ring (texture) matrices, for finite values to the bit what the
// transform stack makes of the same steps: the dot moved to (at.x, y0 + at.y) and scaled by its
// size; the ring's image scaled by scale about its middle and moved by half the turned offset.
GrMatrix        CompassPingDotMatrix(CompassVec at, float y0);
GrMatrix        CompassPingRingMatrix(CompassVec turned, float scale);
// A compass point's drawn place for a world point: pulled inside COMPASS_DRAW_RADIUS.
CompassVec      CompassDrawnPlace(const CompassRect& rect, CompassVec centre, CompassVec up,
                                  CompassVec world);
// clang-format on

class CompassCanvas {
public:
    CompassCanvas(uint32_t compassFrame, const CompassRect& rect, HandleRec* iconList);
    ~CompassCanvas();
    CompassCanvas(const CompassCanvas&) = delete;
    CompassCanvas& operator=(const CompassCanvas&) = delete;

    void SetRect(const CompassRect& rect);
    void AddModels(uint32_t frame) const; // strokes on 4, pings and flag icons on 8
    bool HitTest(CompassVec client) const;
    // The local stroke; points in client coordinates, mapped with the centre and up vector.
    void StrokeStart(CompassVec client, CompassVec centre, CompassVec up);
    void StrokeMove(CompassVec client, CompassVec centre, CompassVec up);
    void StrokeEnd(CompassVec client, CompassVec centre, CompassVec up);
    void Received(uint32_t player, uint32_t id, uint32_t count, const int32_t* pairs);
    void Ping(CompassVec world, uint32_t color);
    void PingAgent(uint32_t agent);
    void Path(uint32_t count, const float* points); // world x, y pairs
    void Update(CompassVec centre, CompassVec up);
    // Hero flag icons: shown at a world point (the on-marker icon when first shown on one).
    void ShowFlag(uint32_t flag, CompassVec world, bool onMarker);
    void RemoveFlag(uint32_t flag);

    // For tests.
    struct PingRec {
        float age;
        uint32_t agent;
        uint32_t color;
        HandleRec* dot;
        HandleRec* ring;
        CompassVec world;
        HandleRec* sound;
        bool follows;
        CompassPingLook look;
        CompassVec dotAt;
    };
    struct FlagSlot {
        HandleRec* icon = nullptr;
        bool shown = false;
        bool onMarker = false;
        CompassVec world = {};
        CompassVec at = {}; // client coordinates
    };
    const std::vector<PingRec>& Pings() const { return m_pings; }
    const std::map<uint64_t, CompassStroke>& Strokes() const { return m_strokes; }
    const std::vector<CompassVertex>& RibbonVertices() const { return m_vertices; }
    const std::vector<uint16_t>& RibbonIndices() const { return m_indices; }
    HandleRec* RibbonSet() const { return m_dynaset; }
    const std::vector<std::pair<int32_t, int32_t>>& PendingKnots() const { return m_pending; }
    const FlagSlot& Flag(uint32_t flag) const { return m_flags[flag]; }
    bool StrokeInProgress() const { return m_inProgress; }

private:
    static uint64_t Key(uint32_t player, uint32_t id) { return uint64_t(player) << 32 | id; }
    void ReleaseStroke(uint64_t key);
    void Queue(const CompassStrokePoint& point);
    void EndPing(PingRec& ping);
    void UpdatePings(float seconds, CompassVec centre, CompassVec up);
    void UpdateFlags(CompassVec centre, CompassVec up);
    void Send(uint32_t elapsedMs);
    void BuildStrokes(float seconds, CompassVec centre, CompassVec up);
    bool SameShape(const std::vector<CompassVec>& points,
                   const std::vector<CompassRibbonStroke>& strokes, float width,
                   float height) const;

    FlagSlot m_flags[AI_COMMAND_FLAGS];
    HandleRec* m_dynaset = nullptr;
    uint32_t m_frameId;
    std::vector<uint32_t> m_freeIds;
    HandleRec* m_iconList = nullptr;
    uint32_t m_lastKnotMs = 0;
    uint32_t m_lastUpdateMs = 0;
    HandleRec* m_strokeModel = nullptr;
    bool m_inProgress = false;
    uint32_t m_nextId = 8;
    std::vector<PingRec> m_pings;
    CompassRect m_rect;
    uint32_t m_localId = 0;
    std::map<uint64_t, CompassStroke> m_strokes;
    std::vector<std::pair<int32_t, int32_t>> m_pending;
    uint32_t m_countdown = COMPASS_SEND_MS;
    std::vector<CompassVec> m_points;
    std::vector<float> m_intensities;
    std::vector<CompassRibbonStroke> m_ribbon;
    // What the ribbon's shape was built from: while they stay, only its colours change.
    std::vector<CompassVec> m_shapePoints;
    std::vector<CompassRibbonStroke> m_shapeStrokes;
    float m_shapeWidth = -1, m_shapeHeight = -1;
    bool m_setHoldsShape = false; // the set's vertices and indices are the kept shape's
    std::vector<CompassVertex> m_vertices;
    std::vector<uint16_t> m_indices;
};
