// Triangle bintrees of leaf boxes, the exchange of edge vertices and the index buffers.
// Geometry is worked in the 32-unit frame of the node tables: a leaf of size s scales it by
// s / 32. A vertex inside a box edge exists exactly when the bintree node whose hypotenuse
// it halves is split, so asking for a vertex is asking for one split.
#include "engine/map/terrain/trntri.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnlod.h"

#include <algorithm>

namespace {

// Refines each quadtree leaf of a chunk as a bintree of right triangles, kept as bits in the
// chunk's box map, until leaves on both sides of an edge share its vertices, then writes the
// triangles out as indices. TrnRunDecimate drives three passes: triangulating flagged chunks,
// carrying vertices over chunk borders, building index buffers. Within a chunk, a split at a
// leaf's edge is queued as pending and replayed on the leaf across; at a chunk's edge it enters an
// edge chain and a border step delivers it. Splitting only adds bits; retriangulating alone clears
// them. Chain nodes come from a per-thread pool.
constexpr uint32_t FRAME = 32;

// Only odd depths fill hypEdge, and the other entries stay uninitialised, so test the parity of
// the depth before reading it.
struct NodeTables {
    uint8_t depth[TRN_NODES];
    uint16_t box[TRN_NODES];    // the level box, numbered as a chunk's boxes
    uint8_t hypEdge[TRN_NODES]; // odd depth: the TrnEdge of the level box under the hypotenuse
    uint16_t roots[TRN_BOXES][2];
    uint16_t quarter[TRN_BOXES][4]; // odd nodes of the box by the edge under their hypotenuse
};

// Descends from the whole frame, halving s until it reaches size. Children are numbered right + 2
// * down, so (16, 0) with size 16 gives 4 * 0 + 1 + 1 = box 2. The position must be the box's top
// left corner or a point inside it.
uint32_t BoxAt(uint32_t x0, uint32_t y0, uint32_t size) {
    uint32_t box = 0, bx = 0, by = 0;
    for (uint32_t s = FRAME; s > size;) {
        s /= 2;
        uint32_t right = x0 >= bx + s, down = y0 >= by + s;
        bx += right * s;
        by += down * s;
        box = 4 * box + 1 + right + 2 * down;
    }
    return box;
}

void Corner(const TrnLodTables& t, uint32_t node, uint32_t i, uint32_t* x, uint32_t* y) {
    uint32_t v = t.nodeCorners[node][i];
    *x = t.vertexPos[v][0];
    *y = t.vertexPos[v][1];
}

NodeTables* BuildNodeTables() {
    const TrnLodTables& t = TrnLodGet();
    NodeTables* nt = new NodeTables;
    uint8_t rootCount[TRN_BOXES] = {};
    for (uint32_t n = 0, depth = 0; n < TRN_NODES; ++n) {
        // Depth d begins at node 2^(d+1) - 2: nodes 0 and 1 are the roots, 2 to 5 have depth 1,
        // and 6 is the first of depth 2.
        if (n + 2 >= (2u << (depth + 1)))
            ++depth;
        nt->depth[n] = uint8_t(depth);
        uint32_t size = t.levelSize[n], x[3], y[3];
        for (uint32_t i = 0; i < 3; ++i)
            Corner(t, n, i, &x[i], &y[i]);
        // The centroid lies strictly inside the level box.
        uint32_t bx = (x[0] + x[1] + x[2]) / (3 * size) * size;
        // Integer division floors the centroid to the box grid: a corner sum of 72 with size 16
        // gives 72 / 48 = 1, so the box starts at 16.
        uint32_t by = (y[0] + y[1] + y[2]) / (3 * size) * size;
        uint32_t box = BoxAt(bx, by, size);
        nt->box[n] = uint16_t(box);
        // At even depth a triangle is half of its box, cut along the diagonal, so each box
        // collects two. At odd depth it is a quarter with its hypotenuse on one side of the box.
        if (depth % 2 == 0) {
            ASSERT(rootCount[box] < 2);
            nt->roots[box][rootCount[box]++] = uint16_t(n);
            continue;
        }
        // Corners 1 and 2 are the ends of the hypotenuse: equal x means a vertical side, otherwise
        // it is a horizontal one.
        uint32_t edge = x[1] == x[2] ? (x[1] == bx ? TRN_EDGE_LEFT : TRN_EDGE_RIGHT)
                                     : (y[1] == by ? TRN_EDGE_TOP : TRN_EDGE_BOTTOM);
        nt->hypEdge[n] = uint8_t(edge);
        nt->quarter[box][edge] = uint16_t(n);
    }
    return nt;
}

// The table is built on first use, once for all threads because initialisation of a local static
// is synchronised, and it is never freed.
const NodeTables& Nodes() {
    static const NodeTables* s_nodes = BuildNodeTables();
    return *s_nodes;
}

// A side whose two ends must become vertices. The box uses the chunk's numbering; edge holds a
// TRN_EDGE_CODE value, not a direction index.
struct Pending {
    uint32_t box, edge;
};

struct EdgeBlock {
    EdgeBlock* prev;
    TrnEdgeNode nodes[TRN_EDGE_POOL_BLOCK];
};

// The pool and the lists one decimate step reuses; per thread, like the maps that use them.
struct TriState {
    TrnEdgeNode* freeNodes = nullptr;
    EdgeBlock* blocks = nullptr;
    uint32_t blockCount = 0;
    uint32_t owners = TRN_EDGE_POOL_STATIC_OWNERS;
    TrnEdgeChain old[DIRECTIONS];
    TArray<Pending> pending;

