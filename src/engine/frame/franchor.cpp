// Anchor rules: a frame places its children in a 3 x 3 grid of cells, against its client
// area or against a sibling placed by an earlier rule. Measuring runs the same rules to find
// the size that holds every ruled child.
#include "engine/frame/frint.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// The running state of one pass over the rules. Entry i of codes, rects and flags belongs to the
// same placed rule, so the three must grow together; flags holds the anchor flags that chose the
// cell, which for a sibling rule are the sibling's.
struct Cells {
    FrameRectF cell[9];
    float w;
    float h;
    std::vector<uint32_t> codes;
    std::vector<FrameRectF> rects;
    std::vector<uint32_t> flags;
};

// Column 0 is the centre, 1 the left and 2 the right; row 0 is the lower, 1 the middle and 2 the
// upper. Left wins over right and lower over upper, and no flag at all gives 3, the very centre.
uint32_t CellIndex(uint32_t f) {
    uint32_t column = (f & FRAME_ANCHOR_LEFT) ? 1 : (f & FRAME_ANCHOR_RIGHT) ? 2 : 0;
    uint32_t row = (f & FRAME_ANCHOR_LOWER) ? 0 : (f & FRAME_ANCHOR_UPPER) ? 6 : 3;
    return row + column;
}

void InitCells(Cells* c, float w, float h) {
    c->w = w;
    c->h = h;
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t column = i % 3;
        uint32_t row = i / 3;
        float x = column == 1 ? 0 : column == 2 ? w : w / 2;
        float y = row == 0 ? 0 : row == 2 ? h : h / 2;
        // Each cell starts as a point on its own edge or centre line, not as a zero rectangle.
        // RunRule only widens it, so a left child at x 10 to 40 makes a cell of 0 to 40 and its
        // margin counts.
        c->cell[i] = {x, y, x, y};
    }
}

bool NonEmpty(const FrameRectF& r) {
    return r.x1 < r.x2 && r.y1 < r.y2;
}

float CellWidth(const Cells& c, uint32_t i) {
    const FrameRectF& r = c.cell[i];
    // A centre cell must stay symmetric about the middle, so its farther reach counts twice. With
    // w 100 and a cell from 40 to 70 the reaches are 10 and 20, giving 40 rather than 30.
    if (i % 3 == 0)
        return 2 * std::max(r.x2 - c.w / 2, c.w / 2 - r.x1);
    return r.x2 - r.x1;
}

float CellHeight(const Cells& c, uint32_t i) {
    const FrameRectF& r = c.cell[i];
    if (i / 3 == 1)
        return 2 * std::max(r.y2 - c.h / 2, c.h / 2 - r.y1);
    return r.y2 - r.y1;
}

// The gap is the height of text style 0, and callers use the same value for horizontal gaps.
float GapHeight(uint32_t f) {
    return (f & FRAME_ANCHOR_GAP) ? IFrameTextStyleHeight(0) : 0;
}

// Region edges of the reference cell's column and row.
void RegionEdges(const Cells& c, uint32_t refFlags, FrameRectF* r, uint32_t f) {
    uint32_t ci = CellIndex(refFlags);
    uint32_t column = ci % 3;
    uint32_t row = ci / 3;
    // The outer edges stay on the client border: a left column keeps cx1 at 0 and a right column
    // keeps cx2 at w. Only a centre column or row needs both of its edges looked up.
    float cx1 = 0, cx2 = c.w, cy1 = 0, cy2 = c.h;
    if (column == 1) {
        cx2 = std::max({c.cell[1].x2, c.cell[4].x2, c.cell[7].x2});
    } else if (column == 2) {
        cx1 = std::min({c.cell[2].x1, c.cell[5].x1, c.cell[8].x1});
    } else {
        cx1 = std::min({c.cell[0].x1, c.cell[3].x1, c.cell[6].x1});
        cx2 = std::max({c.cell[0].x2, c.cell[3].x2, c.cell[6].x2});
    }
    if (row == 0) {
        cy2 = std::max({c.cell[0].y2, c.cell[1].y2, c.cell[2].y2});
    } else if (row == 2) {
        cy1 = std::min({c.cell[6].y1, c.cell[7].y1, c.cell[8].y1});
    } else {
        cy1 = std::min({c.cell[3].y1, c.cell[4].y1, c.cell[5].y1});
        cy2 = std::max({c.cell[3].y2, c.cell[4].y2, c.cell[5].y2});
    }
    // Only the edge facing the new child moves out to the region's. The other edges stay the
    // reference's own, so a child to the right clears the whole column but still lines up
    // vertically with its reference.
    if (f & FRAME_ANCHOR_RIGHT_OF)
        r->x2 = cx2;
    if (f & FRAME_ANCHOR_LEFT_OF)
        r->x1 = cx1;
    if (f & FRAME_ANCHOR_ABOVE)
        r->y2 = cy2;
    if (f & FRAME_ANCHOR_BELOW)
        r->y1 = cy1;
}

