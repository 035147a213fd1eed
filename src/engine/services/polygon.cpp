#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/services/partition.h"

#include <algorithm>

namespace {

constexpr unsigned ROW_CHUNK = 64;

// Grows a row to count words, the new ones zero.
void GrowRow(TArray<uint32_t>* words, unsigned count) {
    const unsigned old = words->Count();
    if (count <= old)
        return;
    words->SetGrowChunk(ROW_CHUNK);
    words->SetCount(count);
    words->Zero(old, count - old);
}

} // namespace

uint32_t* BitArray2dGetRow(BitArray2d* head, uint32_t n) {
    BitArray2d* array = head;
    for (uint32_t i = 0; i < n; ++i) {
        array = array->next;
        ASSERT(array);
    }
    return array->words.Ptr();
}

void BitArray2dEnsureRows(BitArray2d* head, uint32_t n) {
    BitArray2d* row = head;
    for (uint32_t i = 0; i < n; ++i) {
        if (!row->next) {
            row->next = new BitArray2d;
            GrowRow(&row->next->words, head->words.Count());
        }
        row = row->next;
    }
}

uint32_t* BitArray2dNextRow(BitArray2d* head, BitArray2d** cursor) {
    *cursor = *cursor ? (*cursor)->next : head;
    return *cursor ? (*cursor)->words.Ptr() : nullptr;
}

void BitArray2dEnsureWords(BitArray2d* head, uint32_t index) {
    for (BitArray2d* row = head; row; row = row->next)
        GrowRow(&row->words, index + 1);
}

uint32_t PolygonContainsPoint(const float point[2], const float (*vertices)[2], uint32_t count) {
    ASSERTMSG(count, "index < m_count");
    int winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float* a = vertices[i];
        const float* b = vertices[(i + 1) % count];
        // The sign of the exact cross product: truncating it to an integer would misplace
        // points near an edge and overflow on large maps.
        const float cross = (b[0] - a[0]) * (point[1] - a[1]) - (point[0] - a[0]) * (b[1] - a[1]);
        if (a[1] <= point[1] && point[1] < b[1] && cross > 0)
            ++winding;
        else if (b[1] <= point[1] && point[1] < a[1] && cross < 0)
            --winding;
    }
    return winding != 0;
}

void PointsBoundingCircle(const float (*points)[2], uint32_t count, float center[2],
                          float* radiusSq) {
    float sum[2] = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        sum[0] += points[i][0];
        sum[1] += points[i][1];
    }
    center[0] = count ? sum[0] / float(count) : 0;
    center[1] = count ? sum[1] / float(count) : 0;
    float largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float dx = points[i][0] - center[0], dy = points[i][1] - center[1];
        largest = std::max(largest, dx * dx + dy * dy);
    }
    *radiusSq = largest;
}

void GridRectRebase(const uint32_t rect[4], const int32_t origin[2], uint32_t level,
                    uint32_t out[4]) {
    const uint32_t k = 4 - level, mask = (1u << k) - 1;
    // The unit position relative to the origin shifted by 12 units, the sub-unit kept.
    const auto rebase = [k, mask](uint32_t value, int32_t originUnit) {
        const int32_t moved =
            (int32_t(value >> k) - originUnit + 12) * (1 << k) + int32_t(value & mask);
        return uint32_t(std::max(moved, 0));
    };
    const uint32_t x = rebase(rect[0], origin[0]), y = rebase(rect[1], origin[1]);
    out[0] = x;
    out[1] = y;
    out[2] = rect[2] - rect[0] + x;
    out[3] = rect[3] - rect[1] + y;
}