    // Deletes every node at once, including any still linked in a chain, so chains must be empty
    // by then. Resetting freeNodes makes the next push allocate a new block instead of using a
    // dangling node.
    void FreeBlocks() {
        while (EdgeBlock* block = blocks) {
            blocks = block->prev;
            delete block;
        }
        blockCount = 0;
        freeNodes = nullptr;
    }
    ~TriState() { FreeBlocks(); }
};

TriState& State() {
    thread_local TriState s_state;
    return s_state;
}

// One leaf box's bintree inside a box map's triangle bits.
struct BoxTree {
    uint8_t* bits;
    uint32_t offset;
    uint32_t size;  // cells
    uint32_t shift; // frame coordinates to cells: >> (5 - log2 size)
    uint32_t half;  // nodes below it have children
    uint32_t count; // nodes
    uint32_t leaf;

    bool Bit(uint32_t n) const {
        uint32_t at = offset + n;
        return (bits[at / 8] >> (at % 8)) & 1;
    }
    void Set(uint32_t n) {
        uint32_t at = offset + n;
        bits[at / 8] |= uint8_t(1u << (at % 8));
    }
    void Clear(uint32_t n) {
        uint32_t at = offset + n;
        bits[at / 8] &= uint8_t(~(1u << (at % 8)));
    }
    // A node has no split flag of its own: it is split when a child's bit is set. The test against
    // half comes first because a deepest node's child numbers would read bits beyond this tree.
    bool IsSplit(uint32_t n) const { return n < half && (Bit(2 * n + 2) || Bit(2 * n + 3)); }
};

BoxTree TreeOf(const ChunkBoxMap& map, uint32_t box) {
    const TrnLodTables& t = TrnLodGet();
    BoxTree tree;
    // The cast lets read-only walks over a const map share this type. Set and Clear are reached
    // only through TriangulateBox and ForceSplit, which start from a mutable chunk.
    tree.bits = const_cast<uint8_t*>(map.TriangleBits());
    tree.offset = t.bitOffset[box];
    tree.size = t.boxSize[box];
    tree.shift = 5 - MathHighBitPos(tree.size);
    // Every level doubles the one before, down to two triangles per cell. A leaf of 4 cells has 2
    // + 4 + 8 + 16 + 32 = 62 nodes, of which the first 30 can have children; a leaf of 1 cell has
    // just its two roots.
    tree.half = 2 * tree.size * tree.size - 2;
    tree.count = 4 * tree.size * tree.size - 2;
    tree.leaf = box;
    if (tree.size == 1)
        ASSERTMSG(tree.offset % 8 == 4 || tree.offset % 8 == 0, "m_bitOffset % 8 == 4");
    return tree;
}

struct Tri {
    TerrainChunk* chunk;
    TrnDecimateWork* work;
    BoxTree tree;
};

uint32_t EdgeIndex(uint32_t edgeCode) {
    return MathLowBitPos(edgeCode & 15);
}

// Box r of a leaf's own quadtree, in the chunk's numbering.
uint32_t Compose(uint32_t leaf, uint32_t r) {
    uint32_t path[8], steps = 0;
    // The path is collected from the bottom up and replayed from the top down. For leaf 2 and r =
    // 7 the steps come out as 2, 0; applying 0 gives 9, then 2 gives 39.
    for (; r; r = (r - 1) / 4)
        path[steps++] = (r - 1) % 4;
    while (steps)
        leaf = 4 * leaf + 1 + path[--steps];
    return leaf;
}

bool OnTerrainBorder(const TerrainChunk* chunk, uint32_t direction, const TrnDecimateWork* work) {
    switch (direction) {
    case CHUNK_LEFT:
        return chunk->x == 0;
    case CHUNK_RIGHT:
        return chunk->x + 1 >= work->chunks[0];
    case CHUNK_UP:
        return chunk->y == 0;
    default:
        return chunk->y + 1 >= work->chunks[1];
    }
}

void TriMapSplit(Tri& tri, uint32_t n);

// The vertex halving side edge of level box r is made; the other side must have it too.
void RecordHypotenuseSplit(Tri& tri, uint32_t r, uint32_t edge) {
    const TrnLodTables& t = TrnLodGet();
    const uint32_t childAlong[4] = {0, 1, 0, 2}; // a child of r with the vertex as a corner
    uint32_t c = Compose(tri.tree.leaf, 4 * r + 1 + childAlong[edge]);
    // Here c is in the chunk's numbering. If it touches the chunk's border, across is numbered in
    // the neighbouring chunk, which is how the chain stores it and how SendEdgeSplits uses it.
    uint32_t across = t.neighbour[c][edge];
    TerrainChunk* chunk = tri.chunk;
    // Inside the chunk a split box across already has these ends as corners of its children.
    // Otherwise the request waits in the queue, because the leaf across may not have been
    // triangulated yet and would lose the split.
    if (!t.touches[c][edge]) {
        if (!chunk->boxMapA.IsSplit(across))
            State().pending.Add({across, TRN_EDGE_CODE[edge ^ 1]});
        return;
    }
    if (OnTerrainBorder(chunk, edge, tri.work))
        return;
    // Skipping boxes already in the chain also ends the exchange between two chunks: a vertex
    // echoed back adds nothing and queues no further step.
    TrnEdgeChain& chain = chunk->edgeChains[edge];
    if (TrnEdgeChainHas(chain, across))
        return;
    TrnEdgeChainPush(&chain, across);
    TerrainChunk* n = chunk->neighbours[edge];
    if (!n || !(n->flags & CHUNK_FLAG_BUILT))
        return; // a neighbour built later asks for the chain once linked
    n->pendingEdges |= uint8_t(1u << (edge ^ 1));
    // One queued step delivers the whole chain, so further splits along this edge need no step of
    // their own until SendEdgeSplits clears the bit.
    if (chunk->splitsToBeSent & (1u << edge))
        return;
    chunk->splitsToBeSent |= uint8_t(1u << edge);
    tri.work->borderSteps.Add({chunk->x, chunk->y, edge});
}

// Splits node n, first its missing ancestors, and keeps the bintree conforming: the node
// across the hypotenuse is split as well, or, across the leaf's edge, the vertex recorded.
void TriMapSplit(Tri& tri, uint32_t n) {
    BoxTree& tree = tri.tree;
    ASSERTMSG(n < tree.half, "!triMap.IsTriSplit(triIndex)");
    if (tree.IsSplit(n))
        return;
    // The parent of n is n / 2 - 1, so nodes 2 and 3 belong to root 0. Splitting it creates n, and
    // the recursion climbs until it meets a node that exists.
    if (n >= 2 && !tree.Bit(n))
        TriMapSplit(tri, n / 2 - 1);
    // The bits must be set before the recursion below. The partner's split comes back to n, and
    // only the IsSplit test above stops the two from calling each other forever.
    tree.Set(2 * n + 2);
    tree.Set(2 * n + 3);
    const TrnLodTables& t = TrnLodGet();
    const NodeTables& nt = Nodes();
    if (nt.depth[n] % 2 == 0) {
        TriMapSplit(tri, t.partner[n]);
        return;
    }
    uint32_t r = nt.box[n], edge = nt.hypEdge[n];
    if (t.touches[r][edge])
        RecordHypotenuseSplit(tri, r, edge);
    else
        TriMapSplit(tri, t.partner[n]);
}

// Makes (px, py) of the leaf's frame a vertex.
void EnsurePoint(Tri& tri, uint32_t px, uint32_t py) {
    if (px % FRAME == 0 && py % FRAME == 0)
        return; // a corner of the leaf
    const NodeTables& nt = Nodes();
    // z is the largest power of two dividing both coordinates, and the vertex belongs to a level
    // box of twice that size. For (24, 8), z is 8 and both quotients are odd, so it is the centre
    // of the 16-unit box at (16, 0).
    uint32_t z = 1u << MathLowBitPos(px | py), span = 2 * z;
    bool oddX = (px / z) % 2, oddY = (py / z) % 2;
    if (oddX && oddY) {
        // Either root will do, since an even-depth split also splits the partner across the
        // diagonal.
        TriMapSplit(tri, nt.roots[BoxAt(px - z, py - z, span)][0]);
        return;
    }
    uint32_t bx, by, edge;
    if (oddY) {
        bx = px < FRAME ? px : px - span;
        by = py - z;
        edge = px < FRAME ? TRN_EDGE_LEFT : TRN_EDGE_RIGHT;
    } else {
        // With only x odd the point halves a horizontal side. (8, 16) is the middle of the top
        // side of the box at (0, 16); at y = 32 no box lies below, so the bottom side of the box
        // above is taken.
        bx = px - z;
        by = py < FRAME ? py : py - span;
        edge = py < FRAME ? TRN_EDGE_TOP : TRN_EDGE_BOTTOM;
    }
    TriMapSplit(tri, nt.quarter[BoxAt(bx, by, span)][edge]);
}

// Box (chunk numbering) as a rectangle of the leaf's frame.
void FrameRect(const BoxTree& tree, uint32_t box, uint32_t rect[3]) {
    const TrnLodTables& t = TrnLodGet();
    // The box must lie inside the leaf, or the unsigned differences wrap. In a leaf of 8 cells the
    // shift is 2, so a 2-cell box 4 cells in starts at 16 and measures 8.
    rect[0] = (t.boxPos[box][0] - t.boxPos[tree.leaf][0]) << tree.shift;
    rect[1] = (t.boxPos[box][1] - t.boxPos[tree.leaf][1]) << tree.shift;
    rect[2] = t.boxSize[box] << tree.shift;
}

void SideEnds(const uint32_t rect[3], uint32_t edge, uint32_t ends[2][2]) {
    uint32_t x0 = rect[0], y0 = rect[1], x1 = rect[0] + rect[2], y1 = rect[1] + rect[2];
    const uint32_t sides[4][4] = {
        {x0, y0, x0, y1}, {x1, y0, x1, y1}, {x0, y0, x1, y0}, {x0, y1, x1, y1}};
    ends[0][0] = sides[edge][0];
    ends[0][1] = sides[edge][1];
    ends[1][0] = sides[edge][2];
    ends[1][1] = sides[edge][3];
}

// Refines the leaf along edge of its sub-box c while the box across is split.
void WalkEdge(Tri& tri, uint32_t c, uint32_t edge) {
    const TrnLodTables& t = TrnLodGet();
    const TerrainChunk* owner = tri.chunk;
    if (t.touches[c][edge]) {
        owner = tri.chunk->neighbours[edge];
        if (!owner)
            return;
    }
    // A split box across has a vertex halfway along the shared side. An unsplit one ends the walk
    // here, as nothing beneath it can be finer.
    if (!owner->boxMapA.IsSplit(t.neighbour[c][edge]))
        return;
    uint32_t rect[3], ends[2][2];
    FrameRect(tri.tree, c, rect);
    SideEnds(rect, edge, ends);
    EnsurePoint(tri, (ends[0][0] + ends[1][0]) / 2, (ends[0][1] + ends[1][1]) / 2);
    // The halves would face single cells, which cannot split any further.
    if (t.boxSize[c] <= 2)
        return;
    const uint32_t along[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};
    for (uint32_t k : along[edge])
        WalkEdge(tri, 4 * c + 1 + k, edge);
}

// Resets the leaf to its two roots, which drops every split forced on it earlier, then refines it
// against the boxes around it. A single cell has no child nodes and stays at two triangles.
void TriangulateBox(TerrainChunk* chunk, uint32_t box, TrnDecimateWork* work) {
    Tri tri = {chunk, work, TreeOf(chunk->boxMapA, box)};
    for (uint32_t n = 0; n < tri.tree.count; ++n)
        tri.tree.Clear(n);
    tri.tree.Set(0);
    tri.tree.Set(1);
    if (tri.tree.size == 1)
        return;
    for (uint32_t edge = 0; edge < DIRECTIONS; ++edge)
        WalkEdge(tri, box, edge);
}

void DrainPending(TerrainChunk* chunk, TrnDecimateWork* work) {
    TArray<Pending>& pending = State().pending;
    // Replaying an entry can queue more, so the count is read anew on each pass and the entry is
    // copied before the array can grow.
    for (uint32_t i = 0; i < pending.Count(); ++i) {
        Pending entry = pending[i];
        ForceSplit(chunk, entry.box, entry.edge, work);
    }
    pending.Shrink(0);
}

// A's leaves in drawing order: along the visiting curve.
void ListLeaves(ChunkBoxMap* map) {
    const TrnLodTables& t = TrnLodGet();
    uint16_t leaves[1024], stack[64];
    uint32_t count = 0, depth = 0;
    stack[depth++] = 0;
    while (depth) {
        uint32_t box = stack[--depth];
        if (!map->IsSplit(box)) {
            leaves[count++] = uint16_t(box);
            continue;
        }
        uint32_t order[4], child = 4 * box + 1 + t.firstChild[box];
        for (uint32_t i = 0; i < 4; ++i, child = t.nextChild[child])
            order[i] = child;
        // Pushing in reverse makes the first child of the curve the next one popped.
        for (uint32_t i = 4; i-- > 0;)
            stack[depth++] = uint16_t(order[i]);
    }
    map->Leaves().Set(leaves, count);
}

// Only losses count. Gained splits reach the neighbour through border steps, whereas lost ones
// leave vertices in it that only a new triangulation removes.
bool LostSplits(const TrnEdgeChain& old, const TrnEdgeChain& now) {
    if (now.count < old.count)
        return true;
    for (const TrnEdgeNode* node = old.head; node; node = node->next)
        if (!TrnEdgeChainHas(now, node->box))
            return true;
    return false;
}

} // namespace