int FindReference(const Cells& c, uint32_t siblingCode) {
    if (c.codes.empty())
        return -1;
    // This value stands for the rule recorded last, whatever its code.
    if (siblingCode == 0xFFFFFFFF)
        return int(c.codes.size()) - 1;
    // Searching backwards makes the latest placement win when a code was placed more than once.
    for (size_t i = c.codes.size(); i-- > 0;) {
        if (c.codes[i] == siblingCode)
            return int(i);
    }
    return -1;
}

// What one rule places against: its reference's rectangle (the client area's for a first
// rule), with the offset and the gap the rule asks for.
struct RuleRef {
    uint32_t f;
    FramePoint offset;
    float gap;
    int ref; // -1: the client area
    FrameRectF r;
    float rw;
    float rh;
    bool horizontal; // beside the reference
    bool vertical;   // above or below it
};

RuleRef ReferenceOf(const FrameAnchorRule& rule, const Cells& c) {
    RuleRef s = {};
    s.f = rule.flags;
    const uint32_t f = s.f;
    s.offset = (f & FRAME_ANCHOR_OFFSET) ? rule.pairA : FramePoint{0, 0};
    s.gap = GapHeight(f);
    // A rule against the client area never looks for its sibling here, even if it names one;
    // IFrameRulesContentSize picks that sibling up afterwards.
    s.ref = (f & FRAME_ANCHOR_PARENT) ? -1 : FindReference(c, rule.siblingCode);
    // With no reference the rectangle is all zeros, so a rule whose sibling was not found places
    // from the client origin.
    s.r = s.ref >= 0 ? c.rects[size_t(s.ref)] : FrameRectF{0, 0, 0, 0};
    if ((f & FRAME_ANCHOR_REGION) && s.ref >= 0)
        RegionEdges(c, c.flags[size_t(s.ref)], &s.r, f);
    // Taken after RegionEdges, so the reference's size includes an edge moved out to the region.
    s.rw = s.r.x2 - s.r.x1;
    s.rh = s.r.y2 - s.r.y1;
    s.horizontal = f & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF);
    s.vertical = f & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW);
    return s;
}

