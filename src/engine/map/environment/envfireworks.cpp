// Fireworks are advanced at the start of every environment update. Effects make particles and
// die; particles live on by value in their rows until their life ends, so a rocket's sparks
// outlive the rocket.
#include "envfireworks.h"
#include "engine/map/environment/envint.h"

#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/sndapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr uint32_t LAYER_FLAGS = 0x1E2;
constexpr uint32_t FIREWORK_MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t ROW_OP[FW_ROWS] = {4, 4, 7, 4};
constexpr uint32_t ROW_SORT[FW_ROWS] = {10, 10, 9, 10};
constexpr float RAND_SCALE = 6.103702e-05f; // 2 / 32767
constexpr float MIN_DIRECTION_SQ = 0.010000001f;
constexpr float RING_LIMIT = 0.95f;
const uint8_t BLACK[3] = {0, 0, 0};

// Spark colours, red, green, blue.
constexpr uint8_t SPARK_COLORS[2][6][3] = {
    {{16, 247, 255}, {0, 150, 233}, {0, 211, 255}, {238, 69, 0}, {200, 41, 0}, {247, 158, 0}},
    {{33, 135, 90}, {7, 255, 230}, {76, 200, 63}, {41, 137, 6}, {44, 185, 131}, {163, 105, 144}},
};

// The two times are the ends of a range: EnvFireworksUpdate picks a point between them and scales
// it by a second random factor to get the next wait.
struct Spawner {
    float first, second;
    uint32_t kind; // 0 flash, 1 rocket A, 2 rocket B
};
constexpr Spawner SPAWNERS[FW_SPAWNERS] = {{5.0f, 1.0f, 0}, {3.0f, 0.25f, 1}, {3.0f, 0.5f, 2}};

// One count per thread, shared by all EnvFireworks on it, so FW_EFFECT_LIMIT applies to them
// together. An effect must be deleted on the thread that made it, or both counts go wrong.
uint32_t& LiveEffects() {
    static thread_local uint32_t s_count = 0;
    return s_count;
}

// Each component runs from -1 to 1, and the result is not of unit length. Vectors shorter than
// about 0.1 are replaced by straight up, so that normalizing has a usable direction.
void RandomDirection(float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = float(RandomCrtRand()) * RAND_SCALE - 1;
    if (MathVec3LengthSq(out) < MIN_DIRECTION_SQ) {
        out[0] = out[1] = 0;
        out[2] = -1;
    }
}

