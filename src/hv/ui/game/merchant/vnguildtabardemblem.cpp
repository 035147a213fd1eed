// The tabard emblem picker: every valid guild emblem as a cell of a scrolling two-row grid, the
// chosen one marked. The view scrolls to the chosen emblem once the grid has been laid out.
#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "hv/const/constcolor.h"
#include "hv/const/constguild.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t EP_VIEW = 0;
constexpr uint32_t WORD_EMBLEM = 5;
constexpr uint32_t TIMER_SCROLL = 0;
constexpr float TIMER_SECONDS = 0.1f;
constexpr float TABARD_EMBLEM_CELL_SIZE = 64;
constexpr uint32_t ART_LAYOUT = 61201;
constexpr uint32_t LAYOUT_FRAME = 0;
constexpr uint32_t LAYOUT_MARK = 1;
constexpr uint32_t LAYOUT_BACKGROUND = 2;
constexpr uint32_t TEXTURE_FLAGS = 80;
constexpr ConstGuildColor EMBLEM_TINT = {15, 15};

// The emblem art lies a quarter turn off in its files: the cell turns its texture coordinates
// back (u from 1 - v, v from u).
constexpr float QUARTER_TURN[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}};

// The graphics layer's texture transform is shared state: it is reset first so nothing left from
// an earlier draw is multiplied in, then filled with the rows and handed to the model.
void ModelTexTransform(HandleRec* model, const float rows[3][4]) {
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
    GrModelSetTexTransform(model, 0);
}

// Cells paint through this pointer, so a test can replace the function and record the matrix; a
// null passed to the setter restores this one.
VnTexTransformProc s_texTransform = ModelTexTransform;

// Shared by the cells and bound to the frame class, not to a picker: VnEmblemButtonProc fills both
// lists at class start and closes them at shutdown. Code that uses them tests for null first.
struct CellLists {
    HFrameImageList layout = nullptr;
    HFrameImageList emblems = nullptr;
};
CellLists& Lists() {
    static CellLists s_lists;
    return s_lists;
}

// One emblem: its texture tinted as the cape shows it, composed into its own slot when painted.
class CVnEmblemCell : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnDestroy() override;
    void OnPaint(const FramePaintMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {TABARD_EMBLEM_CELL_SIZE, TABARD_EMBLEM_CELL_SIZE};
    }
    void OnMouseDown(const FrameMouseMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    uint32_t m_index = 0;
    // The cell's own image in the shared emblem list, or ~0u while it has none.
    uint32_t m_slot = ~0u;
    HandleRec* m_texture = nullptr;
    bool m_selected = false;
};

void CVnEmblemCell::OnCreate(const FrameCreateMsg* msg) {
    m_index = uint32_t(msg->createParam);
    if (Lists().emblems)
        m_slot = FrameImageListAllocImage(Lists().emblems);
    const uint32_t* file = ConstGuildGetEmblemFileId(m_index);
    ASSERTMSG(file && *file, "fileId");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(*file, path);
    // A texture that can't be made leaves the cell usable: it keeps its slot and paints
    // background, mark and frame without the emblem.
    m_texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!m_texture)
        return;
    GrTextureRemoveLevel(m_texture, 1);
    ConstColorAdjust adjust = {};
    ConstColorGetGuildAdjust(EMBLEM_TINT, &adjust);
    GrTextureAdjust(m_texture, adjust.brightness, adjust.scale, adjust.hue, adjust.saturation,
                    adjust.value);
}

void CVnEmblemCell::OnDestroy() {
    HandleCloseIfOpen(m_texture);
    m_texture = nullptr;
    // The slot goes back only while the list exists; class shutdown closes the list and sets it to
    // null.
    if (Lists().emblems && m_slot != ~0u)
        FrameImageListFreeImage(Lists().emblems, m_slot);
}

void CVnEmblemCell::OnPaint(const FramePaintMsg* msg) {
    const CellLists& lists = Lists();
    if (!lists.emblems || !lists.layout || m_slot == ~0u)
        return;
    // Layers are stacked in this order, each over the last: background, emblem, mark if selected,
    // frame. The slot is composed anew at each paint, so changing m_selected and invalidating is
    // enough to show or remove the mark.
    FrameImageListCopyImage(lists.emblems, m_slot, lists.layout, LAYOUT_BACKGROUND, 0);
    if (m_texture)
        FrameImageListBlitTexture(lists.emblems, m_slot, m_texture, {0, 0}, 0, 0);
    if (m_selected)
        FrameImageListCopyImage(lists.emblems, m_slot, lists.layout, LAYOUT_MARK, 0);
    FrameImageListCopyImage(lists.emblems, m_slot, lists.layout, LAYOUT_FRAME, 0);
    HandleRec* model = nullptr;
    FrameAddImage(m_frameId, &msg->client, lists.emblems, m_slot, 0, &model);
    if (model) {
        s_texTransform(model, QUARTER_TURN);
        FrameDrawGetOps()->release(model); // the paint holds its own reference
    }
}

