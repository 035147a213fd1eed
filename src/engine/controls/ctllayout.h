// Row and column layout of one frame's children: a tree of columns, rows, frames and spaces
// kept in prefix order, each group closed by a null entry. A layout is described once and
// arranged and measured many times; hidden children give up their place unless their node
// keeps it. All misuse is fatal; there are no recoverable errors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

namespace Ui {

class CLayout {
public:
    // Margin flags: the frame system's margins placement bits.
    static constexpr uint32_t BOTTOM = 0x1;
    static constexpr uint32_t CENTER = 0x2;
    static constexpr uint32_t LEFT = 0x4;
    static constexpr uint32_t RIGHT = 0x8;
    static constexpr uint32_t TOP = 0x10;
    static constexpr uint32_t FILL_H = 0x20;
    static constexpr uint32_t FILL_V = 0x40;
    static constexpr uint32_t CONSUME_WIDTH = 0x80;
    static constexpr uint32_t CONSUME_HEIGHT = 0x100;
    static constexpr uint32_t HORIZONTAL_MASK = 0x2E;
    static constexpr uint32_t VERTICAL_MASK = 0x53;

    static constexpr uint32_t CODE_COLUMN = 0;
    static constexpr uint32_t CODE_FRAME = 1;
    static constexpr uint32_t CODE_SPACE = 2;
    static constexpr uint32_t CODE_ROW = 3;

    // Places of the node operations: hPlace left, centre, right, fill; vPlace top, centre,
    // bottom, fill.
    static constexpr uint32_t PLACE_LEFT = 0;
    static constexpr uint32_t PLACE_TOP = 0;
    static constexpr uint32_t PLACE_CENTER = 1;
    static constexpr uint32_t PLACE_RIGHT = 2;
    static constexpr uint32_t PLACE_BOTTOM = 2;
    static constexpr uint32_t PLACE_FILL = 3;

    // Dims types of SetDims and the type bits they set.
    static constexpr uint32_t DIMS_MAXIMUM = 0;
    static constexpr uint32_t DIMS_MINIMUM = 1;
    static constexpr uint32_t DIMS_FIXED = 2;

    class SizeNode {
    public:
        virtual ~SizeNode() = default;
        virtual void SetDims(FramePoint dims, uint32_t dimsType);        // 0 max, 1 min, 2 fixed
        virtual void SetMargins(float x0, float y0, float x1, float y1); // left, bottom, right, top
        virtual void SetKeepSpace(bool keep); // a hidden frame keeps its place

        uint32_t m_code = 0;    // frame node: the child code
        float m_size = 0;       // space node: the size of the space
        FramePoint m_dims = {}; // +infinity until an adding operation bounds it
        uint8_t m_dimsType = 0; // 1 maximum, 2 minimum, 4 fixed, 8 keep space
        FrameRectF m_margins = {};
        uint32_t m_marginFlags = 0;
        uint32_t m_nodeType = 0;
    };

    CLayout() = default;
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;
    virtual ~CLayout();

    void SetFrame(uint32_t frameId); // the frame whose children are arranged
    void Clear();                    // every node back to the pool
    SizeNode* BeginColumn(uint32_t hPlace, uint32_t vPlace,
                          bool consume);                                // children stack vertically
    SizeNode* BeginRow(uint32_t hPlace, uint32_t vPlace, bool consume); // children side by side
    SizeNode* AddFrame(uint32_t childCode, uint32_t hPlace, uint32_t vPlace, bool consume);
    void AddSpace(float size, uint32_t hPlace, uint32_t vPlace); // always consumes
    void End();                                                  // closes the innermost group
    void Arrange(const FrameRectF& margins); // places the children; nothing without nodes
    FramePoint Measure(const FrameMeasureMsg& avail) const; // 0 by 0 without nodes
    uint32_t NodeCount() const { return uint32_t(m_nodes.size()); }

protected:
    virtual uint32_t FilterFlags(uint32_t flags) const; // applied to space nodes

private:
    SizeNode* Push(uint32_t type, uint32_t flags);
    bool IsActive(const SizeNode* node) const;
    void ArrangeNode(uint32_t& index, FrameRectF& margins, uint32_t axis);
    FramePoint MeasureNode(uint32_t& index, FramePoint localMax, uint32_t axis) const;
    void SkipNode(uint32_t& index) const;

    uint32_t m_frameId = 0;
    std::vector<SizeNode*> m_nodes;
};

} // namespace Ui