// Works on a copy, so out and in may be the same array, as the bursts use it.
void Normalized(float out[3], const float in[3]) {
    CVec3 v{in[0], in[1], in[2]};
    MathNormalize(&v);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The angle from -pi to 0 keeps y at or below 0. The elevation changes only the height, from about
// 2738 to 13349 units up (negative z); the horizontal distance stays FW_SKY_DISTANCE.
void RandomSkyPoint(float out[3]) {
    const float a = RandomFloatRange(-std::numbers::pi_v<float>, 0);
    const float e =
        RandomFloatRange(std::numbers::pi_v<float> / 16, 2 * std::numbers::pi_v<float> / 5);
    out[0] = std::cos(a) * FW_SKY_DISTANCE;
    out[1] = std::sin(a) * FW_SKY_DISTANCE;
    out[2] = -std::sin(e) * FW_SKY_DISTANCE;
}

// Velocity, acceleration, age and light start at 0; the caller sets what it needs. fadeIn and hold
// are fractions of the life, not seconds.
FwParticle Particle(const float position[3], float life, float sizeStart, float sizeEnd,
                    const uint8_t bgra[4], float fadeIn, float hold) {
    FwParticle p{};
    std::memcpy(p.position, position, sizeof p.position);
    p.life = life;
    p.sizeStart = sizeStart;
    p.sizeEnd = sizeEnd;
    std::memcpy(p.color, bgra, 4);
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// Only one particle drives the light at a time.
void Append(EnvFireworks* fw, uint32_t row, FwParticle p, bool asksForLight) {
    p.light = 0;
    // A particle that asks while the light is taken is added unlit and does not get it later. The
    // light is free again when its holder dies, in EnvFireworksUpdate.
    if (asksForLight && !fw->lightTaken) {
        p.light = 1;
        fw->lightTaken = 1;
    }
    fw->particles[row].Add(p);
}

const uint8_t WHITE_OPAQUE[4] = {255, 255, 255, 255};

// The table is in red, green, blue order and particles store blue first, so the bytes are swapped
// here. Any nonzero colorSet picks the second palette.
void SparkColor(const EnvFireworks* fw, uint8_t bgra[4]) {
    const uint8_t* rgb = SPARK_COLORS[fw->colorSet ? 1 : 0][RandomCrtRand() % 6];
    bgra[0] = rgb[2];
    bgra[1] = rgb[1];
    bgra[2] = rgb[0];
    bgra[3] = 255;
}

} // namespace

// Base of whatever emits particles over time. Constructor and destructor keep the live count, and
// effects are deleted through this type, so the destructor has to be virtual. An effect that
// returns false from Update is deleted by the caller at once.
struct FwEffect {
    virtual ~FwEffect() { --LiveEffects(); }
    virtual bool Update(EnvFireworks* fw, float seconds) = 0; // false: finished
    FwEffect() { ++LiveEffects(); }
};

namespace {

struct Flash : FwEffect {
    bool Update(EnvFireworks* fw, float) override {
        float at[3];
        RandomSkyPoint(at);
        Append(fw, 0, Particle(at, 0.6f, 250, 5000, WHITE_OPAQUE, 0.1f, 0), true);
        return false;
    }
};

// Climbs in a straight line from height 0, directly below its target, in FW_ROCKET_TIME seconds,
// leaving a trail in row 2, then bursts at the target.
struct Rocket : FwEffect {
    explicit Rocket(bool kindB) : kindB(kindB) {
        RandomSkyPoint(target);
        start[0] = target[0];
        start[1] = target[1];
        start[2] = 0;
    }
    bool Update(EnvFireworks* fw, float seconds) override {
        age += seconds;
        // Clamped so that a long last step ends on the target and not beyond it.
        const float t = std::min(1.0f, age / FW_ROCKET_TIME);
        float at[3];
        for (int i = 0; i < 3; ++i)
            at[i] = start[i] + (target[i] - start[i]) * t;
        trailTimer += seconds;
        // At most one trail particle per update, and the timer restarts from 0. The threshold is
        // 0.025 seconds, so at 60 updates a second every second one emits, about 30 in a flight
        // and not 40.
        if (trailTimer > FW_ROCKET_TIME / FW_TRAIL_PARTICLES) {
            trailTimer = 0;
            const uint8_t trail[4] = {255, 255, 255, 48};
            Append(fw, 2, Particle(at, 2.0f, 100, 2000, trail, 0.1f, 0.4f), false);
        }
        // Runs once, because the same call returns false and the rocket is then deleted.
        if (age >= FW_ROCKET_TIME)
            kindB ? BurstB(fw) : BurstA(fw);
        return age < FW_ROCKET_TIME;
    }
    // Sparks fly out in a flat ring at right angles to the random axis d. One random r sets both
    // their speed and the size of the flash: 0.5 gives 1850 and 5750.
    void BurstA(EnvFireworks* fw) {
        const float r = RandomFloat();
        const float speed = 1200 + (2500 - 1200) * r;
        float d[3];
        RandomDirection(d);
        Normalized(d, d);
        // fadeIn and hold add up to at most 0.75, which leaves part of the life for the fade-out
        // that EnvFireworksAlpha divides by.
        const float fadeIn = RandomFloatRange(0.05f, 0.15f);
        const float hold = RandomFloatRange(0, 0.6f);
        Append(fw, 0,
               Particle(target, 0.6f, 250, 4000 + (7500 - 4000) * r, WHITE_OPAQUE, fadeIn, hold),
               false);
        uint8_t color[4];
        SparkColor(fw, color);
        for (uint32_t i = 0; i < FW_SPARKS_A; ++i) {
            float w[3];
            RandomDirection(w);
            Normalized(w, w);
            float dot = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
            // A direction nearly along the axis leaves almost nothing across it to normalize, so
            // it is drawn again.
            if (dot >= RING_LIMIT) {
                RandomDirection(w);
                Normalized(w, w);
                dot = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
            }
            // The last spark has no size and no velocity. It stays unseen at the centre of the
            // burst and asks for the light, which therefore stays put while the visible sparks fly
            // off.
            const bool last = i + 1 == FW_SPARKS_A;
            FwParticle p =
                Particle(target, 2.0f, last ? 0 : 100, last ? 0 : 500, color, 0.1f, 0.3f);
            if (!last) {
                // Taking away the part along d leaves the part across it. Normalized and scaled,
                // it gives all the visible sparks the same speed, so the ring stays round.
                const float across[3] = {w[0] - dot * d[0], w[1] - dot * d[1], w[2] - dot * d[2]};
                Normalized(p.velocity, across);
                for (float& v : p.velocity)
                    v *= speed;
            }
            Append(fw, 0, p, last);
        }
    }
    // Like BurstA without the axis and the flash: 99 visible sparks leave in all directions at
    // speed 2000, in row 1, and an unseen one asks for the light.
    void BurstB(EnvFireworks* fw) {
        uint8_t color[4];
        SparkColor(fw, color);
        for (uint32_t i = 0; i < FW_SPARKS_B; ++i) {
            const bool last = i + 1 == FW_SPARKS_B;
            FwParticle p =
                Particle(target, 2.0f, last ? 0 : 100, last ? 0 : 1000, color, 0.1f, 0.3f);
            if (!last) {
                float w[3];
                RandomDirection(w);
                Normalized(p.velocity, w);
                for (float& v : p.velocity)
                    v *= 2000;
            }
            Append(fw, 1, p, last);
        }
    }
    bool kindB;
    float start[3], target[3];
    float age = 0, trailTimer = 0;
};

FwEffect* Make(uint32_t kind) {
    if (kind == 0)
        return new Flash;
    return new Rocket(kind == 2);
}

// Darkens the light and also frees it, so that the next particle to ask can take it.
void LightOff(EnvFireworks* fw) {
    GrLightSetColor(fw->light, BLACK, 0);
    fw->lightTaken = 0;
}

struct Vertex {
    float position[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(Vertex) == 24);

// Rewrites the row's geometry from its living particles, four vertices and six indices each. R and
// U are half vectors, so with corners at plus and minus 1 a square's side equals the particle's
// size.
void FillRow(EnvFireworks* fw, uint32_t row, const float R[3], const float U[3], const float min[3],
             const float max[3]) {
    TArray<FwParticle>& ps = fw->particles[row];
    const uint32_t n = ps.Count();
    Vertex* v = static_cast<Vertex*>(GrDynasetLockVertices(fw->rows[row], 4 * n));
    uint16_t* idx = GrDynasetLockIndices(fw->rows[row], 6 * n);
    static const float CORNER[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}; // R, U signs
    static const float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < n; ++i) {
        const FwParticle& p = ps[i];
        const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        const float s = p.sizeStart + (p.sizeEnd - p.sizeStart) * t;
        const float a = EnvFireworksAlpha(p);
        // Scales the particle's own alpha by its fade in whole numbers: a trail alpha of 48 at
        // fade 0.5 gives 48 * 127 / 255 = 23.
        const uint32_t alpha = uint32_t(p.color[3]) * uint32_t(std::floor(a * 255)) / 255;
        const uint32_t color =
            alpha << 24 | uint32_t(p.color[2]) << 16 | uint32_t(p.color[1]) << 8 | p.color[0];
        for (int c = 0; c < 4; ++c) {
            Vertex& out = v[4 * i + c];
            for (int k = 0; k < 3; ++k)
                out.position[k] = p.position[k] + s * (CORNER[c][0] * R[k] + CORNER[c][1] * U[k]);
            out.color = color;
            out.uv[0] = UV[c][0];
            out.uv[1] = UV[c][1];
        }
        const uint16_t o = uint16_t(4 * i);
        // Two triangles that share the diagonal from corner 1 to corner 3.
        const uint16_t quad[6] = {
            o, uint16_t(o + 1), uint16_t(o + 3), uint16_t(o + 3), uint16_t(o + 1), uint16_t(o + 2)};
        std::memcpy(idx + 6 * i, quad, sizeof quad);
        if (p.light) {
            // The light shines from the particle towards the origin. At the origin there is no
            // such direction, so straight down is used.
            const float away[3] = {-p.position[0], -p.position[1], -p.position[2]};
            float dir[3] = {0, 0, 1};
            if (MathVec3LengthSq(away) > 0)
                Normalized(dir, away);
            GrLightSetDirection(fw->light, dir, 0);
            const uint8_t rgb[3] = {p.color[2], p.color[1], p.color[0]};
            // The brightness follows the particle's fade and reaches FW_LIGHT_FACTOR while it is
            // held at full.
            GrLightSetColor(fw->light, rgb, FW_LIGHT_FACTOR * a);
        }
    }
    GrDynasetUnlockIndices(fw->rows[row]);
    GrDynasetUnlockVertices(fw->rows[row], min, max);
}

} // namespace

uint32_t EnvFireworksLiveEffects() {
    return LiveEffects();
}

float EnvFireworksAlpha(const FwParticle& p) {
    const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    if (p.fadeIn != 0 && t < p.fadeIn)
        return t / p.fadeIn;
    // With fadeIn 0.1 and hold 0.3, alpha is 0.5 at t = 0.05, 1 from 0.1 to 0.4, 0.5 at 0.7 and 0
    // at the end. The particles made here keep this sum below 1, so the division has a positive
    // divisor.
    const float full = p.fadeIn + p.hold;
    if (t < full)
        return 1;
    return 1 - (t - full) / (1 - full);
}

EnvFireworks* EnvFireworksCreate(const char16_t* const textures[FW_ROWS], const char16_t* sound,
                                 uint32_t colorSet) {
    EnvFireworks* fw = new EnvFireworks;
    fw->colorSet = colorSet;
    HandleRec* geometry[FW_ROWS];
    for (uint32_t row = 0; row < FW_ROWS; ++row) {
        fw->rows[row] = GrDynasetCreate(ENV_VERTEX_FORMAT, 0);
        geometry[row] = fw->rows[row];
        const char16_t* name = textures ? textures[row] : nullptr;
        // A row without a texture draws its squares in their vertex colour alone.
        fw->textures[row] =
            name && name[0] ? GrTextureCreateFromFile(name, 0) : GrTextureCreateColor(0xFFFFFFFF);
        fw->materials[row] =
            GrMaterialCreate(1, &fw->textures[row], &ROW_OP[row], &LAYER_FLAGS, nullptr, nullptr,
                             FIREWORK_MATERIAL_FLAGS, ROW_SORT[row]);
    }
    fw->model = GrModelCreate(FW_ROWS, geometry, fw->materials, nullptr, nullptr);
    // Starts black, and stays so until a particle holding the light is written by FillRow.
    fw->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, BLACK, 0);
    const float down[3] = {0, 0, 1};
    GrLightSetDirection(fw->light, down, 0);
    if (sound && sound[0])
        fw->sound = SndPlay(sound, 1);
    return fw;
}

