/*
 * Flies models along ballistic arcs from a start to an end point in a fixed time. ProjCreate
 * checks the request, has Plan choose a velocity and gravity that bend the arc over the terrain,
 * and puts the record on the flying list; ProjUpdateAll then moves and draws the flying records
 * until their time is up. The lists and the terrain buffer are shared state without a lock, so
 * calls must not overlap between threads. A pointer from ProjCreate is good until arrival or
 * ProjShutdown; after arrival a later ProjCreate may reuse the record.
 */
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avstreak.h"

// Records move from the free list to the flying list and back; they are freed at shutdown.

struct AvProj {
    HModel model = nullptr;
    float start[3] = {}, end[3] = {};
    float seconds = 0;
    float velocity[3] = {}; // vx, vy, vz0 (z grows downward)
    uint32_t flags = 0;
    float elapsed = 0;
    // Half the downward acceleration, because height is t * (t * gravity + vz0).
    float gravity = PROJ_GRAVITY;
    uint32_t streakClass = 0;
};

namespace {

// About 1 / sqrt(3), so a vector with this value in all three parts has length one.
constexpr float FALLBACK_FORWARD = 0.57735f;

struct ProjState {
    std::vector<AvProj*> flying, free;
    TArray<float> profile;
};

ProjState& P() {
    static ProjState s_state;
    return s_state;
}

// A reused record is reset to defaults, so a new flight does not inherit the last one's elapsed
// time or streak class.
AvProj* ProjTake() {
    if (P().free.empty())
        return new AvProj;
    AvProj* p = P().free.back();
    P().free.pop_back();
    *p = {};
    return p;
}

// Offset from start[2], negative when above it: gravity 100, vz0 -100 and t 0.5 give 0.5 * (50 -
// 100) = -25.
float HeightAt(const AvProj& p, float t) {
    return t * (t * p.gravity + p.velocity[2]);
}

// Bends the arc over the ground between start and end; false when no arc fits.
bool Plan(AvProj* p) {
    ASSERT(p->end[0] != p->start[0] || p->end[1] != p->start[1] || p->end[2] != p->start[2]);
    TArray<float>& line = P().profile;
    line.SetCount(0);
    // The line holds x, y, z triples, so six floats are the two points needed at least.
    if (!AvGround().terrainLine(p->start, p->end, &line) || line.Count() < 6)
        return false;
    const uint32_t points = line.Count() / 3;
    std::vector<float> distance(points), height(points);
    for (uint32_t i = 0; i < points; ++i) {
        const float dx = line[i * 3] - p->start[0], dy = line[i * 3 + 1] - p->start[1];
        distance[i] = std::sqrt(dx * dx + dy * dy);
        height[i] = line[i * 3 + 2] - p->start[2];
    }
    const float T = p->seconds;
    // z grows downward, so the minimum picks the higher of the ground and the requested end.
    const float H = std::min(height.back(), p->end[2] - p->start[2]);
    height.back() = H;
    const float vh = distance.back() / T;
    if (vh == 0)
        return false;
    float g = PROJ_GRAVITY;
    // Solves T * (T * g + vz0) = H, so the arc ends at H after T seconds whatever g becomes.
    float vz0 = H / T - T * g;
    for (uint32_t i = 1; T > 0.25f && i + 1 < points; ++i) {
        const float t = distance[i] / vh;
        const float l = (distance[i] - vh * T) * (distance[i] * T);
        // The arc is under the ground here, so g is solved to pass through this point, up to the
        // cap. With T 1, vh 100, H 0 and a point at distance 50 and height -30, l is -2500, g is
        // 100 * -3000 / -2500 = 120 and vz0 is -120, which gives -30 at t 0.5. l is zero at both
        // ends of the arc, where g has no effect.
        if (t * (t * g + vz0) > height[i] && l != 0) {
            g = std::min(vh * (T * vh * height[i] - distance[i] * H) / l, PROJ_GRAVITY_MAX);
            vz0 = H / T - T * g;
        }
    }
    const float angle = std::atan2(p->end[1] - p->start[1], p->end[0] - p->start[0]);
    p->velocity[0] = vh * std::cos(angle);
    p->velocity[1] = vh * std::sin(angle);
    p->velocity[2] = vz0;
    p->gravity = g;
    return (p->velocity[0] != 0 || p->velocity[1] != 0) && std::fabs(g) <= PROJ_GRAVITY_MAX &&
           std::fabs(vz0) <= PROJ_VZ_MAX;
}

void ProjNormalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

void Place(AvProj* p) {
    const float t = p->elapsed;
    const float position[3] = {p->start[0] + p->velocity[0] * t, p->start[1] + p->velocity[1] * t,
                               p->start[2] + HeightAt(*p, t)};
    // The vertical part is the derivative of HeightAt, hence the factor 2.
    float f[3] = {p->velocity[0], p->velocity[1], p->velocity[2] + 2 * p->gravity * t};
    ProjNormalize(f);
    if (p->flags & PROJ_FLAG_BACKWARDS)
        for (float& c : f)
            c = -c;
    if (f[0] == 0 && f[1] == 0 && f[2] == 0) {
        LogMsgA(2, "Projectile forward: (%g,%g,%g)", double(f[0]), double(f[1]), double(f[2]));
        f[0] = f[1] = f[2] = FALLBACK_FORWARD;
    }
    float u[3] = {f[0] * f[2], f[1] * f[2], -(f[0] * f[0] + f[1] * f[1])};
    ProjNormalize(u);
    float s[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    ProjNormalize(s);
    const float forward[3] = {s[1], f[1], u[1]}, up[3] = {s[2], f[2], u[2]};
    for (int i = 0; i < 3; ++i)
        ASSERT(std::isfinite(forward[i]) && std::isfinite(up[i]));
    ModelSetPosition(p->model, position, forward, up);
}

// One frame; false when it has arrived.
bool Update(AvProj* p, float dt, TArray<HandleRec*>* drawList) {
    const float t0 = p->elapsed;
    p->elapsed += dt;
    const float T = p->seconds;
    if (p->elapsed > T) {
        // A frame that jumps far past the arrival does not play a late impact.
        if (p->elapsed - T < 1) {
            // The impact sits at the position for T, not for elapsed, which has already run past
            // the end.
            const float at[3] = {p->start[0] + p->velocity[0] * T, p->start[1] + p->velocity[1] * T,
                                 p->start[2] + HeightAt(*p, T)};
            if (HSound sound = SoundPlayModelEvent(p->model, 0, at, false))
                AvSoundGetPort()->detach(sound);
        }
        return false;
    }
    Place(p);
    ModelDraw(p->model, dt, drawList, 0);
    // The streak is made on the first frame, after Place has moved the model, and lasts for the
    // flight time left.
    if (t0 == 0 && p->streakClass)
        StreakCreate(p->streakClass, p->model, std::max(T - p->elapsed, 0.0f), STREAK_FLAG_UNHELD);
    return true;
}

} // namespace

AvProj* ProjCreate(const char16_t* file, const float start[3], const float end[3], float seconds,
                   uint32_t flags) {
    // Written as !(seconds > 0) so that NaN is refused along with zero and negative times.
    if (!(seconds > 0) || !ModelPreload(file) || !std::isfinite(start[0]) || !std::isfinite(end[0]))
        return nullptr;
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float range = dx * dx + dy * dy;
    if (range > PROJ_RANGE_MAX_SQ || range < PROJ_RANGE_MIN_SQ)
        return nullptr;
    AvProj* p = ProjTake();
    p->model = ModelCreate(file, start, 2, nullptr);
    for (int i = 0; i < 3; ++i)
        p->start[i] = start[i], p->end[i] = end[i];
    p->seconds = seconds;
    p->flags = flags;
    // Plan reads start, end and seconds, so they are filled in first. On failure the record goes
    // back to the free list and only the model is closed.
    if (!Plan(p)) {
        ModelClose(p->model);
        P().free.push_back(p);
        return nullptr;
    }
    ModelPlaySequenceById(p->model, PROJ_SEQUENCE_FLY, 6);
    P().flying.push_back(p);
    return p;
}

// Call this before the first ProjUpdateAll after creation, since Update looks at the class only
// while elapsed is still zero. Class 0 means no streak; a refused class leaves the old one in
// place.
void ProjSetStreak(AvProj* proj, uint32_t streakClass) {
    if (streakClass >= STREAK_CLASSES) {
        LogMsgA(2, "AgentView: projectile streak class %u refused", streakClass);
        return;
    }
    proj->streakClass = streakClass;
}

uint32_t ProjUpdateAll(float dt, TArray<HandleRec*>* drawList) {
    std::vector<AvProj*>& flying = P().flying;
    for (size_t i = 0; i < flying.size();) {
        AvProj* p = flying[i];
        if (Update(p, dt, drawList)) {
            ++i;
            continue;
        }
        ModelClose(p->model);
        // The next record slides into slot i, so i is not advanced.
        flying.erase(flying.begin() + ptrdiff_t(i));
        P().free.push_back(p);
    }
    return 1;
}

void ProjShutdown() {
    for (AvProj* p : P().flying) {
        ModelClose(p->model);
        delete p;
    }
    // Records on the free list had their models closed when they landed there, so only the memory
    // is released.
    for (AvProj* p : P().free)
        delete p;
    P().flying.clear();
    P().free.clear();
    P().profile = TArray<float>();
}

uint32_t ProjGetCount() {
    return uint32_t(P().flying.size());
}

float ProjGetGravity(const AvProj* proj) {
    return proj->gravity;
}

const float* ProjGetVelocity(const AvProj* proj) {
    return proj->velocity;
}
