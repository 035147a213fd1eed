// A built plane written as the ten chunks of one path map. Records are field by field in the
// order the reader takes them; node numbers come from one depth-first walk from the root.
#include <cmath>

#include "base/rtl/bytearray.h"
#include "base/rtl/log.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuild.h"

namespace IPath::IBuild {

namespace {

// Appends a built plane to a byte array as a chain of chunks. The counts chunk goes first as
// zeroes, and its slots are filled in as each later chunk is finished. Records name each other by
// index, so vertices and trapezoids are numbered before anything that refers to them goes out, and
// a walk from the root numbers the nodes before the first node record. A failure noted in m_failed
// does not stop the writing; it turns up only in the result, when the array already holds the
// bytes.
constexpr unsigned COUNT_SLOTS = 8;
constexpr unsigned PORTAL_TRAPEZOID_LIMIT = 1024; // a portal side's run the reader accepts
// Stands for an absent neighbour or child, and for a vertex that was not found.
constexpr uint32_t NONE = 0xFFFFFFFF;

// Slots of the counts chunk.
enum : unsigned {
    // The value is the count's place in the chunk: SLOT_SINKS is 5, so its u32 starts 20 bytes
    // into the body. COUNT_SLOTS must match the number of entries.
    SLOT_SEEDS,
    SLOT_VERTICES,
    SLOT_TRAPEZOIDS,
    SLOT_X_NODES,
    SLOT_Y_NODES,
    SLOT_SINKS,
    SLOT_PORTALS,
    SLOT_PORTAL_TRAPEZOIDS,
};

// The index means something only after Write has numbered the trapezoids.
uint32_t IndexOf(const Trapezoid* t) {
    return t ? t->index : NONE;
}

// Valid only after NumberNodes, which gives the number.
uint32_t NumberOf(const QueryNodeContainer* node) {
    return node ? node->number : NONE;
}

// One chunk's header now, its length when the next begins.
class CChunks {
public:
    CChunks(uint32_t stage, TArray<uint8_t>* out) : m_stage(stage), m_out(out) {}
    ~CChunks() { End(); }
    unsigned Begin(uint32_t tag) { // the body's offset
        // The open chunk's length is known only now that its body is complete, so it is closed
        // before the next header is appended.
        End();
        MsChunkBegin(m_stage, tag, 0, &m_lengthPos, m_out);
        m_open = true;
        return m_out->Count();
    }
    // Does nothing when no chunk is open, so an explicit End followed by the destructor's closes
    // the chunk once.
    void End() {
        if (m_open)
            MsChunkEnd(m_stage, m_lengthPos, m_out);
        m_open = false;
    }

private:
    uint32_t m_stage;
    TArray<uint8_t>* m_out;
    uint32_t m_lengthPos = 0;
    bool m_open = false;
};

} // namespace

// Meant for one call per built plane: NumberNodes leaves NODE_WRITTEN set, so a second walk over
// the same nodes would stop at the root and yield no node records.
bool CBuilder::Write(uint32_t stage, TArray<uint8_t>* out) {
    CChunks chunks(stage, out);
    const unsigned countsAt = chunks.Begin(PATH_CHUNK_COUNTS);
    for (unsigned i = 0; i < COUNT_SLOTS; ++i)
        ArrayPutU32(out, 0);
    const auto setCount = [&](unsigned slot, uint32_t count) {
        // The pointer is taken afresh on each call, because appends since the last one may have
        // moved the buffer; only the offset countsAt stays good.
        StoreU32(out->Ptr() + countsAt + 4 * slot, count);
    };

    chunks.Begin(PATH_CHUNK_SEEDS);
    for (const SeedPoint& seed : m_seeds) {
        ArrayPutF32(out, float(seed.x));
        ArrayPutF32(out, float(seed.y));
    }
    setCount(SLOT_SEEDS, m_seeds.Count());

    chunks.Begin(PATH_CHUNK_VERTICES);
    uint32_t vertexCount = 0;
    for (CVertex* v = m_vertices.Head(); v; v = m_vertices.Next(v)) {
        // The record does not hold its index; its position in the chunk is the index, and
        // VertexIndex hands it out later for the nodes.
        v->index = vertexCount++;
        ArrayPutF32(out, float(v->x));
        ArrayPutF32(out, float(v->y));
    }
    setCount(SLOT_VERTICES, vertexCount);

    chunks.Begin(PATH_CHUNK_TRAPEZOIDS);
    uint32_t trapezoidCount = 0;
    // Numbered in a pass of its own: a record names its neighbours, and those may come later in
    // the list.
    for (Trapezoid* t = m_trapezoids.Head(); t; t = m_trapezoids.Next(t))
        t->index = trapezoidCount++;
    for (const Trapezoid* t = m_trapezoids.Head(); t; t = m_trapezoids.Next(t))
        WriteTrapezoid(*t, out);
    setCount(SLOT_TRAPEZOIDS, trapezoidCount);

    chunks.Begin(PATH_CHUNK_ROOT);
    // Only the root's kind is stored. The walk takes the root first, so it has the first number of
    // that kind. A plane without a root is marked as a sink.
    ArrayPutU8(out, m_root ? m_root->kind : uint8_t(SINK_NODE));
    NumberNodes();
    const uint32_t kindChunks[3] = {PATH_CHUNK_X_NODES, PATH_CHUNK_Y_NODES, PATH_CHUNK_SINKS};
    const unsigned kindSlots[3] = {SLOT_X_NODES, SLOT_Y_NODES, SLOT_SINKS};
    // The kind indexes both tables, so they rely on X_NODE, Y_NODE and SINK_NODE being 0, 1 and 2.
    for (uint32_t kind : {X_NODE, Y_NODE, SINK_NODE}) {
        chunks.Begin(kindChunks[kind]);
        unsigned count = 0;
        // Filtering the one list keeps the walk's order within a kind, so the records lie in the
        // order of their numbers.
        for (const QueryNodeContainer* node : m_nodeList) {
            if (node->kind == kind) {
                WriteNode(*node, out);
                ++count;
            }
        }
        setCount(kindSlots[kind], count);
    }
    m_nodeList.Shrink(0);

    chunks.Begin(PATH_CHUNK_PORTAL_TRAPEZOIDS);
    for (const Trapezoid* t : m_portalTrapezoids)
        ArrayPutU32(out, t->index);
    setCount(SLOT_PORTAL_TRAPEZOIDS, m_portalTrapezoids.Count());

    chunks.Begin(PATH_CHUNK_PORTALS);
    for (const Portal& portal : m_portals)
        WritePortal(portal, out);
    setCount(SLOT_PORTALS, m_portals.Count());
    chunks.End();
    return !m_failed;
}

// A record is 44 bytes: four neighbour indices (16), two u16 portal fields (4) and six floats
// (24).
void CBuilder::WriteTrapezoid(const Trapezoid& t, TArray<uint8_t>* out) {
    for (const Trapezoid* n : {t.above[0], t.above[1], t.below[0], t.below[1]})
        ArrayPutU32(out, IndexOf(n));
    ArrayPutU16(out, t.portalLeft);
    ArrayPutU16(out, t.portalRight);
    const float xLeftTop = float(t.xLeftTop), xLeftBottom = float(t.xLeftBottom);
    // Clamped after the conversion, so the floats written never have right before left: a right of
    // 4.9 against a left of 5 goes out as 5.
    const float xRightTop = std::max(float(t.xRightTop), xLeftTop);
    const float xRightBottom = std::max(float(t.xRightBottom), xLeftBottom);
    const float yBottom = float(t.bottom.y);
    const float yTop = std::max(float(t.top.y), yBottom);
    if (xLeftTop == -INFINITY || xLeftBottom == -INFINITY || xRightTop == INFINITY ||
        xRightBottom == INFINITY || yTop == INFINITY || yBottom == -INFINITY) {
        LogMsgA(2, "Failure: Infinite trapezoid bounds");
        m_failed = true;
    }
    for (float v : {yTop, yBottom, xLeftTop, xRightTop, xLeftBottom, xRightBottom})
        ArrayPutF32(out, v);
}

// Numbers per kind in the order of one depth-first walk (the last pushed is taken first),
// left to the node list in that order.
void CBuilder::NumberNodes() {
    uint32_t next[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    m_stack.Shrink(0);
    m_nodeList.Shrink(0);
    if (m_root)
        m_stack.Add(m_root);
    while (m_stack.Count()) {
        QueryNodeContainer* node = m_stack.Pop();
        // A node with several parents can be on the stack more than once, since it is marked when
        // taken and not when pushed. Later copies are dropped here, so it keeps one number.
        if (node->flags & NODE_WRITTEN)
            continue;
        node->flags |= NODE_WRITTEN;
        node->number = next[node->kind]++;
        m_nodeList.Add(node);
        QueryNodeContainer* first = node->kind == Y_NODE ? node->above : node->left;
        QueryNodeContainer* second = node->kind == Y_NODE ? node->below : node->right;
        if (node->kind == SINK_NODE)
            continue;
        // The second child is pushed last and so numbered first: under an X node with two sinks,
        // the right sink gets the lower number.
        for (QueryNodeContainer* child : {first, second})
            if (child && !(child->flags & NODE_WRITTEN))
                m_stack.Add(child);
    }
}

// The text names the role of the missing point in the failure. The caller still gets a value to
// write, so the record keeps its size.
uint32_t CBuilder::VertexIndex(const Point& p, const char* what) {
    if (const CVertex* v = FindVertex(p))
        return v->index;
    Fail(what);
    return NONE;
}

// Records are 16 bytes for an X node, 12 for a Y node and 4 for a sink, which must have a
// trapezoid.
void CBuilder::WriteNode(const QueryNodeContainer& node, TArray<uint8_t>* out) {
    switch (node.kind) {
    case X_NODE:
        ArrayPutU32(out, VertexIndex(node.segment.upper, "start"));
        ArrayPutU32(out, VertexIndex(node.segment.lower, "end"));
        ArrayPutU32(out, NumberOf(node.left));
        ArrayPutU32(out, NumberOf(node.right));
        break;
    case Y_NODE:
        ArrayPutU32(out, VertexIndex(node.point, "vertex"));
        ArrayPutU32(out, NumberOf(node.above));
        ArrayPutU32(out, NumberOf(node.below));
        break;
    default:
        ArrayPutU32(out, node.trapezoid->index);
        break;
    }
}

void CBuilder::WritePortal(const Portal& portal, TArray<uint8_t>* out) {
    const PortalSide& left = portal.side[SIDE_LEFT];
    const PortalSide& right = portal.side[SIDE_RIGHT];
    if (left.count && right.count)
        Fail("!curr->trapezoidList[SIDE_LEFT].count || !curr->trapezoidList[SIDE_RIGHT].count");
    // With both sides empty this picks the right one, and the portal is written with count 0 and
    // start 0.
    const PortalSide& side = left.count ? left : right;
    // 1023 is the longest run that passes.
    if (side.count >= PORTAL_TRAPEZOID_LIMIT)
        Fail("def->trapezoidCount < 1024");
    // The run's start is a u16 field: a plane whose list outgrows it cannot be read back.
    if (side.first > 0xFFFF)
        Fail("portal trapezoid list past 65535 entries");
    ArrayPutU16(out, uint16_t(side.count));
    ArrayPutU16(out, uint16_t(side.count ? side.first : 0));
    ArrayPutU16(out, portal.otherMap);
    ArrayPutU16(out, portal.pairId);
    ArrayPutU8(out, portal.flags);
}

bool PathBuildPlane(uint32_t stage, uint32_t mapIndex, unsigned segmentCount,
                    const Segment* segments, unsigned portalCount, const PortalInput* portals,
                    unsigned seedCount, const SeedPoint* seeds, MsProgress* progress,
                    CPortalTable* table, TArray<uint8_t>* out) {
    CBuilder builder;
    // When the build fails, nothing has been appended to the output.
    if (!builder.Build(mapIndex, segmentCount, segments, portalCount, portals, seedCount, seeds,
                       progress, table))
        return false;
    out->SetGrowChunk(0x20000);
    return builder.Write(stage, out);
}

} // namespace IPath::IBuild