// The order matters: spawn effects, age the old particles, run the effects, then write the rows.
// Particles made in this update are therefore drawn at age 0 and first move in the next one.
void EnvFireworksUpdate(EnvFireworks* fw, float dt, const float view[3]) {
    for (uint32_t i = 0; i < FW_SPAWNERS; ++i) {
        // Timers start at 0, so all the spawners fire on the first update. For the flash, two
        // draws of 0.5 give a wait of 0.5 * (5 - 4 * 0.5) = 1.5 seconds.
        fw->spawnTimers[i] -= dt;
        if (fw->spawnTimers[i] > 0)
            continue;
        const Spawner& s = SPAWNERS[i];
        const float scale = RandomFloat();
        fw->spawnTimers[i] = scale * (s.first + (s.second - s.first) * RandomFloat());
        FwEffect* effect = Make(s.kind);
        // The new effect is already in the count, so with 19 alive it makes 20 and is dropped; its
        // timer has been set all the same.
        if (LiveEffects() < FW_EFFECT_LIMIT)
            fw->effects.Add(effect);
        else
            delete effect;
    }

    float r[3] = {0, 0, 0}, u[3], R[3], U[3];
    // r is horizontal and at right angles to the view; u is view cross r. A view of (1, 0, 0)
    // gives r = (0, -1, 0) and u = (0, 0, -1), which is up.
    const float side[3] = {view[1], -view[0], 0};
    if (MathVec3LengthSq(side) > 0)
        Normalized(r, side);
    u[0] = view[1] * r[2] - view[2] * r[1];
    u[1] = view[2] * r[0] - view[0] * r[2];
    u[2] = view[0] * r[1] - view[1] * r[0];
    for (int i = 0; i < 3; ++i) {
        R[i] = r[i] / 2;
        U[i] = u[i] / 2;
    }

    float min[FW_ROWS][3], max[FW_ROWS][3];
    for (uint32_t row = 0; row < FW_ROWS; ++row) {
        TArray<FwParticle>& ps = fw->particles[row];
        bool any = false;
        // Runs from the end, so that removing a particle does not make the loop pass over one not
        // yet aged.
        for (uint32_t i = ps.Count(); i-- > 0;) {
            FwParticle& p = ps[i];
            p.age += dt;
            if (p.age <= p.life) {
                for (int k = 0; k < 3; ++k) {
                    // Uses the velocity from before this step plus half the gain, which is exact
                    // for constant acceleration; the velocity must be updated after the position.
                    p.position[k] += (p.velocity[k] + p.acceleration[k] * dt / 2) * dt;
                    p.velocity[k] += p.acceleration[k] * dt;
                }
                for (int k = 0; k < 3; ++k) {
                    min[row][k] = any ? std::min(min[row][k], p.position[k]) : p.position[k];
                    max[row][k] = any ? std::max(max[row][k], p.position[k]) : p.position[k];
                }
                any = true;
                continue;
            }
            // Freed before the effects run, so a burst in this same update can take the light.
            if (p.light)
                LightOff(fw);
            ps.RemoveUnordered(i);
        }
        // An empty row has had no bounds written, so it is given a box of zero size.
        if (!any)
            for (int k = 0; k < 3; ++k)
                min[row][k] = max[row][k] = 0;
    }

    for (uint32_t i = 0; i < fw->effects.Count();) {
        if (fw->effects[i]->Update(fw, dt)) {
            ++i;
            continue;
        }
        delete fw->effects[i];
        // Keeps the order in which effects were made. The next one moves into slot i, so i does
        // not advance.
        fw->effects.RemoveOrdered(i);
    }

    for (uint32_t row = 0; row < FW_ROWS; ++row)
        FillRow(fw, row, R, U, min[row], max[row]);
}

void EnvFireworksDraw(EnvFireworks* fw, TArray<HandleRec*>* models) {
    models->Add(fw->model);
}

void EnvFireworksDestroy(EnvFireworks* fw) {
    if (!fw)
        return;
    // Deleting the effects also takes them off the thread's live count, which would otherwise hold
    // back later fireworks.
    for (uint32_t i = 0; i < fw->effects.Count(); ++i)
        delete fw->effects[i];
    HandleCloseIfOpen(fw->model);
    for (uint32_t row = 0; row < FW_ROWS; ++row) {
        HandleCloseIfOpen(fw->rows[row]);
        HandleCloseIfOpen(fw->materials[row]);
        HandleCloseIfOpen(fw->textures[row]);
    }
    HandleCloseIfOpen(fw->light);
    HandleCloseIfOpen(fw->sound);
    delete fw;
}