void CVnEmblemCell::OnMouseDown(const FrameMouseMsg* msg) {
    // The cell only reports the press. Marking is left to the picker, which has to clear the old
    // cell as well.
    if (msg && msg->button == 0)
        FrameNotify(m_frameId, VN_EMBLEM_CELL_NOTIFY_CLICK, 0, 0);
}

bool CVnEmblemCell::OnMessage(uint32_t msgId, const void* arg, void* out) {
    if (msgId == VN_EMBLEM_CELL_MSG_GET_SELECTED) {
        ASSERTMSG(out, "selected");
        *static_cast<uint32_t*>(out) = m_selected;
        return true;
    }
    if (msgId != VN_EMBLEM_CELL_MSG_SELECT)
        return false;
    const bool selected = reinterpret_cast<uintptr_t>(arg) != 0;
    if (selected != m_selected) {
        m_selected = selected;
        FrameInvalidate(m_frameId);
    }
    return true;
}

class CVnGuildTabardEmblem : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnTimer(const FrameMsgTimer* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    // Zero must match the cell that OnCreate marks. Select relies on this being the one marked
    // cell, as it clears no other.
    uint32_t m_selected = 0;

private:
    uint32_t Cell(uint32_t index) const;
    void Select(uint32_t index);
    void SetFromCape(const uint32_t* design);
    void ScrollToSelection() const;
};

uint32_t CVnGuildTabardEmblem::Cell(uint32_t index) const {
    const uint32_t view = FrameGetChild(m_frameId, EP_VIEW);
    return view ? CtlFrameListGetItemFrameId(view, index) : 0;
}

void CVnGuildTabardEmblem::OnCreate(const FrameCreateMsg* msg) {
    const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
    const uint32_t view = FrameCreate(m_frameId, 0xA000, EP_VIEW, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&page), u"Emblems");
    if (view) {
        CtlFrameListSetLayoutFunc(view, VnEmblemGridLayout);
        CtlFrameListSetMeasureFunc(view, VnEmblemGridMeasure);
        // The index serves as item code and as creation parameter, so a click's childCode is the
        // emblem number without any lookup.
        for (uint32_t i = 0; i < ConstGuildGetValidEmblemCount(); ++i)
            CtlFrameListAddItem(view, 0, i, VnEmblemButtonProc, i);
    }
    FrameApplyForm(m_frameId, u"VnGuildTabardEmblem");
    // Cell 0 is marked directly because Select(0) would return at once, m_selected being 0
    // already. The design comes after, so its emblem moves the mark away.
    if (const uint32_t first = Cell(m_selected))
        FrameSendMsg(first, VN_EMBLEM_CELL_MSG_SELECT, reinterpret_cast<const void*>(1), nullptr);
    if (const auto* design = reinterpret_cast<const uint32_t*>(msg->createParam))
        SetFromCape(design);
    FrameSetTimer(m_frameId, TIMER_SCROLL, TIMER_SECONDS);
}

void CVnGuildTabardEmblem::Select(uint32_t index) {
    if (index == m_selected)
        return;
    // The old cell is cleared while m_selected still names it; after the assignment it could no
    // longer be found.
    if (const uint32_t old = Cell(m_selected))
        FrameSendMsg(old, VN_EMBLEM_CELL_MSG_SELECT, nullptr, nullptr);
    m_selected = index;
    if (const uint32_t cell = Cell(m_selected))
        FrameSendMsg(cell, VN_EMBLEM_CELL_MSG_SELECT, reinterpret_cast<const void*>(1), nullptr);
}

void CVnGuildTabardEmblem::SetFromCape(const uint32_t* design) {
    if (design[WORD_EMBLEM] >= ConstGuildGetValidEmblemCount()) {
        LogMsgA(2, "Tabard emblem: emblem %u is past the valid emblems; kept", design[WORD_EMBLEM]);
        return;
    }
    Select(design[WORD_EMBLEM]);
    ScrollToSelection();
}

void CVnGuildTabardEmblem::ScrollToSelection() const {
    const uint32_t view = FrameGetChild(m_frameId, EP_VIEW);
    const uint32_t cell = Cell(m_selected);
    if (!view || !cell)
        return;
    CtlViewScrollData data = {};
    FrameSendMsg(view, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, &data);
    FrameRectF rect = {};
    CtlFrameListGetItemRect(view, m_selected, &rect);
    // The corner is measured from the view's own origin, so it already reflects the current
    // scroll; adding the position back gives the absolute one. At position 1000 with the cell at x
    // = 300 the new position is 1300, which brings the cell to the left edge.
    const FramePoint corner = FrameMapPoint(0, {rect.x1, rect.y1}, view);
    const auto pos = int32_t(float(data.pos) + corner.x);
    FrameSendMsg(view, CTL_VIEW_MSG_SET_HSCROLL_POS, reinterpret_cast<const void*>(intptr_t(pos)),
                 nullptr);
}

