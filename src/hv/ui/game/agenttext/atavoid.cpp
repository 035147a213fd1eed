#include "hv/ui/game/agenttext/atavoid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/game/agenttext/atapi.h"

namespace {

// A sorted label's box and height together: the push-up reads them again and again.
struct Placed {
    float box[4];
    float y;
};

struct AvoidState {
    std::vector<AtAvoid*> registry; // creation order
    std::vector<AtAvoid*> sorted;   // this frame's shown labels, lowest centre first
    uint32_t count = 0;
    // Scratch, kept between frames: no allocation once warmed up.
    std::vector<uint64_t> keys;
    std::vector<AtAvoid*> shown;
    std::vector<Placed> placed;
};

AvoidState& TheAvoidState() {
    static AvoidState s_state;
    return s_state;
}

float Centre(const AtAvoid* at) {
    return at->m_box[1] + (at->m_box[3] - at->m_box[1]) * 0.5f;
}

// The centre as a key that orders as the floats do (-0 as 0); a centre that is not a number
// goes last: it overlaps nothing, so where it stands moves no other label.
uint32_t CentreKey(float centre) {
    if (centre != centre)
        return UINT32_MAX;
    const uint32_t bits = std::bit_cast<uint32_t>(centre + 0.0f);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

} // namespace

AtAvoid::AtAvoid(uint32_t frame) : AtBase(frame) {
    TheAvoidState().registry.push_back(this);
    ++TheAvoidState().count;
}

AtAvoid::~AtAvoid() {
    AvoidState& s = TheAvoidState();
    ASSERTMSG(s.count, "s_avoidCount");
    --s.count;
    std::erase(s.sorted, this);
    std::erase(s.registry, this);
}

bool AtBoxesOverlap(const float a[4], const float b[4]) {
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) &&
           std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

void AtAvoidInit() {
    ASSERTMSG(!TheAvoidState().count, "!s_avoidCount");
    TheAvoidState().sorted.clear();
}

void AtAvoidDestroyAll() {
    while (!TheAvoidState().registry.empty())
        delete TheAvoidState().registry.front();
}

uint32_t AtAvoidCount() {
    return TheAvoidState().count;
}

void AtAvoidUpdate() {
    AvoidState& s = TheAvoidState();
    s.shown.clear(); // capacities stay: no allocation once warmed up
    s.keys.clear();
    // Update may not create or destroy labels: walk a stable registry.
    for (size_t i = 0; i < s.registry.size(); ++i) {
        AtAvoid* at = s.registry[i];
        at->Update();
        if (at->m_flags & AT_FLAG_HIDDEN)
            continue;
        s.keys.push_back(uint64_t(CentreKey(Centre(at))) << 32 | s.shown.size());
        s.shown.push_back(at);
    }
    // Lowest centre first, equal centres in creation order.
    std::sort(s.keys.begin(), s.keys.end());
    s.sorted.resize(s.keys.size());
    s.placed.resize(s.keys.size());
    for (size_t i = 0; i < s.keys.size(); ++i) {
        AtAvoid* at = s.shown[uint32_t(s.keys[i])];
        s.sorted[i] = at;
        s.placed[i] = {{at->m_box[0], at->m_box[1], at->m_box[2], at->m_box[3]}, at->m_position[1]};
    }
    for (size_t i = 0; i < s.sorted.size(); ++i) {
        Placed& at = s.placed[i];
        // Look at the lower labels, nearest first; after each move look again from the top.
        for (size_t j = i; j-- > 0;) {
            const Placed& below = s.placed[j];
            if (!AtBoxesOverlap(below.box, at.box))
                continue;
            const float d = below.box[3] - at.box[1];
            at.box[1] = below.box[3]; // resting exactly on it: touching is clear
            at.box[3] += d;
            at.y += d;
            j = i;
        }
        AtAvoid* label = s.sorted[i];
        label->m_box[1] = at.box[1];
        label->m_box[3] = at.box[3];
        label->m_position[1] = at.y;
        label->PlaceFrame();
    }
}