// Makes both ends of one side of box vertices of the leaf that contains it. If box is itself a
// leaf, its ends are corners already and nothing is done.
void ForceSplit(TerrainChunk* chunk, uint32_t box, uint32_t edge, TrnDecimateWork* work) {
    ChunkBoxMap& a = chunk->boxMapA;
    uint32_t leaf = a.ContainingLeaf(box);
    if (leaf == box || a.IsSplit(leaf))
        return;
    ASSERTMSG(leaf < box, "leafBoxIndex < boxIndex");
    Tri tri = {chunk, work, TreeOf(a, leaf)};
    uint32_t rect[3], ends[2][2];
    FrameRect(tri.tree, box, rect);
    SideEnds(rect, EdgeIndex(edge), ends);
    EnsurePoint(tri, ends[0][0], ends[0][1]);
    EnsurePoint(tri, ends[1][0], ends[1][1]);
}

// Rebuilds all triangles of a flagged chunk from the box selection in map A, then compares its
// border splits with the previous ones to decide which neighbours must be redone. It also queues
// the chunk for modeling and install.
void TriangulateChunk(TerrainChunk* chunk, TrnDecimateWork* work) {
    ASSERTMSG(chunk->flags & CHUNK_FLAG_AWAITING_TRIANGULATION,
              "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    ChunkBoxMap& a = chunk->boxMapA;
    ListLeaves(&a);
    TriState& state = State();
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERTMSG(!state.old[d].count, "!m_count");
        // This moves ownership of the nodes: the chunk's chain is emptied right after, so each
        // node stays in one chain. The old lists must be empty on entry, or their nodes would be
        // lost to the pool.
        state.old[d] = chunk->edgeChains[d];
        chunk->edgeChains[d] = TrnEdgeChain();
        // The chain toward this neighbour is now empty, so its note that splits are waiting is
        // withdrawn; new splits set it again.
        if (TerrainChunk* n = chunk->neighbours[d])
            n->pendingEdges &= uint8_t(~(1u << (d ^ 1)));
    }
    if (!(chunk->flags & CHUNK_FLAG_FULL_DETAIL)) {
        state.pending.Shrink(0);
        uint32_t count = a.Leaves().Count();
        uint16_t leaves[1024];
        a.Leaves().Read(leaves);
        // All leaves are reset before the queue is drained, since TriangulateBox would wipe a
        // split forced into a leaf whose turn was still to come.
        for (uint32_t i = 0; i < count; ++i)
            TriangulateBox(chunk, leaves[i], work);
        DrainPending(chunk, work);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TerrainChunk* n = chunk->neighbours[d];
        bool idle =
            n && (n->flags & CHUNK_FLAG_BUILT) && !(n->flags & CHUNK_FLAG_AWAITING_TRIANGULATION);
        // A neighbour that lost splits along the edge is made again from its own selection.
        if (idle && LostSplits(state.old[d], chunk->edgeChains[d])) {
            // The flag keeps the neighbour from being queued twice, and TrnRunDecimate reaches the
            // new entry in the loop it is already running.
            n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
            work->triangulate.Add({n->x, n->y});
        }
        TrnEdgeChainClear(&state.old[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNTRIANGULATED);
    chunk->current = &a;
    chunk->boxMapB.Leaves().Free();
    TrnMarkForModeling(chunk, work);
}

void SendEdgeSplits(TerrainChunk* a, uint32_t direction, TrnDecimateWork* work) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    // With the bit cleared, a later split on this edge can queue another step; left set, it would
    // be recorded but never sent.
    a->splitsToBeSent &= uint8_t(~(1u << direction));
    State().pending.Shrink(0);
    TerrainChunk* b = a->neighbours[direction];
    if (!b)
        return;
    TArray<uint32_t> boxes;
    for (const TrnEdgeNode* node = a->edgeChains[direction].head; node; node = node->next)
        boxes.Add(node->box);
    for (uint32_t box : boxes)
        ForceSplit(b, box, TRN_EDGE_CODE[direction ^ 1], work);
    DrainPending(b, work);
    TrnMarkForModeling(b, work);
}

// Retriangulating wiped the splits that neighbours had forced on this chunk. For each edge marked
// as pending, the neighbour is asked to send its chain again, unless such a step is already
// queued.
void RequestIncomingSplits(TerrainChunk* chunk, TrnDecimateWork* work) {
    for (uint32_t i = 0; i < DIRECTIONS; ++i) {
        if (!(chunk->pendingEdges & (1u << i)))
            continue;
        TerrainChunk* n = chunk->neighbours[i];
        if (!n || !(n->flags & CHUNK_FLAG_BUILT) || (n->splitsToBeSent & (1u << (i ^ 1))))
            continue;
        n->splitsToBeSent |= uint8_t(1u << (i ^ 1));
        work->borderSteps.Add({n->x, n->y, i ^ 1});
    }
}

// Walks the bintree depth first and writes three sample numbers for each unsplit node, returning
// how many were written. The buffer must hold up to 6 * size * size entries, 24 for a leaf of 2
// cells.
uint32_t TrnBoxLeafSamples(const ChunkBoxMap& map, uint32_t box, uint16_t* out) {
    const TrnLodTables& t = TrnLodGet();
    BoxTree tree = TreeOf(map, box);
    uint32_t bx = t.boxPos[box][0], by = t.boxPos[box][1], written = 0;
    // Each split pops one node and pushes two, so the stack grows by one per level; a 32-cell leaf
    // needs 12 entries.
    uint32_t stack[2 * 12 + 2], depth = 0;
    stack[depth++] = 1;
    stack[depth++] = 0;
    while (depth) {
        uint32_t n = stack[--depth];
        if (n < tree.half && tree.IsSplit(n)) {
            stack[depth++] = 2 * n + 3;
            stack[depth++] = 2 * n + 2;
            continue;
        }
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t cx, cy;
            Corner(t, n, i, &cx, &cy);
            // The shift turns frame units into cells: in an 8-cell leaf, 12 >> 2 is 3 cells from
            // the box's corner.
            uint32_t col = bx + (cx >> tree.shift), row = by + (cy >> tree.shift);
            out[written++] = uint16_t(col + TRN_CHUNK_SAMPLES * row);
        }
    }
    return written;
}

