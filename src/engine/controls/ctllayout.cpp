// Row and column layout. Arrange walks the node list once, measuring each group before it
// places the group's children in the rectangle the group takes; Measure walks it without
// moving anything. Nodes come from a block pool so that rebuilding a layout does not touch
// the heap per node.
#include "engine/controls/ctllayout.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/pool.h"

namespace Ui {

namespace {

// Stands for "no limit" where a caller gives 0: SetDims stores it for a zero maximum and Measure
// uses it for an available size of 0 or less. Being finite, it can have margins and children
// subtracted from it and the remainder is still an ordinary number.
constexpr float UNBOUNDED = 100000.0f;
// At most one of the first three bits is set, because SetDims clears the previous one;
// TYPE_KEEP_SPACE is independent and survives SetDims. A space node has none of the three, and its
// m_dims is not read.
constexpr uint8_t TYPE_MAXIMUM = 1;
constexpr uint8_t TYPE_MINIMUM = 2;
constexpr uint8_t TYPE_FIXED = 4;
constexpr uint8_t TYPE_KEEP_SPACE = 8;

// One pool serves all layouts and is built on first use. Blocks taken by Push must come back
// through Free on this pool, never through delete.
TBlockPool& NodePool() {
    static TBlockPool s_pool;
    return s_pool;
}

// Place 1 yields the same CENTER bit as in VerticalCode. The two results are OR-ed together, so
// the bit speaks for whichever axis carries no edge or fill bit. A place above 3 is fatal.
uint32_t HorizontalCode(uint32_t hPlace) {
    switch (hPlace) {
    case 0:
        return CLayout::LEFT;
    case 1:
        return CLayout::CENTER;
    case 2:
        return CLayout::RIGHT;
    case 3:
        return CLayout::FILL_H;
    }
    FATAL("No valid case for switch variable 'hPlace'");
    return 0;
}

uint32_t VerticalCode(uint32_t vPlace) {
    switch (vPlace) {
    case 0:
        return CLayout::TOP;
    case 1:
        return CLayout::CENTER;
    case 2:
        return CLayout::BOTTOM;
    case 3:
        return CLayout::FILL_V;
    }
    FATAL("No valid case for switch variable 'vPlace'");
    return 0;
}

// Sets the consume bits of both axes, since the parent's direction is not looked at here;
// AxisFlags drops the wrong one during the walk. A centred axis gets none, having no edge to
// consume from. Left, top and consuming gives 0x4 | 0x10 | 0x80 | 0x100 = 0x194.
uint32_t PlaceFlags(uint32_t hPlace, uint32_t vPlace, bool consume) {
    uint32_t flags = HorizontalCode(hPlace) | VerticalCode(vPlace);
    if (consume && hPlace != 1)
        flags |= CLayout::CONSUME_WIDTH;
    if (consume && vPlace != 1)
        flags |= CLayout::CONSUME_HEIGHT;
    return flags;
}

bool ValidFlags(uint32_t flags) {
    using L = CLayout;
    // CENTER lies in both masks, so alone it satisfies both axes, and beside LEFT it means left
    // and vertically centred. The checks below refuse two competing placements on one axis.
    if (!(flags & L::HORIZONTAL_MASK) || !(flags & L::VERTICAL_MASK))
        return false;
    if ((flags & L::LEFT) && (flags & L::RIGHT))
        return false;
    if ((flags & L::BOTTOM) && (flags & L::TOP))
        return false;
    if ((flags & L::FILL_H) && (flags & (L::LEFT | L::RIGHT)))
        return false;
    return !((flags & L::FILL_V) && (flags & (L::BOTTOM | L::TOP)));
}

bool RectValid(const FrameRectF& r) {
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

// Only the consume bit of the parent's axis stays; a node centred on both axes consumes nothing.
uint32_t AxisFlags(uint32_t flags, uint32_t axis) {
    // For 0x194 in a row the result is 0x94: left, top and the width bit.
    uint32_t placement = flags & ~(CLayout::CONSUME_WIDTH | CLayout::CONSUME_HEIGHT);
    if (placement == CLayout::CENTER)
        return placement;
    return placement | (flags & axis);
}

uint32_t GroupAxis(const CLayout::SizeNode* node) {
    // The children of a row use up width and those of a column use up height; this is the axis
    // handed down to them.
    return node->m_nodeType == CLayout::CODE_ROW ? CLayout::CONSUME_WIDTH : CLayout::CONSUME_HEIGHT;
}

bool IsGroup(const CLayout::SizeNode* node) {
    return node->m_nodeType == CLayout::CODE_ROW || node->m_nodeType == CLayout::CODE_COLUMN;
}

// Applies the margins needed before the node is placed. y grows upward, so y1 is the bottom margin
// and y2 the top one. A node on an edge gets only that edge's margin now and leaves the opposite
// one to TrailingInsets; a centred or filling axis is narrowed from both sides at once.
void LeadingInsets(uint32_t flags, const FrameRectF& m, FrameRectF* rect) {
    using L = CLayout;
    if (flags & L::LEFT)
        FrameMarginsInset(m.x1, L::LEFT, rect);
    else if (flags & L::RIGHT)
        FrameMarginsInset(m.x2, L::RIGHT, rect);
    else {
        FrameMarginsInset(m.x1, L::LEFT, rect);
        FrameMarginsInset(m.x2, L::RIGHT, rect);
    }
    if (flags & L::BOTTOM)
        FrameMarginsInset(m.y1, L::BOTTOM, rect);
    else if (flags & L::TOP)
        FrameMarginsInset(m.y2, L::TOP, rect);
    else {
        FrameMarginsInset(m.y1, L::BOTTOM, rect);
        FrameMarginsInset(m.y2, L::TOP, rect);
    }
}

// Finishes the margins after placement, so that the next sibling finds the right free area. With a
// left node 100 wide and margins of 5, the free x1 goes from 0 to 5 before placement, to 105 by
// it, and to 110 here.
void TrailingInsets(uint32_t flags, const FrameRectF& m, const FrameRectF& before,
                    FrameRectF* rect) {
    using L = CLayout;
    if (flags & L::CONSUME_WIDTH) {
        if (flags & L::LEFT)
            FrameMarginsInset(m.x2, L::LEFT, rect);
        else if (flags & L::RIGHT)
            FrameMarginsInset(m.x1, L::RIGHT, rect);
    } else if (m.x1 + m.x2 != 0) {
        // An axis that is not consumed gets its old range back; otherwise this node's margins
        // would also narrow the siblings after it.
        rect->x1 = before.x1;
        rect->x2 = before.x2;
    }
    if (flags & L::CONSUME_HEIGHT) {
        if (flags & L::BOTTOM)
            FrameMarginsInset(m.y2, L::BOTTOM, rect);
        else if (flags & L::TOP)
            FrameMarginsInset(m.y1, L::TOP, rect);
    } else if (m.y1 + m.y2 != 0) {
        rect->y1 = before.y1;
        rect->y2 = before.y2;
    }
}

// The rectangle a group of w by h takes inside the free area.
FrameRectF GroupRect(uint32_t flags, const FrameRectF& free, float w, float h) {
    using L = CLayout;
    // A filling axis keeps the whole free range and ignores the measured size.
    FrameRectF r = free;
    if (flags & L::BOTTOM)
        r.y2 = free.y1 + h;
    else if (flags & L::TOP)
        r.y1 = free.y2 - h;
    else if (!(flags & L::FILL_V)) {
        // Centring splits the leftover evenly: 50 high in 0 to 300 gives 125 to 175.
        r.y1 = (free.y1 + free.y2 - h) / 2;
        r.y2 = r.y1 + h;
    }
    if (flags & L::LEFT)
        r.x2 = free.x1 + w;
    else if (flags & L::RIGHT)
        r.x1 = free.x2 - w;
    else if (!(flags & L::FILL_H)) {
        r.x1 = (free.x1 + free.x2 - w) / 2;
        r.x2 = r.x1 + w;
    }
    return r;
}

} // namespace

void CLayout::SizeNode::SetDims(FramePoint dims, uint32_t dimsType) {
    // Only the keep-space bit outlives a change of dims, so SetKeepSpace and SetDims can be called
    // in either order.
    m_dimsType &= TYPE_KEEP_SPACE;
    switch (dimsType) {
    case DIMS_MAXIMUM:
        // A zero maximum means no bound on that axis. A zero minimum or fixed size is stored as it
        // is, and the walks skip that axis by testing for 0.
        m_dims = {dims.x ? dims.x : UNBOUNDED, dims.y ? dims.y : UNBOUNDED};
        m_dimsType |= TYPE_MAXIMUM;
        break;
    case DIMS_MINIMUM:
        m_dims = dims;
        m_dimsType |= TYPE_MINIMUM;
        break;
    case DIMS_FIXED:
        m_dims = dims;
        m_dimsType |= TYPE_FIXED;
        break;
    default:
        FATAL("No valid case for switch variable 'dimsType'");
    }
}

void CLayout::SizeNode::SetMargins(float x0, float y0, float x1, float y1) {
    m_margins = {x0, y0, x1, y1};
}

void CLayout::SizeNode::SetKeepSpace(bool keep) {
    m_dimsType = uint8_t(keep ? (m_dimsType | TYPE_KEEP_SPACE) : (m_dimsType & ~TYPE_KEEP_SPACE));
}

CLayout::~CLayout() {
    Clear();
}

void CLayout::SetFrame(uint32_t frameId) {
    m_frameId = frameId;
}

void CLayout::Clear() {
    // Null entries close groups and own nothing. Nodes were built by placement new in pool blocks,
    // hence the explicit destructor call before Free. Node pointers handed out by the adding
    // operations dangle afterwards.
    for (SizeNode* node : m_nodes) {
        if (!node)
            continue;
        node->~SizeNode();
        NodePool().Free(node);
    }
    m_nodes.clear();
}

CLayout::SizeNode* CLayout::Push(uint32_t type, uint32_t flags) {
    // Only a group opening an empty layout may come without placement flags; any other node must
    // pass ValidFlags.
    bool firstGroup = m_nodes.empty() && type != CODE_FRAME && type != CODE_SPACE;
    if (!firstGroup || flags)
        ASSERTMSG(ValidFlags(flags), "IsValidMarginFlags(marginFlags)");
    void* block = NodePool().Alloc(sizeof(SizeNode), "Ui::CLayout::SizeNode");
    SizeNode* node = new (block) SizeNode;
    // Infinity stays only on space nodes, as the other adding operations call SetDims straight
    // after Push.
    float inf = std::numeric_limits<float>::infinity();
    node->m_dims = {inf, inf};
    node->m_marginFlags = flags;
    node->m_nodeType = type;
    m_nodes.push_back(node);
    return node;
}

CLayout::SizeNode* CLayout::BeginColumn(uint32_t hPlace, uint32_t vPlace, bool consume) {
    SizeNode* node = Push(CODE_COLUMN, PlaceFlags(hPlace, vPlace, consume));
    node->SetDims({0, 0}, DIMS_MAXIMUM);
    return node;
}

CLayout::SizeNode* CLayout::BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume) {
    SizeNode* node = Push(CODE_ROW, PlaceFlags(hPlace, vPlace, consume));
    node->SetDims({0, 0}, DIMS_MAXIMUM);
    return node;
}

CLayout::SizeNode* CLayout::AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace,
                                     bool consume) {
    // A frame cannot be the root: a column or row has to be begun first.
    ASSERTMSG(!m_nodes.empty(), "m_nodes.Count() != 0");
    SizeNode* node = Push(CODE_FRAME, PlaceFlags(hPlace, vPlace, consume));
    node->m_code = childCode;
    node->SetDims({0, 0}, DIMS_MAXIMUM);
    return node;
}

