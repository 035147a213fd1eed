/*
 * Draws a fading ribbon behind a moving weapon model. StreakCreate puts a streak in a shared list;
 * StreakUpdateAll then fades its slots, lays new segments up to the weapon's present trail points,
 * uploads the vertices and adds its model to the draw list, until nothing shows and the streak is
 * dropped. Slots that have faded out are used again through one free list, which Fade rebuilds for
 * the streak being updated and Create uses straight after, so that order must stay. The list and
 * the caller each hold a counted reference.
 */
#include "hv/agentview/avstreak.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/const/constworld.h"

namespace {

// Two triangles of three vertices; the four corners of a segment are written out without an index
// list.
constexpr uint32_t SLOT_VERTICES = 6;
constexpr uint32_t PLAIN_COLOR = 0xFFC04040;
// One hundredth of a full turn in radians, so the hue byte counts in percent of a turn.
constexpr float HUE_STEP = 0.06283186f;

} // namespace

struct AvStreak {
    int32_t refs = 0;
    float age = 0;
    // The row's flags field is used here as the number of segments the streak lays in all.
    const ConstStreakRow* row = nullptr;
    uint8_t alpha = 0;
    HandleRec* dynaset = nullptr;
    float createRate = 0;
    float fadeRate = 0;
    float fadeTime = 0;
    HandleRec* model = nullptr; // the graphics model
    // The trail points, side A then side B, at the last two samples that laid segments. With the
    // newest sample they shape the curve in Blend.
    float prev[2][3] = {};
    float cur[2][3] = {};
    // The slot whose far edge the next segment starts from; -1 before the first segment or once
    // that slot has faded out.
    int32_t lastSlot = -1;
    // Starts inside out, so the first point sets both bounds. The box only grows and still covers
    // faded segments.
    float boundMax[3] = {-INFINITY, -INFINITY, -INFINITY};
    float boundMin[3] = {INFINITY, INFINITY, INFINITY};
    std::vector<StreakVertex> vertices; // six a slot
    // Counts each segment ever laid, including those in reused slots, so it can exceed the number
    // of slots.
    uint32_t created = 0;
    HModel weapon = nullptr;
};

namespace {

struct StreakState {
    std::vector<AvStreak*> list;
    std::vector<uint32_t> freeSlots;
};

StreakState& TheStreakState() {
    static StreakState s_state;
    return s_state;
}

// A streak that has left the list lives on while a caller holds it; the last reference closes the
// handles and frees it.
void Drop(AvStreak* streak) {
    if (--streak->refs > 0)
        return;
    HandleCloseIfOpen(streak->model);
    HandleCloseIfOpen(streak->dynaset);
    HandleCloseIfOpen(streak->weapon);
    delete streak;
}

// The two trail points; false when the model has lost them.
bool ReadPoints(HModel model, float points[2][3]) {
    std::vector<float> positions, directions;
    ModelGetAttachPoints(model, STREAK_POINT_KEY, &positions, &directions);
    if (positions.size() < 6)
        return false;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i)
            points[p][i] = positions[size_t(p) * 3 + size_t(i)];
    return true;
}

// Reads one byte as two's complement, so 0xF6 gives -10.
float SignedByte(uint32_t color, int shift) {
    return float(int8_t(uint8_t(color >> shift)));
}

HandleRec* MakeMaterial(const ConstStreakRow& row) {
    HandleRec* texture;
    if (row.textureFile) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(row.textureFile, name);
        texture = GrTextureCreateFromFile(name, 64);
    } else {
        std::vector<uint32_t> pixels(16, PLAIN_COLOR);
        uint8_t* level = reinterpret_cast<uint8_t*>(pixels.data());
        texture = GrTextureCreate(&level, GR_FORMAT_ARGB8888, {4, 4}, 1, 64);
    }
    const float hueByte = SignedByte(row.color, 0);
    // A negative hue wraps round the circle: -25 becomes 75, three quarters of a turn. The next
    // two bytes are percentages around 1, so 20 gives 1.2 and -20 gives 0.8.
    const float hue = (hueByte < 0 ? hueByte + 100 : hueByte) * HUE_STEP;
    GrTextureAdjust(texture, 0, 1, hue, 1 + 0.01f * SignedByte(row.color, 8),
                    1 + 0.01f * SignedByte(row.color, 16));
    const uint32_t op = 7, texFlags = 0, transform = 66;
    const int32_t texArray = 0;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &texFlags, &texArray, &transform, 194, 0);
    HandleCloseIfOpen(texture);
    return material;
}