// The room the child may take on the side of its reference the rule names, within the
// client area.
FramePoint RoomBeside(const RuleRef& s, const Cells& c) {
    const uint32_t f = s.f;
    const FrameRectF& r = s.r;
    const FramePoint& offset = s.offset;
    const float gap = s.gap;
    float centreX = (r.x1 + r.x2) / 2;
    float centreY = (r.y1 + r.y2) / 2;
    // The first matching flag decides, in the same order as in Position, so the room fits the
    // place the child will get. To the right of an edge at 80 in a width of 200, with offset 5 and
    // gap 10, 105 remains. A centred child gets twice the distance to the nearer border, since it
    // grows both ways: a centre at 60 leaves 120.
    float aw = (f & FRAME_ANCHOR_RIGHT_OF)  ? c.w - r.x2 - offset.x - gap
               : (f & FRAME_ANCHOR_LEFT_OF) ? offset.x + r.x1 - gap
               : (f & FRAME_ANCHOR_LEFT)    ? c.w - r.x1 - offset.x
               : (f & FRAME_ANCHOR_CENTRE)
                   ? 2 * std::min(centreX + offset.x, c.w - centreX - offset.x)
               : (f & FRAME_ANCHOR_RIGHT) ? offset.x + r.x2
                                          : c.w;
    // y grows upwards: above means beyond y2, and the lower edge is y1.
    float ah = (f & FRAME_ANCHOR_ABOVE)   ? c.h - r.y2 - offset.y - gap
               : (f & FRAME_ANCHOR_BELOW) ? offset.y + r.y1 - gap
               : (f & FRAME_ANCHOR_LOWER) ? c.h - r.y1 - offset.y
               : (f & FRAME_ANCHOR_CENTRE)
                   ? 2 * std::min(centreY + offset.y, c.h - centreY - offset.y)
               : (f & FRAME_ANCHOR_UPPER) ? offset.y + r.y2
                                          : c.h;
    return {std::min(aw, c.w), std::min(ah, c.h)};
}

// A size raised to the rule's minimum and, where it asks, to the reference's size beside it.
FramePoint AtLeast(const RuleRef& s, const FrameAnchorRule& rule, FramePoint size) {
    if (s.f & FRAME_ANCHOR_MINIMUM) {
        size.x = std::max(size.x, rule.pairA.x);
        size.y = std::max(size.y, rule.pairA.y);
    }
    if (s.f & FRAME_ANCHOR_MIN_REF) {
        if (s.horizontal)
            size.y = std::max(size.y, s.rh);
        if (s.vertical)
            size.x = std::max(size.x, s.rw);
    }
    return size;
}

// The room after the rule's maximum, its limit by the reference and its minimums.
FramePoint LimitRoom(const RuleRef& s, const FrameAnchorRule& rule, FramePoint room) {
    const uint32_t f = s.f;
    float aw = room.x, ah = room.y;
    if (f & FRAME_ANCHOR_MAXIMUM) {
        // pairA serves as the minimum when the rule has one, which moves the maximum to pairB. A
        // zero on either axis means no maximum there.
        FramePoint max = (f & FRAME_ANCHOR_MINIMUM) ? rule.pairB : rule.pairA;
        if (max.x != 0)
            aw = std::min(aw, max.x);
        if (max.y != 0)
            ah = std::min(ah, max.y);
    }
    if (f & FRAME_ANCHOR_LIMIT_REF) {
        if (s.horizontal)
            ah = std::min(ah, s.rh);
        if (s.vertical)
            aw = std::min(aw, s.rw);
    }
    // Minimums come last and so beat the maximum: a minimum of 50 with a maximum of 40 gives 50.
    return AtLeast(s, rule, {aw, ah});
}