void CLayout::AddSpace(float size, uint32_t hPlace, uint32_t vPlace) {
    uint32_t flags = HorizontalCode(hPlace) | VerticalCode(vPlace);
    // A space is an inset from an edge, and a filling axis has no edge to inset from.
    ASSERTMSG(!(flags & (FILL_H | FILL_V)), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    ASSERTMSG(flags, "marginFlags");
    // Both axes may consume here too, and the parent's axis picks one later. A space centred
    // across a column and at its top takes height only; the same space in a row takes nothing.
    if (flags & (LEFT | RIGHT))
        flags |= CONSUME_WIDTH;
    if (flags & (BOTTOM | TOP))
        flags |= CONSUME_HEIGHT;
    SizeNode* node = Push(CODE_SPACE, flags);
    node->m_size = size;
}

void CLayout::End() {
    ASSERTMSG(!m_nodes.empty(), "m_nodes.Count()");
    // The null belongs to the innermost open group, because nodes are stored in prefix order.
    m_nodes.push_back(nullptr);
}

// Removes the placement bits of an axis that is not consumed, so that a space insets only along
// its parent's direction. In a column, CENTER | TOP | CONSUME_HEIGHT (0x112) becomes 0x110; an
// empty result means the space has no effect.
uint32_t CLayout::FilterFlags(uint32_t flags) const {
    if (!(flags & CONSUME_WIDTH))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_HEIGHT))
        flags &= ~VERTICAL_MASK;
    return flags;
}

