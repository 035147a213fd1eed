// After insertion: zero-height trapezoids fold away, then everything the seeds do not reach
// through neighbour links is released with the query nodes that lead only to it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/path/pathbuild.h"

namespace IPath::IBuild {

namespace {

QueryNodeContainer** FirstChild(QueryNodeContainer* node) {
    return node->kind == Y_NODE ? &node->above : &node->left;
}

QueryNodeContainer** SecondChild(QueryNodeContainer* node) {
    return node->kind == Y_NODE ? &node->below : &node->right;
}

} // namespace

bool CBuilder::Degenerate(const QueryNodeContainer* node) const {
    if (!node || node->kind != SINK_NODE)
        return false;
    const Trapezoid* t = node->trapezoid;
    if (t->top.y != t->bottom.y || t->above[1] || t->below[1])
        return false;
    const auto portal = [](const Segment* side) { return side && side->portalIndex != NO_PORTAL; };
    return !portal(t->left) && !portal(t->right);
}

// The sink of the first trapezoid down (or up) the first-neighbour chain that is not folded.
QueryNodeContainer* CBuilder::FirstKept(Trapezoid* t, bool down) const {
    for (unsigned steps = 0; steps <= m_trapezoidCount; ++steps) {
        t = down ? t->below[0] : t->above[0];
        if (!t)
            return nullptr;
        if (!Degenerate(t->sink))
            return t->sink;
    }
    return nullptr;
}

void CBuilder::Splice(Trapezoid* t) {
    Trapezoid* up = t->above[0];
    Trapezoid* down = t->below[0];
    if (up)
        Relink(up->below, t, down);
    if (down)
        Relink(down->above, t, up);
}

unsigned CBuilder::RemoveDegenerate() {
    TArray<QueryNodeContainer*> collected;
    m_stack.Shrink(0);
    m_nodeList.Shrink(0);
    const auto collect = [&collected](QueryNodeContainer* sink) {
        if (!(sink->flags & NODE_DEGENERATE)) {
            sink->flags |= NODE_DEGENERATE;
            collected.Add(sink);
        }
    };
    if (m_root) {
        m_root->flags |= NODE_DEGENERATE;
        m_stack.Add(m_root);
    }
    while (m_stack.Count()) {
        QueryNodeContainer* node = m_stack.Pop();
        m_nodeList.Add(node);
        if (node->kind == SINK_NODE)
            continue;
        for (QueryNodeContainer** slot : {FirstChild(node), SecondChild(node)}) {
            QueryNodeContainer* child = *slot;
            if (Degenerate(child)) {
                collect(child);
                // Under a Y node the point still has to land in a trapezoid: the next one
                // away from the folded one's side of the point takes its place.
                *slot = node->kind == X_NODE ? nullptr
                                             : FirstKept(child->trapezoid, slot == &node->above);
                child = *slot;
            }
            if (child && !(child->flags & NODE_DEGENERATE)) {
                child->flags |= NODE_DEGENERATE;
                m_stack.Add(child);
            }
        }
    }
    for (QueryNodeContainer* node : m_nodeList)
        node->flags &= uint8_t(~NODE_DEGENERATE);
    m_nodeList.Shrink(0);
    unsigned removed = 0;
    for (QueryNodeContainer* sink : collected) {
        if (sink == m_root)
            continue;
        Splice(sink->trapezoid);
        ReleaseTrapezoid(sink->trapezoid);
        ReleaseNode(sink);
        ++removed;
    }
    return removed;
}

void CBuilder::Flood(const SeedPoint* seeds, unsigned count) {
    TArray<Trapezoid*> stack;
    stack.SetGrowChunk(64);
    for (unsigned i = 0; i < count; ++i) {
        Trapezoid* t = Locate({seeds[i].x, seeds[i].y});
        if (!t || (t->sink->flags & NODE_REACHED))
            continue;
        t->sink->flags |= NODE_REACHED;
        stack.Add(t);
        while (stack.Count()) {
            Trapezoid* at = stack.Pop();
            for (Trapezoid* n : {at->above[0], at->above[1], at->below[0], at->below[1]}) {
                if (n && !(n->sink->flags & NODE_REACHED)) {
                    n->sink->flags |= NODE_REACHED;
                    stack.Add(n);
                }
            }
        }
    }
}

// The node list in an order where children come before parents (a depth-first walk's
// finishing order), then the removable marks in that order: a sink is removable when
// unreached, an inner node when every child is missing or removable.
void CBuilder::MarkRemovable() {
    struct Entry {
        QueryNodeContainer* node;
        bool expanded;
    };
    TArray<Entry> stack;
    stack.SetGrowChunk(64);
    m_nodeList.Shrink(0);
    if (m_root)
        stack.Add({m_root, false});
    while (stack.Count()) {
        const Entry entry = stack.Pop();
        QueryNodeContainer* node = entry.node;
        if (entry.expanded) {
            m_nodeList.Add(node);
            continue;
        }
        if (node->flags & NODE_WALKED)
            continue;
        node->flags |= NODE_WALKED;
        stack.Add({node, true});
        if (node->kind == SINK_NODE)
            continue;
        for (QueryNodeContainer* child : {*FirstChild(node), *SecondChild(node)})
            if (child && !(child->flags & NODE_WALKED))
                stack.Add({child, false});
    }
    const auto gone = [](const QueryNodeContainer* child) {
        return !child || (child->flags & NODE_REMOVABLE);
    };
    for (QueryNodeContainer* node : m_nodeList) {
        const bool removable = node->kind == SINK_NODE
                                   ? !(node->flags & NODE_REACHED)
                                   : gone(*FirstChild(node)) && gone(*SecondChild(node));
        if (removable)
            node->flags |= NODE_REMOVABLE;
    }
}

void CBuilder::Prune(const SeedPoint* seeds, unsigned count) {
    Flood(seeds, count);
    MarkRemovable();
    // Every reachable node is in the node list: the removable ones go, the kept ones
    // forget their removable children.
    TArray<QueryNodeContainer*> deleteQueue;
    for (QueryNodeContainer* node : m_nodeList) {
        node->flags &= uint8_t(~NODE_WALKED);
        if (node->flags & NODE_REMOVABLE) {
            deleteQueue.Add(node);
            continue;
        }
        if (node->kind == SINK_NODE)
            continue;
        for (QueryNodeContainer** slot : {FirstChild(node), SecondChild(node)})
            if (*slot && ((*slot)->flags & NODE_REMOVABLE))
                *slot = nullptr;
    }
    m_nodeList.Shrink(0);
    if (m_root && (m_root->flags & NODE_REMOVABLE)) {
        m_root = nullptr;
        Fail("no seed reaches a trapezoid");
    }
    for (QueryNodeContainer* node : deleteQueue) {
        if (node->kind == SINK_NODE)
            ReleaseTrapezoid(node->trapezoid);
        ReleaseNode(node);
    }
}

} // namespace IPath::IBuild