// The child's size: the rule's own, the room where it fills, the reference's where it takes
// it, else what the child measures in the room; then the minimums. False when measuring
// destroyed the frame or the child.
bool SizeChild(const RuleRef& s, const FrameAnchorRule& rule, const Cells& c, uint32_t frameId,
               Frame*& child, bool childSpecial, bool applying, FramePoint* size) {
    const uint32_t f = s.f;
    float width = 0;
    float height = 0;
    // pairA is a fixed size only when no flag claims it for another use. From here on a zero width
    // or height means not yet decided.
    if (!(f & (FRAME_ANCHOR_MAXIMUM | FRAME_ANCHOR_MINIMUM | FRAME_ANCHOR_OFFSET))) {
        width = rule.pairA.x;
        height = rule.pairA.y;
    }
    FramePoint room = childSpecial                ? FramePoint{1, 1}
                      : (f & FRAME_ANCHOR_PARENT) ? FramePoint{c.w, c.h}
                                                  : RoomBeside(s, c);
    // Filling counts only when applying. While measuring, the axis stays undecided and the child
    // is asked for its own size; otherwise it would report the whole room as its need.
    if (applying && (f & FRAME_ANCHOR_FILL_W))
        width = room.x;
    if (applying && (f & FRAME_ANCHOR_FILL_H))
        height = room.y;
    room = LimitRoom(s, rule, room);
    if (f & FRAME_ANCHOR_TAKE_REF) {
        if (s.horizontal)
            height = s.rh;
        if (s.vertical)
            width = s.rw;
    }
    // One undecided axis is enough to measure. The decided one is passed in as the limit and kept,
    // so only the zero axis takes the measured value.
    if (width == 0 || height == 0) {
        child->styles |= FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
        // The id is saved because measuring can destroy the child. The child is then looked up
        // again through the reference parameter, so RunRule also continues with a valid pointer.
        uint32_t childId = child->id;
        FramePoint measured =
            FrameMeasure(childId, {width ? width : room.x, height ? height : room.y});
        if (!FrameFind(frameId) || !(child = FrameFind(childId)))
            return false;
        width = width ? width : measured.x;
        height = height ? height : measured.y;
    }
    const FramePoint least = AtLeast(s, rule, {width, height});
    width = least.x;
    height = least.y;
    if (!applying && (f & FRAME_ANCHOR_NO_W))
        width = 0;
    if (!applying && (f & FRAME_ANCHOR_NO_H))
        height = 0;
    *size = {std::max(width, 0.0f), std::max(height, 0.0f)};
    return true;
}

// Where a child of the size goes: in the client area's cell the rule names, or against its
// reference (the cell of the reference's own rule when the rule names no side).
FramePoint Position(const RuleRef& s, const Cells& c, uint32_t refFlags, float width,
                    float height) {
    const uint32_t f = s.f;
    const FrameRectF& r = s.r;
    const float gap = s.gap;
    float x, y;
    if (f & FRAME_ANCHOR_PARENT) {
        x = (f & FRAME_ANCHOR_LEFT)    ? 0
            : (f & FRAME_ANCHOR_RIGHT) ? c.w - width
                                       : (c.w - width) / 2;
        y = (f & FRAME_ANCHOR_LOWER)   ? 0
            : (f & FRAME_ANCHOR_UPPER) ? c.h - height
                                       : (c.h - height) / 2;
    } else {
        // Sides come first, then alignment to the reference's edges. With neither, the child uses
        // only the client position of the cell the reference belongs to.
        x = (f & FRAME_ANCHOR_RIGHT_OF)       ? r.x2 + gap
            : (f & FRAME_ANCHOR_LEFT_OF)      ? r.x1 - width - gap
            : (f & FRAME_ANCHOR_LEFT)         ? r.x1
            : (f & FRAME_ANCHOR_CENTRE)       ? (r.x1 + r.x2) / 2 - width / 2
            : (f & FRAME_ANCHOR_RIGHT)        ? r.x2 - width
            : (refFlags & FRAME_ANCHOR_LEFT)  ? 0
            : (refFlags & FRAME_ANCHOR_RIGHT) ? c.w - width
                                              : (c.w - width) / 2;
        y = (f & FRAME_ANCHOR_ABOVE)          ? r.y2 + gap
            : (f & FRAME_ANCHOR_BELOW)        ? r.y1 - height - gap
            : (f & FRAME_ANCHOR_LOWER)        ? r.y1
            : (f & FRAME_ANCHOR_CENTRE)       ? (r.y1 + r.y2) / 2 - height / 2
            : (f & FRAME_ANCHOR_UPPER)        ? r.y2 - height
            : (refFlags & FRAME_ANCHOR_LOWER) ? 0
            : (refFlags & FRAME_ANCHOR_UPPER) ? c.h - height
                                              : (c.h - height) / 2;
    }
    return {x + s.offset.x, y + s.offset.y};
}