bool CLayout::IsActive(const SizeNode* node) const {
    // Groups and spaces always count, so a group whose children are all hidden still takes its
    // margins.
    if (node->m_nodeType != CODE_FRAME)
        return true;
    uint32_t child = FrameGetChild(m_frameId, node->m_code);
    // Keep-space helps a hidden child only; with no child under the code, the node is skipped
    // either way.
    return child && (FrameIsShown(child) || (node->m_dimsType & TYPE_KEEP_SPACE));
}

// Leaves index on the first entry behind the node, whole subtree and closing null included. Both
// walks rely on this to stay in step when they pass over a node.
void CLayout::SkipNode(uint32_t& index) const {
    ASSERTMSG(index < m_nodes.size(), "index");
    const SizeNode* node = m_nodes[index++];
    if (!node || !IsGroup(node))
        return;
    while (index < m_nodes.size() && m_nodes[index])
        SkipNode(index);
    ASSERTMSG(index < m_nodes.size(), "node == NULL");
    ++index;
}

void CLayout::Arrange(const FrameRectF& margins) {
    if (m_nodes.empty())
        return;
    ASSERTMSG(m_frameId, "m_frameId");
    // The walk shrinks the free area as nodes consume it, so it works on a copy.
    FrameRectF local = margins;
    uint32_t index = 0;
    // The root is treated like a child of a column.
    ArrangeNode(index, local, CONSUME_HEIGHT);
    // A closed root group leaves index at the end. Stopping one entry short is accepted too, and
    // the next check then requires that leftover entry to be a null.
    ASSERTMSG(index == m_nodes.size() - 1 || index == m_nodes.size(),
              "index == m_nodes.Count() - 1");
    ASSERTMSG(m_nodes.back() == nullptr, "*m_nodes.Top() == NULL");
}

