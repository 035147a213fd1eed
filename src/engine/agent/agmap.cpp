// The cell map: two layers of 2048-unit cells, each a bit set of the agents overlapping
// it, so contacts are found among near agents only. Layer 0 holds contact rectangles,
// layer 1 sight rectangles.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/agent/agint.h"

void AgentCellMap::SetDims(const AgentCellRect& dims) {
    ASSERT(dims.x1 >= dims.x0 && dims.y1 >= dims.y0);
    m_dims = dims;
    const unsigned count = unsigned((dims.x1 - dims.x0) * (dims.y1 - dims.y0));
    for (TArray<TBitArray>& cells : m_cells)
        cells.SetCount(count);
}

AgentCellRect AgentCellMap::ClampRect(const AgentCellRect& rect) const {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    return {std::clamp(rect.x0, m_dims.x0, m_dims.x1), std::clamp(rect.y0, m_dims.y0, m_dims.y1),
            std::clamp(rect.x1, m_dims.x0, m_dims.x1), std::clamp(rect.y1, m_dims.y0, m_dims.y1)};
}

unsigned AgentCellMap::Index(int32_t x, int32_t y) const {
    return unsigned((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0));
}

bool AgentCellMap::Move(unsigned layer, uint32_t agent, AgentCellRect* stored,
                        const AgentCellRect& rect) {
    ASSERT(layer < LINKS);
    const AgentCellRect next = ClampRect(rect);
    if (next == *stored)
        return false;
    ASSERT(ClampRect(*stored) == *stored);
    TArray<TBitArray>& cells = m_cells[layer];
    for (int32_t y = stored->y0; y < stored->y1; ++y) {
        for (int32_t x = stored->x0; x < stored->x1; ++x)
            cells[Index(x, y)].ClearBit(agent);
    }
    for (int32_t y = next.y0; y < next.y1; ++y) {
        for (int32_t x = next.x0; x < next.x1; ++x)
            cells[Index(x, y)].Set(agent);
    }
    *stored = next;
    return true;
}

void AgentCellMap::Query(TBitArray* out, unsigned layer, const AgentCellRect& rect) const {
    ASSERT(layer < LINKS);
    const AgentCellRect area = ClampRect(rect);
    out->Shrink(0);
    for (int32_t y = area.y0; y < area.y1; ++y) {
        for (int32_t x = area.x0; x < area.x1; ++x)
            out->Or(m_cells[layer][Index(x, y)]);
    }
}