uint8_t Alpha(const StreakVertex& v) {
    return uint8_t(v.color >> 24);
}

void SetAlpha(StreakVertex* v, uint32_t alpha) {
    v->color = (v->color & 0x00FFFFFF) | alpha << 24;
}

void Point(StreakVertex* v, const float p[3], uint32_t alpha, float u, float side) {
    v->x = p[0], v->y = p[1], v->z = p[2];
    v->color = 0x00FFFFFF;
    SetAlpha(v, alpha);
    v->u = u, v->v = side;
}

// The weights add up to 1. At t = 0 the result is p1 and at t = 1 it is p2; p0 only bends the way
// between them. At t = 0.5 the weights are -0.09375, 0.6875 and 0.40625.
float Blend(float t, float p0, float p1, float p2) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
    const float w1 = 0.5f * t3 - 1.5f * t2 + 1;
    const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
    return w0 * p0 + w1 * p1 + w2 * p2;
}

// Slot layout: B0, A0, A1, B0, A1, B1.
void Fill(AvStreak* s, uint32_t slot, float f, const float next[2][3]) {
    float a0[3] = {}, b0[3] = {}, a1[3] = {}, b1[3] = {};
    uint32_t alphaA0 = s->alpha, alphaB0 = s->alpha;
    // Takes over the far edge of the last segment, vertices 2 and 5, with its faded alphas, so the
    // ribbon has no gap or jump in brightness. Without such a slot it starts at the last sample.
    if (s->lastSlot >= 0) {
        const StreakVertex* last = &s->vertices[size_t(s->lastSlot) * SLOT_VERTICES];
        a0[0] = last[2].x, a0[1] = last[2].y, a0[2] = last[2].z, alphaA0 = Alpha(last[2]);
        b0[0] = last[5].x, b0[1] = last[5].y, b0[2] = last[5].z, alphaB0 = Alpha(last[5]);
    } else {
        std::copy(s->cur[0], s->cur[0] + 3, a0);
        std::copy(s->cur[1], s->cur[1] + 3, b0);
    }
    uint32_t alphaA1 = s->alpha, alphaB1 = s->alpha;
    // The frame's last segment takes the sample itself rather than a blended value, so the next
    // frame joins on without a rounding error.
    if (f == 1) {
        std::copy(next[0], next[0] + 3, a1);
        std::copy(next[1], next[1] + 3, b1);
    } else {
        for (int i = 0; i < 3; ++i) {
            a1[i] = Blend(f, s->prev[0][i], s->cur[0][i], next[0][i]);
            b1[i] = Blend(f, s->prev[1][i], s->cur[1][i], next[1][i]);
        }
        // Brightness climbs from the faded edge back to full within the frame. With an edge at
        // 100, a full alpha of 200 and two segments, the first ends at 150 and the second at 200.
        alphaA1 = uint32_t(std::lround(float(alphaA0) + f * (float(s->alpha) - float(alphaA0))));
        alphaB1 = uint32_t(std::lround(float(alphaB0) + f * (float(s->alpha) - float(alphaB0))));
    }
    // Follows the running count rather than the slot, so the texture runs on evenly along the
    // ribbon when slots are reused.
    const float u0 = float(s->created) * 0.1f, u1 = u0 + 0.1f;
    StreakVertex* v = &s->vertices[size_t(slot) * SLOT_VERTICES];
    Point(&v[0], b0, alphaB0, u0, 0);
    Point(&v[1], a0, alphaA0, u0, 1);
    Point(&v[2], a1, alphaA1, u1, 1);
    v[3] = v[0];
    v[4] = v[2];
    Point(&v[5], b1, alphaB1, u1, 0);
}