uint32_t EmitBoxTriangles(const ChunkBoxMap& map, uint32_t box, uint16_t* out) {
    const TrnLodTables& t = TrnLodGet();
    const uint32_t written = TrnBoxLeafSamples(map, box, out);
    for (uint32_t i = 0; i < written; ++i)
        out[i] = uint16_t(t.vertexOrder[out[i]]);
    return written;
}

// Packs the triangles of all leaves, in leaf order, into a buffer of exact length owned by the
// chunk. It relies on the leaf list that TriangulateChunk stored.
void BuildIndexBuffer(TerrainChunk* chunk) {
    ASSERTMSG(chunk->flags & CHUNK_FLAG_AWAITING_MODELING,
              "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    // A buffer still waiting for its geoset was never shown: the new one supersedes it.
    delete[] chunk->indexBuffer;
    chunk->indexBuffer = nullptr;
    // Quad chunks get a fixed index count and no buffer of their own, so indexBuffer stays null
    // for them.
    if (chunk->flags & CHUNK_FLAG_QUADS) {
        chunk->indexCount = TRN_QUAD_INDICES;
        return;
    }
    ChunkBoxMap& a = chunk->boxMapA;
    uint16_t leaves[1024];
    uint32_t leafCount = a.Leaves().Count();
    a.Leaves().Read(leaves);
    thread_local uint16_t s_scratch[TRN_MAX_INDICES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < leafCount; ++i)
        count += EmitBoxTriangles(a, leaves[i], s_scratch + count);
    ASSERT(count <= TRN_MAX_INDICES);
    chunk->indexCount = count;
    chunk->indexBuffer = new uint16_t[count ? count : 1];
    std::copy(s_scratch, s_scratch + count, chunk->indexBuffer);
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
        highest = std::max<uint32_t>(highest, s_scratch[i]);
    // The vertex count covers everything up to the highest index used, gaps included.
    chunk->vertexCount = highest + 1;
}

// The flag admits a chunk to the model list once. BuildIndexBuffer clears it and asserts that it
// was set, so a duplicate entry would trip the assertion.
void TrnMarkForModeling(TerrainChunk* chunk, TrnDecimateWork* work) {
    if (!(chunk->flags & CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->flags |= CHUNK_FLAG_AWAITING_MODELING;
        work->model.Add({chunk->x, chunk->y});
    }
    TrnMarkForInstall(chunk, work);
}

// TrnRunDecimate does not empty the install list, so it still holds these chunks when the run
// returns.
void TrnMarkForInstall(TerrainChunk* chunk, TrnDecimateWork* work) {
    if (chunk->flags & CHUNK_FLAG_AWAITING_INSTALL)
        return;
    chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    work->install.Add({chunk->x, chunk->y});
}

// The order of the passes matters: triangulating clears bits, so border splits are sent only after
// the last chunk is done, and indices are written once no split can follow. The first two lists
// grow while they are worked, hence the loops by index.
void TrnRunDecimate(TrnDecimateWork* work) {
    for (uint32_t i = 0; i < work->triangulate.Count(); ++i) {
        ChunkCoord at = work->triangulate[i];
        TerrainChunk* chunk = work->mgr->Get(at.x, at.y);
        if (!chunk || !(chunk->flags & CHUNK_FLAG_AWAITING_TRIANGULATION))
            continue;
        TriangulateChunk(chunk, work);
        RequestIncomingSplits(chunk, work);
    }
    for (uint32_t i = 0; i < work->borderSteps.Count(); ++i) {
        TrnBorderStep step = work->borderSteps[i];
        if (TerrainChunk* chunk = work->mgr->Get(step.x, step.y))
            SendEdgeSplits(chunk, step.direction, work);
    }
    for (ChunkCoord at : work->model)
        if (TerrainChunk* chunk = work->mgr->Get(at.x, at.y))
            BuildIndexBuffer(chunk);
    work->triangulate.Shrink(0);
    work->borderSteps.Shrink(0);
    work->model.Shrink(0);
}

// Takes a node from the calling thread's free list, adding a whole block when it is empty.
// Duplicates are not checked here; callers use TrnEdgeChainHas first.
void TrnEdgeChainPush(TrnEdgeChain* chain, uint32_t box) {
    TriState& state = State();
    if (!state.freeNodes) {
        EdgeBlock* block = new EdgeBlock;
        block->prev = state.blocks;
        state.blocks = block;
        ++state.blockCount;
        for (TrnEdgeNode& node : block->nodes) {
            node.next = state.freeNodes;
            state.freeNodes = &node;
        }
    }
    TrnEdgeNode* node = state.freeNodes;
    state.freeNodes = node->next;
    node->box = box;
    node->next = chain->head;
    chain->head = node;
    ++chain->count;
}

bool TrnEdgeChainHas(const TrnEdgeChain& chain, uint32_t box) {
    for (const TrnEdgeNode* node = chain.head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

// Nodes go back to the calling thread's free list, so a chain must be cleared on the thread that
// filled it.
void TrnEdgeChainClear(TrnEdgeChain* chain) {
    TriState& state = State();
    while (TrnEdgeNode* node = chain->head) {
        chain->head = node->next;
        node->next = state.freeNodes;
        state.freeNodes = node;
    }
    chain->count = 0;
}

// Gives up one owner's share and must be called once per counted owner. The last one frees the
// blocks, so no other chain may still hold nodes then.
void TrnEdgeChainRelease(TrnEdgeChain* chain) {
    TrnEdgeChainClear(chain);
    TriState& state = State();
    ASSERT(state.owners);
    if (--state.owners == 0)
        state.FreeBlocks();
}

void TrnEdgePoolAddOwners(uint32_t count) {
    State().owners += count;
}

uint32_t TrnEdgePoolOwners() {
    return State().owners;
}

uint32_t TrnEdgePoolBlocks() {
    return State().blockCount;
}

// The old chains are cleared first so that none points into a freed block. Blocks go only when no
// owners beyond the static ones remain.
void TrnTriTerrainDestroyed() {
    TriState& state = State();
    for (TrnEdgeChain& chain : state.old)
        TrnEdgeChainClear(&chain);
    if (state.owners == TRN_EDGE_POOL_STATIC_OWNERS)
        state.FreeBlocks();
    state.pending.Clear();
}