void CVnGuildTabardEmblem::OnTimer(const FrameMsgTimer* msg) {
    if (!msg || msg->code != TIMER_SCROLL)
        return;
    CtlViewScrollData data = {};
    if (const uint32_t view = FrameGetChild(m_frameId, EP_VIEW))
        FrameSendMsg(view, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, &data);
    // A maximum of 0 is taken as no layout yet, and the timer is armed again. Once there is a
    // range it scrolls and isn't re-armed, so the player's later scrolling is left alone.
    if (data.max == 0) {
        FrameSetTimer(m_frameId, TIMER_SCROLL, TIMER_SECONDS); // not laid out yet
        return;
    }
    ScrollToSelection();
}

bool CVnGuildTabardEmblem::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_TABARD_PICKER_MSG_RANDOM: {
        const uint32_t count = ConstGuildGetValidEmblemCount();
        // A pick equal to the current emblem moves on by one and wraps: with 172 emblems, 171
        // becomes 0. The remainder needs at least one valid emblem. With exactly one, the pick
        // stays equal and Select is skipped.
        uint32_t pick = RandomGetU32() % count;
        if (pick == m_selected)
            pick = (pick + 1) % count;
        if (pick != m_selected)
            Select(pick);
        ScrollToSelection();
        return true;
    }
    case VN_TABARD_PICKER_MSG_WRITE: {
        auto* design = static_cast<uint32_t*>(out);
        ASSERTMSG(design, "tabard");
        design[WORD_EMBLEM] = m_selected;
        return true;
    }
    case VN_TABARD_PICKER_MSG_LOAD:
        if (arg)
            SetFromCape(static_cast<const uint32_t*>(arg));
        return true;
    default:
        return false;
    }
}

void CVnGuildTabardEmblem::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode != EP_VIEW || msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // The click arrives wrapped: the list's own notification carries the cell's in param1, and its
    // childCode is the cell's index.
    const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
    if (!inner || inner->notifyId != VN_EMBLEM_CELL_NOTIFY_CLICK)
        return;
    ASSERTMSG(inner->childCode < ConstGuildGetValidEmblemCount(),
              "index < ConstGuildGetValidEmblemCount()");
    Select(inner->childCode);
    // Sent even when the clicked cell was selected already, so a listener can't take it as proof
    // that the design differs.
    FrameNotify(m_frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, 0, 0);
}

// The two rows: the top one holds half the cells (rounded down), the bottom one the rest.
FramePoint GridRows(const uint32_t* items, uint32_t count, float availHeight, bool place,
                    float height) {
    if (!count)
        return {0, 0};
    const FramePoint cell = FrameMeasure(items[0], {TABARD_EMBLEM_CELL_SIZE, availHeight});
    const float row = cell.y;
    // 172 cells give 86 and 86; 5 cells give 2 above and 3 below.
    const uint32_t top = count / 2;
    float widths[2] = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t r = i < top ? 0 : 1;
        const FramePoint size = FrameMeasure(items[i], {TABARD_EMBLEM_CELL_SIZE, row});
        // y grows upward: at height 132 with rows of 64 the top row starts at 68 and the bottom
        // one at 4. widths[r] doubles as the x where the row's next cell goes.
        if (place)
            FrameSetRect(items[i], {widths[r], height - row * float(r + 1)}, size);
        widths[r] += size.x;
    }
    return {std::max(widths[0], widths[1]), row * (top ? 2.0f : 1.0f)};
}

} // namespace

void VnEmblemGridLayout(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    GridRows(items, count, msg->clientHeight, true, msg->clientHeight);
}

// Walks the cells as the layout does but moves none: place is false, so the height of 0 goes
// unused.
void VnEmblemGridMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg) {
    *msg->desired = GridRows(items, count, msg->availHeight, false, 0);
}

uint32_t VnEmblemButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // Runs before a cell is made, since cells take their slots from the emblem list in
        // OnCreate.
        Lists().layout = UiCtlImageListLoad(19, 7, 0, {64, 64}, {256, 64}, ART_LAYOUT, 3);
        Lists().emblems = FrameImageListCreateEmpty(19, 0, 0, {64, 64});
        if (Lists().emblems)
            FrameImageListAddLayer(Lists().emblems, 19, 7, 0);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Lists().layout);
        HandleCloseIfOpen(Lists().emblems);
        Lists() = {};
        return 0;
    default:
        return VnPageProc<CVnEmblemCell>(hdr, arg, out);
    }
}

void VnEmblemSetTexTransformForTest(VnTexTransformProc proc) {
    s_texTransform = proc ? proc : ModelTexTransform;
}

uint32_t VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildTabardEmblem>(hdr, arg, out);
}
