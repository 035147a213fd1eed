#include "hv/ui/game/agenttext/atavoid.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/ui/game/agenttext/atapi.h"

namespace {

struct AvoidState {
    std::vector<AtAvoid*> registry; // creation order
    std::vector<AtAvoid*> sorted;   // this frame's shown labels, lowest centre first
    uint32_t count = 0;
};

AvoidState& S() {
    static AvoidState s_state;
    return s_state;
}

float Centre(const AtAvoid* at) {
    return at->m_box[1] + (at->m_box[3] - at->m_box[1]) * 0.5f;
}

} // namespace

AtAvoid::AtAvoid(uint32_t frame) : AtBase(frame) {
    S().registry.push_back(this);
    ++S().count;
}

AtAvoid::~AtAvoid() {
    AvoidState& s = S();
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
    ASSERTMSG(!S().count, "!s_avoidCount");
    S().sorted.clear();
}

void AtAvoidDestroyAll() {
    while (!S().registry.empty())
        delete S().registry.front();
}

uint32_t AtAvoidCount() {
    return S().count;
}

void AtAvoidUpdate() {
    AvoidState& s = S();
    s.sorted.clear(); // capacity stays: no allocation once warmed up
    // Update may not create or destroy labels: walk a stable registry.
    for (size_t i = 0; i < s.registry.size(); ++i) {
        AtAvoid* at = s.registry[i];
        at->Update();
        if (at->m_flags & AT_FLAG_HIDDEN)
            continue;
        const float centre = Centre(at);
        auto where = std::find_if(s.sorted.begin(), s.sorted.end(), [centre](const AtAvoid* other) {
            return Centre(other) > centre;
        });
        s.sorted.insert(where, at);
    }
    for (size_t i = 0; i < s.sorted.size(); ++i) {
        AtAvoid* at = s.sorted[i];
        // Look at the lower labels, nearest first; after each move look again from the top.
        for (size_t j = i; j-- > 0;) {
            const AtAvoid* below = s.sorted[j];
            if (!AtBoxesOverlap(below->m_box, at->m_box))
                continue;
            const float d = below->m_box[3] - at->m_box[1];
            at->m_box[1] = below->m_box[3]; // resting exactly on it: touching is clear
            at->m_box[3] += d;
            at->m_position[1] += d;
            j = i;
        }
        at->PlaceFrame();
    }
}