// Lowers every alpha; true while a slot still shows.
bool Fade(AvStreak* s, float dt) {
    // The free list is shared by all streaks, and slot numbers left from another one would point
    // at the wrong vertices.
    TheStreakState().freeSlots.clear();
    const uint32_t slots = uint32_t(s->vertices.size() / SLOT_VERTICES);
    // The cap keeps the step within one byte. A row without fade time has a rate of 255000 a
    // second, so a 16 ms frame asks for 4080 and gets 255, which clears everything at once.
    const uint32_t k = MathRoundToUnsigned(std::min(dt * s->fadeRate, 255.0f));
    bool alive = false;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        StreakVertex* v = &s->vertices[size_t(slot) * SLOT_VERTICES];
        for (uint32_t i = 0; i < SLOT_VERTICES; ++i)
            SetAlpha(&v[i], Alpha(v[i]) > k ? Alpha(v[i]) - k : 0);
        // Checking the far edge is enough: it is laid at least as bright as the near edge, and
        // both lose the same amount.
        if (Alpha(v[2]) == 0 && Alpha(v[5]) == 0) {
            TheStreakState().freeSlots.push_back(slot);
            // A free slot may be overwritten, so the next segment must not start from its edge.
            if (s->lastSlot == int32_t(slot))
                s->lastSlot = -1;
        } else {
            alive = true;
        }
    }
    return alive;
}

void Grow(AvStreak* s, const float points[2][3]) {
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i) {
            s->boundMax[i] = std::max(s->boundMax[i], points[p][i]);
            s->boundMin[i] = std::min(s->boundMin[i], points[p][i]);
        }
}

// Lays the segments the age calls for; false when the weapon's points are gone.
bool Create(AvStreak* s, uint32_t target) {
    float next[2][3];
    if (!ReadPoints(s->weapon, next)) {
        LogMsgA(2, "AgentView: a streak's model lost its trail points");
        return false;
    }
    if (next[0][0] == INFINITY)
        return false;
    Grow(s, next);
    // The target must be above the created count, which Update checks, or this divides by zero.
    // With 2 created and a target of 5, f runs through 1/3, 2/3 and 1.
    const float step = 1.0f / float(target - s->created);
    for (float f = step; s->created < target; f += step) {
        uint32_t slot;
        if (!TheStreakState().freeSlots.empty()) {
            slot = TheStreakState().freeSlots.back();
            TheStreakState().freeSlots.pop_back();
        } else {
            slot = uint32_t(s->vertices.size() / SLOT_VERTICES);
            s->vertices.resize(s->vertices.size() + SLOT_VERTICES);
        }
        // Added steps may miss 1 by a rounding error, and Fill compares with exactly 1, so the
        // last segment is given 1 outright.
        Fill(s, slot, s->created + 1 == target ? 1.0f : f, next);
        ++s->created;
        s->lastSlot = int32_t(slot);
    }
    // The old sample must move to prev before the new one overwrites it.
    std::copy(&s->cur[0][0], &s->cur[0][0] + 6, &s->prev[0][0]);
    std::copy(&next[0][0], &next[0][0] + 6, &s->cur[0][0]);
    return true;
}

void Upload(AvStreak* s) {
    const auto count = uint32_t(s->vertices.size());
    if (!count)
        return;
    void* vertices = GrDynasetLockVertices(s->dynaset, count);
    auto* out = static_cast<uint8_t*>(vertices);
    for (const StreakVertex& v : s->vertices) {
        const float floats[3] = {v.x, v.y, v.z};
        std::copy(reinterpret_cast<const uint8_t*>(floats),
                  reinterpret_cast<const uint8_t*>(floats) + 12, out);
        // Writes the colour low byte first, after 12 bytes of position and before 8 of texture
        // coordinates: 24 bytes a vertex.
        for (int i = 0; i < 4; ++i)
            out[12 + i] = uint8_t(v.color >> (8 * i));
        const float uv[2] = {v.u, v.v};
        std::copy(reinterpret_cast<const uint8_t*>(uv), reinterpret_cast<const uint8_t*>(uv) + 8,
                  out + 16);
        out += sizeof(float) * 6;
    }
    GrDynasetUnlockVertices(s->dynaset, s->boundMin, s->boundMax);
}