// Places one node in the free area m, shrinks m by what the node consumes, and leaves index behind
// the node. The order is fixed: leading margins, placement, trailing margins, with the area before
// the margins saved for the axis that is restored.
void CLayout::ArrangeNode(uint32_t& index, FrameRectF& m, uint32_t axis) {
    ASSERTMSG(index < m_nodes.size() && m_nodes[index], "index");
    SizeNode* node = m_nodes[index];
    if (!IsActive(node)) {
        SkipNode(index);
        return;
    }
    // Taken before the leading margins go in, because MeasureNode subtracts the margins from the
    // room it is given; measuring with the narrowed area would count them twice.
    float availW = m.x2 - m.x1;
    float availH = m.y2 - m.y1;
    if (node->m_dimsType & TYPE_MAXIMUM) {
        availW = std::min(availW, node->m_dims.x);
        availH = std::min(availH, node->m_dims.y);
    }
    const FrameRectF& inset = node->m_margins;
    float insetH = inset.x1 + inset.x2;
    float insetV = inset.y1 + inset.y2;
    uint32_t flags = AxisFlags(node->m_marginFlags, axis);
    FrameRectF before = m;
    LeadingInsets(flags, inset, &m);
    switch (node->m_nodeType) {
    case CODE_FRAME: {
        FrameMarginsParams params = {};
        bool fixed = node->m_dimsType & TYPE_FIXED;
        bool minimum = node->m_dimsType & TYPE_MINIMUM;
        if (node->m_dims.x != 0) {
            // A fixed size on a filling axis is passed with the same bit as a maximum, since the
            // fill decides the extent there. A maximum includes the margins and is reduced by
            // them; fixed and minimum sizes go through unchanged.
            params.inputMask |= fixed && !(flags & FILL_H) ? 1 : minimum ? 4 : 2;
            params.inputWidth =
                fixed || minimum ? node->m_dims.x : std::max(node->m_dims.x - insetH, 0.0f);
        }
        if (node->m_dims.y != 0) {
            params.inputMask |= fixed && !(flags & FILL_V) ? 8 : minimum ? 0x20 : 0x10;
            params.inputHeight =
                fixed || minimum ? node->m_dims.y : std::max(node->m_dims.y - insetV, 0.0f);
        }
        FramePlaceInMargins(FrameGetChild(m_frameId, node->m_code), flags, &m, &params);
        ++index;
        break;
    }
    case CODE_SPACE:
        if (uint32_t filtered = FilterFlags(flags))
            FrameMarginsInset(node->m_size, filtered, &m);
        ++index;
        break;
    default: {
        // Measuring runs on its own index, so the real one still points at this group when its
        // children are arranged. Each nested group is measured again on its own turn, so deep
        // nesting repeats work.
        uint32_t measureIndex = index;
        FramePoint size = MeasureNode(measureIndex, {availW, availH}, axis);
        // The measured size includes the margins, but m has already lost the leading ones, so the
        // group's own rectangle is computed without them.
        float w = std::max(size.x - insetH, 0.0f);
        float h = std::max(size.y - insetV, 0.0f);
        FrameRectF rect = GroupRect(flags, m, w, h);
        ASSERTMSG(RectValid(rect), "MathRectIsValid(fixedRect)");
        uint32_t groupAxis = GroupAxis(node);
        ++index;
        // Each child takes its share out of rect, which leaves the outer free area m untouched
        // until the group itself consumes below.
        while (index < m_nodes.size() && m_nodes[index])
            ArrangeNode(index, rect, groupAxis);
        ASSERTMSG(index < m_nodes.size(), "node == NULL");
        ++index;
        // A group that fills the axis it consumes sits on no edge: it takes the rest of that
        // axis (a form may describe one; the inset needs an edge).
        if (flags & CONSUME_HEIGHT) {
            if (flags & (BOTTOM | TOP))
                FrameMarginsInset(h, flags & (BOTTOM | TOP), &m);
            else
                m.y1 = m.y2;
        }
        if (flags & CONSUME_WIDTH) {
            if (flags & (LEFT | RIGHT))
                FrameMarginsInset(w, flags & (LEFT | RIGHT), &m);
            else
                m.x1 = m.x2;
        }
        break;
    }
    }
    TrailingInsets(flags, inset, before, &m);
    ASSERTMSG(RectValid(m), "MathRectIsValid(localMargins)");
}