void RunRule(Frame* frame, const FrameAnchorRule& rule, Cells* c, bool applying) {
    uint32_t frameId = frame->id;
    // A missing child does not stop the rule: it is recorded with zero size, so later rules can
    // still refer to its code.
    Frame* child = IFrameFindChildByCode(frame, rule.childCode);
    bool childSpecial = child && IFrameIsPopupOrOverlay(child);
    // Popups and overlays add nothing to the content size. They are not recorded either, so later
    // rules in a measuring pass cannot find them.
    if (!applying && childSpecial)
        return;
    const RuleRef s = ReferenceOf(rule, *c);
    const uint32_t f = s.f;
    FramePoint size = {0, 0};
    // A collapsed child gets zero size but still keeps its place in the chain for the rules that
    // refer to it.
    bool collapsed = child && (f & FRAME_ANCHOR_COLLAPSE) && (child->state & FRAME_STATE_INVISIBLE);
    if (child && !collapsed &&
        !SizeChild(s, rule, *c, frameId, child, childSpecial, applying, &size))
        return;
    const float width = size.x, height = size.y;
    // A sibling rule inherits its reference's flags and records them in turn, so a whole chain
    // lands in the cell of its first member. With no reference found, 0 selects the centre cell.
    uint32_t refFlags = (f & FRAME_ANCHOR_PARENT) ? f : (s.ref >= 0 ? c->flags[size_t(s.ref)] : 0);
    FramePoint at = Position(s, *c, refFlags, width, height);
    float x = at.x, y = at.y;
    if (!(child && (child->styles & FRAME_STYLE_POPUP))) {
        // The lower bound is applied last, so a child too large for the client area starts at 0:
        // width 130 in 100 gives min(x, -30), then 0.
        x = std::max(0.0f, std::min(x, c->w - width));
        y = std::max(0.0f, std::min(y, c->h - height));
    }
    FrameRectF placed = {x, y, x + width, y + height};
    FrameRectF& cell = c->cell[CellIndex(refFlags)];
    cell = {std::min(cell.x1, placed.x1), std::min(cell.y1, placed.y1),
            std::max(cell.x2, placed.x2), std::max(cell.y2, placed.y2)};
    c->codes.push_back(rule.childCode);
    c->rects.push_back(placed);
    c->flags.push_back(refFlags);
    if (applying && child) {
        // FrameSetPos can destroy the child, so only the id is used after it.
        uint32_t childId = child->id;
        FrameSetPos(childId, {x, y});
        if (FrameIsValid(childId))
            FrameSetSize(childId, {width, height});
    }
}

// One line of cells: (side, centre, side).
float LineSize(const Cells& c, uint32_t side1, uint32_t centre, uint32_t side2, bool widths) {
    auto size = [&](uint32_t i) { return widths ? CellWidth(c, i) : CellHeight(c, i); };
    float s1 = NonEmpty(c.cell[side1]) ? size(side1) : 0;
    float s2 = NonEmpty(c.cell[side2]) ? size(side2) : 0;
    int n = NonEmpty(c.cell[side1]) + NonEmpty(c.cell[side2]);
    float total;
    if (NonEmpty(c.cell[centre])) {
        // Both sides get the larger side's size, which keeps the centre cell in the middle. A
        // centre of 40 between sides of 20 and 30 needs 40 + 2 * 30 = 100, before gaps.
        total = size(centre) + 2 * std::max(s1, s2);
        ++n;
    } else {
        if (n == 0)
            return 0;
        total = s1 + s2;
    }
    // One gap goes between neighbouring occupied cells, so a single one adds none.
    return total + float(n - 1) * IFrameTextStyleHeight(0);
}

} // namespace

void FrameAddAnchorRule(uint32_t frameId, uint32_t childCode, uint32_t flags,
                        uint32_t siblingCode) {
    ASSERTMSG(frameId, "frameId");
    Frame* frame = FrameLookup(frameId);
    // The first rule has no sibling to stand against, so it is always tied to the client area.
    if (frame->rules.empty())
        flags |= FRAME_ANCHOR_PARENT;
    frame->rules.push_back(
        std::make_unique<FrameAnchorRule>(FrameAnchorRule{childCode, flags, siblingCode, {}, {}}));
    // The notification can destroy the frame, hence the fresh lookup before queuing the placement.
    FrameNotifySizeChanged(frameId);
    if ((frame = FrameFind(frameId)) != nullptr)
        IFrameQueuePlace(frame, false);
}