// One frame; true when the streak is finished.
bool Update(AvStreak* s, float dt) {
    // Fading comes first, so new segments keep their full alpha for this frame and can take the
    // slots just freed.
    bool finished = !Fade(s, dt);
    // A streak with no segments yet has nothing to show, which must not count as its end.
    if (s->created == 0)
        finished = false;
    s->age += dt;
    ASSERT(s->age >= 0 && s->createRate >= 0);
    const auto target =
        uint32_t(std::floor(std::min(s->age * s->createRate, float(s->row->flags))));
    if (s->created < target) {
        if (!Create(s, target))
            return true;
        finished = false;
    }
    Upload(s);
    return finished;
}

} // namespace

AvStreak* StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags) {
    // Written as a negated comparison so that a NaN duration is refused too; the check for a
    // positive duration below works the same way.
    if (streakClass >= STREAK_CLASSES || !(duration < STREAK_MAX_SECONDS)) {
        LogMsgA(2, "AgentView: streak class %u for %g s refused", streakClass, double(duration));
        return nullptr;
    }
    float points[2][3];
    if (!model || !(duration > 0) || !ReadPoints(model, points) || points[0][0] == INFINITY)
        return nullptr;
    auto* s = new AvStreak;
    s->row = ConstStreakGet(streakClass);
    s->alpha = uint8_t(s->row->color >> 24);
    s->createRate = float(s->row->flags) / duration;
    s->fadeTime = s->row->fadeTime;
    // An alpha of 200 and a fade time of 0.5 s lose 400 a second. Without a fade time the rate is
    // high enough to clear a segment in a millisecond.
    s->fadeRate = s->fadeTime > 0 ? float(s->alpha) / s->fadeTime : 255.0f / 0.001f;
    s->weapon = HandleDuplicate(model);
    std::copy(&points[0][0], &points[0][0] + 6, &s->prev[0][0]);
    std::copy(&points[0][0], &points[0][0] + 6, &s->cur[0][0]);
    s->dynaset = GrDynasetCreate(STREAK_FVF, 0);
    HandleRec* material = MakeMaterial(*s->row);
    HandleRec* geometry = s->dynaset;
    s->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    GrModelSetLayer(s->model, 2);
    HandleCloseIfOpen(material);
    s->refs = 1;
    TheStreakState().list.push_back(s);
    // Null here does not mean failure: the streak is in the list and runs until it has faded.
    if (flags & STREAK_FLAG_UNHELD)
        return nullptr;
    ++s->refs;
    return s;
}

void StreakRelease(AvStreak* streak) {
    if (streak)
        Drop(streak);
}

bool StreakUpdateAll(float dt, TArray<HandleRec*>* drawList) {
    bool drawn = false;
    std::vector<AvStreak*>& list = TheStreakState().list;
    std::vector<HandleRec*> shown;
    for (size_t i = 0; i < list.size();) {
        AvStreak* s = list[i];
        if (Update(s, dt)) {
            // The next streak moves into place i, so the index stays as it is.
            list.erase(list.begin() + ptrdiff_t(i));
            Drop(s);
            continue;
        }
        drawList->Add(s->model);
        shown.push_back(s->model);
        drawn = true;
        ++i;
    }
    if (!shown.empty())
        GrModelsSetFrustum(uint32_t(shown.size()), shown.data());
    return drawn;
}

// Gives up only the list's references; a streak that a caller still holds stays until
// StreakRelease.
void StreakShutdown() {
    for (AvStreak* s : TheStreakState().list)
        Drop(s);
    TheStreakState().list.clear();
    TheStreakState().list.shrink_to_fit();
    TheStreakState().freeSlots = {};
}

uint32_t StreakGetCount() {
    return uint32_t(TheStreakState().list.size());
}

uint32_t StreakGetCreated(const AvStreak* streak) {
    return streak->created;
}

// Points into the streak's own vertices, so a later update that adds slots can make the pointer
// stale.
const StreakVertex* StreakGetSlots(const AvStreak* streak, uint32_t* slots) {
    *slots = uint32_t(streak->vertices.size() / SLOT_VERTICES);
    return streak->vertices.data();
}