FramePoint CLayout::Measure(const FrameMeasureMsg& avail) const {
    if (m_nodes.empty())
        return {0, 0};
    // Without this, an available size of 0 would leave no room for any child.
    FramePoint local = {avail.availWidth > 0 ? avail.availWidth : UNBOUNDED,
                        avail.availHeight > 0 ? avail.availHeight : UNBOUNDED};
    uint32_t index = 0;
    FramePoint size = MeasureNode(index, local, CONSUME_HEIGHT);
    ASSERTMSG(index == m_nodes.size() - 1 || index == m_nodes.size(),
              "index == m_nodes.Count() - 1");
    ASSERTMSG(m_nodes.back() == nullptr, "*m_nodes.Top() == NULL");
    return size;
}

// Returns the room one node wants, margins included, and leaves index behind the node as
// ArrangeNode does. The given room includes the margins as well. Skipped nodes report 0 by 0, so
// they add nothing to their group.
FramePoint CLayout::MeasureNode(uint32_t& index, FramePoint given, uint32_t axis) const {
    ASSERTMSG(index < m_nodes.size() && m_nodes[index], "index");
    const SizeNode* node = m_nodes[index];
    if (!IsActive(node)) {
        SkipNode(index);
        return {0, 0};
    }
    FramePoint local = given;
    bool fixed = node->m_dimsType & TYPE_FIXED;
    if (node->m_dimsType & TYPE_MAXIMUM) {
        local.x = std::min(local.x, node->m_dims.x);
        local.y = std::min(local.y, node->m_dims.y);
    }
    // With both sides fixed the content has no influence, so the subtree is stepped over instead
    // of measured.
    if (fixed && node->m_dims.x != 0 && node->m_dims.y != 0) {
        SkipNode(index);
        return node->m_dims;
    }
    if (fixed && node->m_dims.x != 0)
        local.x = node->m_dims.x;
    if (fixed && node->m_dims.y != 0)
        local.y = node->m_dims.y;
    float insetH = node->m_margins.x1 + node->m_margins.x2;
    float insetV = node->m_margins.y1 + node->m_margins.y2;
    // Clamped at 0, which the exact comparisons with 0 at the end depend on.
    local.x = std::max(local.x - insetH, 0.0f);
    local.y = std::max(local.y - insetV, 0.0f);
    FramePoint size = {0, 0};
    switch (node->m_nodeType) {
    case CODE_FRAME:
        size = FrameMeasure(FrameGetChild(m_frameId, node->m_code), local);
        ++index;
        break;
    case CODE_SPACE: {
        uint32_t flags = FilterFlags(AxisFlags(node->m_marginFlags, axis));
        if (flags & (LEFT | RIGHT))
            size.x = node->m_size;
        else if (flags & (BOTTOM | TOP))
            size.y = node->m_size;
        ++index;
        break;
    }
    default: {
        bool row = node->m_nodeType == CODE_ROW;
        uint32_t groupAxis = GroupAxis(node);
        FramePoint room = local;
        ++index;
        while (index < m_nodes.size() && m_nodes[index]) {
            // Read before the recursive call, which moves index past the child.
            uint32_t childFlags = AxisFlags(m_nodes[index]->m_marginFlags, groupAxis);
            FramePoint child = MeasureNode(index, room, groupAxis);
            // Clamping to the remaining room keeps the subtraction below from going negative, so
            // an oversized child uses up the room and later ones are offered 0 on that axis.
            child.x = std::min(child.x, room.x);
            child.y = std::min(child.y, room.y);
            // Across the group's direction the largest child counts. Along it only consuming
            // children add up, each reducing the room offered to the next: 110 and 60 wide in a
            // row give 170.
            if (row) {
                size.y = std::max(size.y, child.y);
                if (childFlags & CONSUME_WIDTH) {
                    size.x += child.x;
                    room.x -= child.x;
                    ASSERTMSG(room.x >= 0.0f, "localMaxDims.x >= 0.0f");
                }
            } else {
                size.x = std::max(size.x, child.x);
                if (childFlags & CONSUME_HEIGHT) {
                    size.y += child.y;
                    room.y -= child.y;
                    ASSERTMSG(room.y >= 0.0f, "localMaxDims.y >= 0.0f");
                }
            }
        }
        ASSERTMSG(index < m_nodes.size(), "node == NULL");
        ++index;
        break;
    }
    }
    if (fixed) {
        if (node->m_dims.x != 0)
            size.x = node->m_dims.x;
        if (node->m_dims.y != 0)
            size.y = node->m_dims.y;
    } else if (node->m_dimsType & TYPE_MINIMUM) {
        // A minimum only raises the content's size, and does so before the margins are added.
        if (node->m_dims.x != 0)
            size.x = std::max(size.x, node->m_dims.x);
        if (node->m_dims.y != 0)
            size.y = std::max(size.y, node->m_dims.y);
    }
    size.x += insetH;
    size.y += insetV;
    // When the margins leave no room, the node reports the room it was given, not the sum of its
    // margins: 10 offered with 30 on either side gives 10 instead of 60.
    if (local.x == 0)
        size.x = given.x;
    if (local.y == 0)
        size.y = given.y;
    return size;
}

} // namespace Ui
