// Building the level-of-detail tables. The visiting curve is a Moore curve over the chunk's
// cells: four Hilbert curves through the top-left, top-right, bottom-right and bottom-left
// quadrants, from cell (0, 15) to cell (0, 16), so consecutive boxes share an edge.
#include "engine/map/terrain/trnlod.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <map>
#include <vector>

namespace {

constexpr uint32_t SIDE = 32;
constexpr uint32_t QUADRANT = 16;

// The listed split of each sub-box of a leaf into its two bintree nodes.
constexpr uint32_t EDGE_NODES[TRN_EDGE_ROWS][2] = {
    {0, 1},   {7, 8},   {9, 10},  {6, 13},  {12, 11}, {37, 38}, {39, 40},
    {36, 35}, {34, 41}, {43, 44}, {45, 46}, {42, 49}, {48, 47}, {31, 32},
    {33, 58}, {30, 61}, {60, 59}, {57, 50}, {51, 52}, {56, 55}, {54, 53},
};

// Cell d of a Hilbert curve over n x n cells, from (0, 0) to (n - 1, 0).
void HilbertCell(uint32_t n, uint32_t d, uint32_t* x, uint32_t* y) {
    *x = *y = 0;
    // Works from the smallest square up, taking two bits of d a pass; s is the side of the square
    // already placed. For n = 2 the steps 0 to 3 give (0, 0), (0, 1), (1, 1), (1, 0).
    for (uint32_t s = 1, t = d; s < n; s *= 2, t /= 4) {
        uint32_t rx = 1 & (t / 2), ry = 1 & (t ^ rx);
        // The first and last quarters are transposed, the last one mirrored as well, so that each
        // quarter ends beside the start of the next.
        if (!ry) {
            if (rx) {
                *x = s - 1 - *x;
                *y = s - 1 - *y;
            }
            uint32_t swap = *x;
            *x = *y;
            *y = swap;
        }
        *x += s * rx;
        *y += s * ry;
    }
}

// The step (0..1023) at which the Moore curve visits each cell (column + 32 row).
std::vector<uint32_t> CurveSteps() {
    std::vector<uint32_t> step(SIDE * SIDE);
    for (uint32_t q = 0; q < 4; ++q)
        for (uint32_t d = 0; d < QUADRANT * QUADRANT; ++d) {
            uint32_t x, y, col, row;
            HilbertCell(QUADRANT, d, &x, &y);
            if (q < 2) { // top quadrants: from their bottom-left to their bottom-right
                col = q * QUADRANT + x;
                row = QUADRANT - 1 - y;
            } else { // bottom quadrants, right then left: from their top-right to top-left
                col = (q == 2 ? SIDE : QUADRANT) - 1 - x;
                row = QUADRANT + y;
            }
            // Each quadrant takes 256 steps in turn: cell (0, 15) gets step 0 and cell (0, 16)
            // gets 3 * 256 + 255 = 1023.
            step[col + SIDE * row] = q * QUADRANT * QUADRANT + d;
        }
    return step;
}

// Depth d starts at node 2^(d + 1) - 2, because there are two roots: nodes 0 and 1 have depth 0, 2
// to 5 depth 1, 6 to 13 depth 2.
uint32_t Depth(uint32_t node) {
    uint32_t depth = 0;
    while ((2u << (depth + 1)) - 2 <= node)
        ++depth;
    return depth;
}

// Fills the bintree of right triangles, where node n splits into 2n + 2 and 2n + 3. Corners are
// stored apex first, then the two ends of the hypotenuse. Parents are numbered before their
// children, so one ascending pass finds each parent ready.
void BuildTriangles(TrnLodTables* t) {
    const uint32_t corners[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    std::map<uint32_t, uint32_t> idOf; // column + 33 row -> vertex id
    uint32_t next = 0;
    for (const auto& c : corners) {
        t->vertexPos[next][0] = c[0];
        t->vertexPos[next][1] = c[1];
        idOf[c[0] + 33 * c[1]] = next++;
    }
    // Both roots share the diagonal from top-right (vertex 2) to bottom-left (vertex 0) as
    // hypotenuse, with apexes top-left and bottom-right.
    const uint32_t roots[2][3] = {{1, 2, 0}, {3, 0, 2}};
    for (uint32_t n = 0; n < 2; ++n)
        for (uint32_t i = 0; i < 3; ++i)
            t->nodeCorners[n][i] = roots[n][i];
    for (uint32_t n = 0; 2 * n + 3 < TRN_NODES; ++n) {
        uint32_t apex = t->nodeCorners[n][0], a = t->nodeCorners[n][1], b = t->nodeCorners[n][2];
        uint32_t mx = (t->vertexPos[a][0] + t->vertexPos[b][0]) / 2;
        uint32_t my = (t->vertexPos[a][1] + t->vertexPos[b][1]) / 2;
        // The triangle across the hypotenuse has the same midpoint, so it may already have an id.
        // Both roots, for instance, find the centre (16, 16), vertex 4; a second id would split
        // one point in two.
        auto found = idOf.find(mx + 33 * my);
        uint32_t m = 0;
        if (found != idOf.end()) {
            m = found->second;
        } else {
            ASSERT(next < TRN_VERTICES);
            t->vertexPos[next][0] = mx;
            t->vertexPos[next][1] = my;
            m = idOf[mx + 33 * my] = next++;
        }
        const uint32_t first[3] = {m, b, apex}, second[3] = {m, apex, a};
        // The children swap places at odd depths. The partner and border rules below read a node's
        // position from n % 4 and hold only with this alternation.
        bool even = Depth(n) % 2 == 0;
        for (uint32_t i = 0; i < 3; ++i) {
            t->nodeCorners[2 * n + 2][i] = even ? first[i] : second[i];
            t->nodeCorners[2 * n + 3][i] = even ? second[i] : first[i];
        }
    }
    // Vertex ids are handed out in splitting order; vertexOrder maps the grid position column + 33
    // * row back to them.
    ASSERT(next == TRN_VERTICES);
    for (const auto& entry : idOf)
        t->vertexOrder[entry.first] = entry.second;
    for (uint32_t n = 0; n < TRN_NODES; ++n) {
        uint32_t depth = Depth(n);
        // Two bintree splits halve the side once: depths 0 and 1 give 32, depths 2 and 3 give 16.
        t->levelSize[n] = SIDE >> (depth / 2);
        // A partner is the triangle across the hypotenuse. The first six have no grandparent to
        // derive it from; 2 to 5 lie on the chunk's edges and pair left with right and top with
        // bottom.
        if (n < 6) {
            const uint32_t partners[6] = {1, 0, 4, 5, 2, 3};
            t->partner[n] = partners[n];
        } else {
            // The grandparent. For n % 4 of 0 or 3 the partner is a cousin under the same
            // grandparent; otherwise it lies under the grandparent's partner. Node 6 has g = 0,
            // whose partner is 1, giving 4 * 1 + 9 = 13, and node 13 leads back to 6.
            uint32_t g = (n / 2 - 1) / 2 - 1;
            switch (n % 4) {
            case 0:
                t->partner[n] = n - 1;
                break;
            case 3:
                t->partner[n] = n + 1;
                break;
            case 2:
                t->partner[n] = 4 * t->partner[g] + 9;
                break;
            default:
                t->partner[n] = 4 * t->partner[g] + 6;
                break;
            }
        }
        // Tells whether a side of the triangle lies on the chunk's border. At odd depths past the
        // second, nodes with n % 4 of 0 or 3 have their hypotenuse on an inner leg of the parent
        // and lose the border; their descendants inherit the 0.
        if (depth <= 2)
            t->borderSide[n] = 1;
        else
            t->borderSide[n] =
                (depth % 2 && (n % 4 == 0 || n % 4 == 3)) ? 0 : t->borderSide[n / 2 - 1];
    }
}

void BuildBoxes(TrnLodTables* t) {
    std::map<uint64_t, uint32_t> boxAt; // size, column, row -> box
    auto key = [](uint32_t size, uint32_t x, uint32_t y) {
        return uint64_t(size) << 32 | uint64_t(x) << 16 | y;
    };
    t->boxSize[0] = SIDE;
    t->boxPos[0][0] = t->boxPos[0][1] = 0;
    t->bitOffset[0] = 0;
    for (uint32_t p = 0; p < TRN_SPLIT_BOXES; ++p) {
        // Bit 0 of k selects the right half and bit 1 the lower half. Each child owns 4 * m * m
        // consecutive bits inside its parent's range, so the root's children start at 0, 1024,
        // 2048 and 3072.
        uint32_t m = t->boxSize[p] / 2;
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t c = 4 * p + 1 + k;
            t->boxSize[c] = m;
            t->boxPos[c][0] = t->boxPos[p][0] + (k & 1 ? m : 0);
            t->boxPos[c][1] = t->boxPos[p][1] + (k & 2 ? m : 0);
            t->bitOffset[c] = t->bitOffset[p] + k * 4 * m * m;
        }
    }
    // The lookup must be complete before the next loop, since a neighbour can have a higher number
    // than the box asking for it.
    for (uint32_t b = 0; b < TRN_BOXES; ++b)
        boxAt[key(t->boxSize[b], t->boxPos[b][0], t->boxPos[b][1])] = b;
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        uint32_t s = t->boxSize[b], x = t->boxPos[b][0], y = t->boxPos[b][1];
        t->touches[b][TRN_EDGE_LEFT] = x == 0;
        t->touches[b][TRN_EDGE_RIGHT] = x + s == SIDE;
        t->touches[b][TRN_EDGE_TOP] = y == 0;
        t->touches[b][TRN_EDGE_BOTTOM] = y + s == SIDE;
        t->edgeMask[b] = 0;
        for (uint32_t e = 0; e < 4; ++e)
            t->edgeMask[b] |= t->touches[b][e] ? TRN_EDGE_MASK[e] : 0;
        // The root's neighbour on each side is the root box of the adjoining chunk, again number
        // 0.
        if (!b) {
            for (uint32_t e = 0; e < 4; ++e)
                t->neighbour[0][e] = 0;
            continue;
        }
        // Across a chunk edge: the mirrored box of the neighbouring chunk.
        uint32_t left = x ? x - s : SIDE - s, right = x + s < SIDE ? x + s : 0;
        // The coordinate wraps at the chunk's edge: a box of size 8 at row 0 has its upper
        // neighbour at row 24.
        uint32_t up = y ? y - s : SIDE - s, down = y + s < SIDE ? y + s : 0;
        t->neighbour[b][TRN_EDGE_LEFT] = boxAt.at(key(s, left, y));
        t->neighbour[b][TRN_EDGE_RIGHT] = boxAt.at(key(s, right, y));
        t->neighbour[b][TRN_EDGE_TOP] = boxAt.at(key(s, x, up));
        t->neighbour[b][TRN_EDGE_BOTTOM] = boxAt.at(key(s, x, down));
    }
    for (uint32_t r = 0; r < TRN_EDGE_ROWS; ++r) {
        t->edgeNode[r][0] = EDGE_NODES[r][0];
        t->edgeNode[r][1] = EDGE_NODES[r][1];
    }
}