void FrameAddAnchor(uint32_t frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode) {
    FrameAddAnchorRule(frameId, childCode, flags, siblingCode);
}

void IFrameRunRules(Frame* frame, float width, float height) {
    if (frame->rules.empty())
        return;
    uint32_t id = frame->id;
    Cells cells;
    InitCells(&cells, width, height);
    for (size_t i = 0; i < frame->rules.size(); ++i) {
        // The rule is copied and the count read again on each turn, because placing a child can
        // change the rule list or destroy the frame.
        FrameAnchorRule rule = *frame->rules[i];
        RunRule(frame, rule, &cells, true);
        if (!(frame = FrameFind(id)))
            return;
    }
}

FramePoint IFrameRulesContentSize(Frame* frame, float width, float height) {
    if (frame->rules.empty())
        return {0, 0};
    uint32_t id = frame->id;
    Cells c;
    InitCells(&c, width, height);
    // All rules are copied first, since measuring children can alter the frame's list and the
    // second loop below needs them again.
    std::vector<FrameAnchorRule> rules;
    for (const auto& rule : frame->rules)
        rules.push_back(*rule);
    for (const FrameAnchorRule& rule : rules) {
        RunRule(frame, rule, &c, false);
        if (!(frame = FrameFind(id)))
            return {0, 0};
    }
    // The widest of the lower, middle and upper rows sets the width; the tallest of the left,
    // centre and right columns sets the height.
    float w = std::max(
        {LineSize(c, 1, 0, 2, true), LineSize(c, 4, 3, 5, true), LineSize(c, 7, 6, 8, true)});
    float h = std::max(
        {LineSize(c, 1, 4, 7, false), LineSize(c, 0, 3, 6, false), LineSize(c, 2, 5, 8, false)});
    for (size_t i = 0; i < rules.size() && i < c.codes.size(); ++i) {
        const FrameAnchorRule& rule = rules[i];
        // Rules tied to the client area ignore their side flags when placed. Here those flags make
        // the content large enough for the child and its sibling to stand side by side without
        // overlap.
        if (!(rule.flags & FRAME_ANCHOR_PARENT) ||
            !(rule.flags & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF |
                            FRAME_ANCHOR_BELOW)))
            continue;
        int ref = rule.siblingCode == 0xFFFFFFFF ? int(i) - 1 : FindReference(c, rule.siblingCode);
        if (ref < 0)
            continue;
        uint32_t b = CellIndex(c.flags[size_t(ref)]);
        uint32_t own = CellIndex(c.flags[i]);
        float gap = GapHeight(rule.flags);
        if (rule.flags & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) {
            // If one of the two is centred, the other's size and gap are reserved on both sides of
            // it: a centred 40 beside a 30 with gap 10 needs 2 * (30 + 10) + 40 = 120. Otherwise
            // sizes and gap simply add up.
            float need = own % 3 == 0 ? 2 * (CellWidth(c, b) + gap) + CellWidth(c, own)
                         : b % 3 == 0 ? 2 * (CellWidth(c, own) + gap) + CellWidth(c, b)
                                      : CellWidth(c, b) + CellWidth(c, own) + gap;
            w = std::max(w, need);
        } else {
            float need = own / 3 == 1 ? 2 * (CellHeight(c, b) + gap) + CellHeight(c, own)
                         : b / 3 == 1 ? 2 * (CellHeight(c, own) + gap) + CellHeight(c, b)
                                      : CellHeight(c, b) + CellHeight(c, own) + gap;
            h = std::max(h, need);
        }
    }
    return {w, h};
}