// Each split box's children in the order the curve enters them; the ring closes.
void BuildVisitingOrder(TrnLodTables* t) {
    std::vector<uint32_t> step = CurveSteps();
    // The earliest curve step among the box's cells, that is, when the curve first enters it.
    auto entry = [&](uint32_t box) {
        uint32_t first = UINT32_MAX;
        for (uint32_t y = 0; y < t->boxSize[box]; ++y)
            for (uint32_t x = 0; x < t->boxSize[box]; ++x) {
                uint32_t s = step[t->boxPos[box][0] + x + SIDE * (t->boxPos[box][1] + y)];
                first = s < first ? s : first;
            }
        return first;
    };
    t->nextChild[0] = 0;
    for (uint32_t p = 0; p < TRN_SPLIT_BOXES; ++p) {
        uint32_t order[4] = {0, 1, 2, 3};
        uint32_t when[4];
        for (uint32_t k = 0; k < 4; ++k)
            when[k] = entry(4 * p + 1 + k);
        // Sorts the four by entry step; sibling boxes share no cell, so there are no ties.
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = i + 1; j < 4; ++j)
                if (when[order[j]] < when[order[i]]) {
                    uint32_t swap = order[i];
                    order[i] = order[j];
                    order[j] = swap;
                }
        // firstChild holds a child number 0..3, whereas nextChild holds box numbers. For the root
        // the order is 0, 1, 3, 2, which links the boxes 1, 2, 4, 3 and back to 1.
        t->firstChild[p] = uint8_t(order[0]);
        for (uint32_t i = 0; i < 4; ++i)
            t->nextChild[4 * p + 1 + order[i]] = 4 * p + 1 + order[(i + 1) % 4];
    }
}

// BuildVisitingOrder reads the box sizes and positions, so it has to follow BuildBoxes.
TrnLodTables* Build() {
    TrnLodTables* t = new TrnLodTables;
    BuildTriangles(t);
    BuildBoxes(t);
    BuildVisitingOrder(t);
    // Texture coordinates stop 1/2048 short of either end; sample 16 still maps to 0.5.
    const float low = 1.0f / 2048, high = 1.0f - 1.0f / 2048;
    for (uint32_t i = 0; i <= 32; ++i)
        t->texCoord[i] = low + (float(i) / 32) * (high - low);
    return t;
}

} // namespace

const TrnLodTables& TrnLodGet() {
    // Built on the first call, with the language guaranteeing a single initialisation across
    // threads. The tables are not freed, so the reference stays valid until the process ends.
    static const TrnLodTables* s_tables = Build();
    return *s_tables;
}
