/*
 * Shows the material storage as a three-column grid of element cells and lets stacks be dragged in
 * and out. The bag control holds one item id per storage slot, indexed by element, and pushes ids
 * and highlights to its cells by message; the cells report back by notification. A drop does not
 * touch that array: it broadcasts a move request, and the array changes when the item events
 * arrive. The cells share one set of icon lists, counted from their creation to their destruction,
 * and one pair of tooltip procedures, which has to be set before a cell gets its item for that
 * cell to receive a tip.
 */
#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invconst.h"
#include "hv/ui/game/inventory/invcursor.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t ELEMENT_BAG_DROP_TARGET = 0x8;
constexpr uint32_t HIDDEN_FLAG = 0x4; // the element has no cell in the storage
constexpr uint32_t COLUMNS = 3;
constexpr float CELL_WIDTH = 60;
constexpr float CELL_HEIGHT = 16;
constexpr float CELL_X = 4;
constexpr float COLUMN_STEP = 70;
// Cells are 16 high, so a step of 20 leaves 4 between rows.
constexpr float ROW_STEP = 20;
// The third column starts at 4 + 2 * 70 = 144 and ends at 204, which leaves the same margin of 4
// on the right as CELL_X does on the left.
constexpr float BAG_WIDTH = 208;
constexpr uint32_t ELEMENT_BAG_BACKGROUND_ART = 134698;
constexpr uint32_t ELEMENT_BAG_BACKGROUND_LAYER = 5;
constexpr uint32_t ELEMENT_BAG_SHIFT = 4;

// The cell of an element: its display position, or ITEM_ELEMENTS when it has none.
uint32_t Position(uint32_t element) {
    // Tested before the lookup, so that callers may pass ITEM_ELEMENTS itself to mean no element,
    // as Highlight does.
    if (element >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    const ConstElementRow* row = ConstItemGetElement(element);
    // The row's value serves as the display position. One out of range counts as none, which keeps
    // the child codes made from it within 1 to ITEM_ELEMENTS.
    if (!row || (row->kind & HIDDEN_FLAG) || row->value >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    return row->value;
}

class ElementBag : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_bagSlot = uint32_t(createParam);
        FrameSetMouseFlags(m_frameId, ELEMENT_BAG_DROP_TARGET, 0);
        // Loaded before the cells are made, because each cell is sent its item right after its
        // creation.
        Load();
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            const uint32_t position = Position(element);
            if (position == ITEM_ELEMENTS)
                continue;
            // The child code is the display position plus one, while the element goes in as the
            // create parameter. An element 5 shown at position 0 is therefore child 1, and Cell()
            // has to go through Position() to find it.
            const uint32_t cell =
                FrameCreate(m_frameId, 0, position + 1, InvElementSlotProc, element, nullptr);
            FrameSendMsg(cell, INV_ELEMENT_MSG_ITEM, Value(ItemOf(element)), nullptr);
            // OnMeasure derives the height from this count, so elements without a position take up
            // no room.
            ++m_cells;
        }
        FrameRegisterMsg(m_frameId, ITEM_EVENT_PLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
    }

    // Only INV_BAG_MSG_DROP writes a result and returns true; the other cases return false even
    // after acting on the message.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if (paint->layers & (1u << ELEMENT_BAG_BACKGROUND_LAYER)) {
                char16_t path[FILE_ID_PATH_CHARS];
                FileIdToPath(ELEMENT_BAG_BACKGROUND_ART, path);
                const FrameRectF rect = {0, 0, paint->width, paint->height};
                FrameAddArtNineSliceThirds(m_frameId, &rect, path, {32, 32}, 7, 0,
                                           ELEMENT_BAG_BACKGROUND_LAYER, nullptr);
            }
            return false;
        }
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // Cleared first, so that a drag refused below leaves no cell lit from an earlier
            // query.
            Highlight(ITEM_ELEMENTS);
            if (drag->value != INV_DRAG_ITEM || !drag->data)
                return false;
            const uint32_t element =
                ItemCliGetItemElement(*static_cast<const uint32_t*>(drag->data));
            if (Position(element) == ITEM_ELEMENTS)
                return false;
            Highlight(element);
            // The accept field holds the address for the answer. It is written only for an item
            // whose element has a cell; a refusal leaves it untouched.
            if (drag->accept)
                *reinterpret_cast<uint32_t*>(drag->accept) = INV_ACCEPT_MOVE;
            return false;
        }
        case FRAME_MSG_DROP_HOVER:
            // The argument is a plain value here, not a pointer to a record; zero takes the
            // highlight away.
            if (!reinterpret_cast<uintptr_t>(arg))
                Highlight(ITEM_ELEMENTS);
            return false;
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            ASSERTMSG(drag->value == INV_DRAG_ITEM, "No valid case for switch variable 'msg.code'");
            if (drag->data)
                Move(*static_cast<const uint32_t*>(drag->data),
                     (drag->mods & ELEMENT_BAG_SHIFT) != 0);
            return false;
        }
        // The same request as FRAME_MSG_DROP, but with the split choice already made by the sender
        // instead of read from the modifier bits.
        case INV_BAG_MSG_DROP: {
            const auto* drop = static_cast<const InvSlotDrop*>(arg);
            if (drop)
                Move(drop->item, drop->split != 0);
            *result = 0;
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            // 9 is CELL_NOTIFY_DRAG_ENDED, declared below with the cells. The bag passes it up to
            // its own listener under a different id.
            if (static_cast<const FrameNotifyMsg*>(arg)->notifyId == 9)
                FrameNotify(m_frameId, INV_ELEMENT_NOTIFY_DRAG_ENDED, 0, 0);
            return false;
        case ITEM_EVENT_PLACED:
        case ITEM_EVENT_UNPLACED:
            // The event's words are the inventory id, the item, the bag slot and the slot index.
            // Events of other inventories or bags are ignored, and an unplaced item is stored as
            // 0.
            if (words && words[0] == ItemCliGetPlayerInventoryId() && words[2] == m_bagSlot)
                Store(words[3], hdr->msgId == ITEM_EVENT_PLACED ? words[1] : 0);
            return false;
        case ITEM_EVENT_ITEM_CHANGED:
            if (words &&
                std::find(m_slotItem.begin(), m_slotItem.end(), words[0]) != m_slotItem.end()) {
                // The item id may be the same while its amount is not. Sending it again makes the
                // cell read the quantity anew.
                Load();
                RefreshAll();
            }
            return false;
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        uint32_t index = 0;
        // Walks the positions in display order and counts only the cells that exist, so gaps close
        // up: cells at positions 0, 1 and 3 fill the first row.
        for (uint32_t position = 0; position < ITEM_ELEMENTS; ++position) {
            const uint32_t cell = FrameGetChild(m_frameId, position + 1);
            if (!cell)
                continue;
            const uint32_t row = index / COLUMNS, column = index % COLUMNS;
            // y falls as the row number rises. With 36 cells the measured height is 244, so row 0
            // sits at 224 and row 11 at 4.
            FrameSetRect(cell,
                         {CELL_X + COLUMN_STEP * float(column),
                          msg->clientHeight - 20 - ROW_STEP * float(row)},
                         {CELL_WIDTH, CELL_HEIGHT});
            ++index;
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = InvElementBagMeasure(m_cells);
        return true;
    }

private:
    uint32_t ItemOf(uint32_t element) const {
        // The array can be shorter than ITEM_ELEMENTS; an element past its end counts as empty.
        return element < m_slotItem.size() ? m_slotItem[element] : 0;
    }
    uint32_t Cell(uint32_t element) const {
        // ITEM_ELEMENTS and hidden elements give frame 0, which callers test before sending.
        const uint32_t position = Position(element);
        return position == ITEM_ELEMENTS ? 0 : FrameGetChild(m_frameId, position + 1);
    }

    void Load() {
        const uint32_t count = ItemCliGetBagSlotCount(m_bagSlot);
        // Sized to the full slot count first, because the contents call writes into the buffer,
        // then resized to the number that call returns. A count of zero leaves the array empty.
        m_slotItem.assign(count, 0);
        if (count)
            m_slotItem.resize(ItemCliGetBagContents(m_bagSlot, m_slotItem.data(), count));
    }

    void RefreshAll() {
        // Runs over the elements and not over the array, so that cells past the end of a shortened
        // array are sent 0 and do not keep an old item.
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            if (const uint32_t cell = Cell(element))
                FrameSendMsg(cell, INV_ELEMENT_MSG_ITEM, Value(ItemOf(element)), nullptr);
        }
    }

    // The server's slot index: one the bag has not loaded reloads it instead of writing.
    void Store(uint32_t slot, uint32_t item) {
        if (slot >= m_slotItem.size()) {
            LogMsgA(2, "Material storage: item event for slot %u of %u; reloading", slot,
                    uint32_t(m_slotItem.size()));
            Load();
            RefreshAll();
            return;
        }
        // The slot index is also the element number, which is why the same value serves the array
        // and Cell().
        m_slotItem[slot] = item;
        if (const uint32_t cell = Cell(slot))
            FrameSendMsg(cell, INV_ELEMENT_MSG_ITEM, Value(item), nullptr);
    }

    void Highlight(uint32_t element) {
        // Clearing a highlight that is already clear sends nothing.
        if (element == m_hovered)
            return;
        // At most one cell is lit: the old one is told 0 before the new one is told 1. With
        // m_hovered at ITEM_ELEMENTS there is no old cell.
        if (const uint32_t old = Cell(m_hovered))
            FrameSendMsg(old, INV_ELEMENT_MSG_HIGHLIGHT, Value(0), nullptr);
        m_hovered = element;
        if (const uint32_t cell = Cell(element))
            FrameSendMsg(cell, INV_ELEMENT_MSG_HIGHLIGHT, Value(1), nullptr);
    }

    void Move(uint32_t item, bool split) {
        const uint32_t element = ItemCliGetItemElement(item);
        if (Position(element) == ITEM_ELEMENTS)
            return;
        // The drag is over once the item is dropped, so the target cell must not stay lit.
        Highlight(ITEM_ELEMENTS);
        // The record holds the item, the target bag, the target slot and the split flag. The
        // target is the item's own element, wherever in the bag it was dropped. A split needs two
        // or more: with it asked for, a stack of 5 sends 1 and a single piece sends 0.
        const uint32_t record[4] = {item, m_bagSlot, element,
                                    split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(INV_EVENT_MOVE, record, nullptr);
    }

    uint32_t m_bagSlot = INV_BAG_SLOT_MATERIAL;
    std::vector<uint32_t> m_slotItem;
    uint32_t m_cells = 0;
    uint32_t m_hovered = ITEM_ELEMENTS;
};

// ---- A cell: the element's icon and amount; its item can be dragged out.

constexpr uint32_t ICON_LISTS = 3; // bright (highlighted), plain (held), dimmed (empty)
// Images are numbered by element; Paint draws no icon for an element at or above this count.
constexpr uint32_t ICON_IMAGES = 38;
constexpr uint32_t ICON_SIZE = 16;
constexpr uint32_t ICON_ATLAS_COLUMNS = 8;
constexpr uint32_t ICON_BACKGROUND_ART = 199313;
constexpr uint32_t ICON_ATLAS_ART = 143027;
constexpr uint32_t ICON_LAYER = 8;
constexpr uint32_t TIP_DETAIL = 255;
constexpr float CLICK_DISTANCE_SQUARED = 9; // 3 units: less is a click
// Lives in m_state, apart from the PRESSED and DRAGGING bits, which share m_dragState.
constexpr uint32_t STATE_DRAGGED = 0x1000;
constexpr uint32_t DRAGGING = 4;
constexpr uint32_t CELL_NOTIFY_CLICK = 6;
constexpr uint32_t CELL_NOTIFY_DRAG_ENDED = 9;

// Tooltip procedures for a cell that holds an item and for an empty one. While the one a cell
// needs is null, SetTip changes nothing.
struct ElementTips {
    FrameProc item = nullptr;
    FrameProc element = nullptr;
};

ElementTips& Tips() {
    static ElementTips s_tips;
    return s_tips;
}

// The icon lists live from the first cell made to the last one destroyed.
struct ElementIcons {
    // Indexed by the result of InvElementIconList.
    HFrameImageList lists[ICON_LISTS] = {};
    uint32_t cells = 0;
};

ElementIcons& Icons() {
    static ElementIcons s_icons;
    return s_icons;
}

HandleRec* LoadModifiable(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    // The modification flag is asked for because MakeIconList adjusts the colours of the loaded
    // texture.
    return GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
}

// Each image: the cell background with the element's 16 x 16 atlas cell over it, both
// textures adjusted by the list's look.
HFrameImageList MakeIconList(const ConstColorAdjust* look) {
    HFrameImageList list = FrameImageListCreateEmpty(19, 7, 0x180, {ICON_SIZE, ICON_SIZE});
    if (!list)
        return nullptr;
    // This second layer takes the atlas blits marked FRAME_IMAGE_LAYER1, so the element's icon
    // lies over the background.
    FrameImageListAddLayer(list, 19, 7, 0x180);
    HandleRec* background = LoadModifiable(ICON_BACKGROUND_ART);
    HandleRec* atlas = LoadModifiable(ICON_ATLAS_ART);
    // A null look leaves both textures as loaded. A texture that failed to load is skipped here
    // and in the blits, and the list is still returned.
    for (HandleRec* texture : {background, atlas})
        if (texture && look)
            GrTextureAdjust(texture, look->brightness, look->scale, look->hue, look->saturation,
                            look->value);
    // Images are allocated in atlas order because Paint uses the element number as the image
    // index.
    for (uint32_t i = 0; i < ICON_IMAGES; ++i) {
        const uint32_t image = FrameImageListAllocImage(list);
        if (background)
            FrameImageListBlitTexture(list, image, background, {0, 0}, 0, 0);
        // Image 10 is column 2 of row 1 in the atlas, so its corner is at 32, 16.
        const uint32_t x = (i % ICON_ATLAS_COLUMNS) * ICON_SIZE,
                       y = (i / ICON_ATLAS_COLUMNS) * ICON_SIZE;
        if (atlas)
            FrameImageListBlitTexture(list, image, atlas, {x, y}, 0, FRAME_IMAGE_LAYER1);
    }
    // The textures serve only the blits. The list goes to the caller, which has to close it, as
    // CloseIcons does.
    HandleCloseIfOpen(background);
    HandleCloseIfOpen(atlas);
    return list;
}

void OpenIcons() {
    ElementIcons& icons = Icons();
    // The first cell sees 0 and builds the lists; later cells only raise the count.
    if (icons.cells++)
        return;
    const ConstColorAdjust bright = {0, 1, 0, 1, 1.25f}, dimmed = {0, 1, 0, 0.3f, 0.8f};
    // The order must match InvElementIconList: 0 highlighted, 1 held, 2 empty.
    const ConstColorAdjust* looks[ICON_LISTS] = {&bright, nullptr, &dimmed};
    for (uint32_t l = 0; l < ICON_LISTS; ++l)
        icons.lists[l] = MakeIconList(looks[l]);
}

void CloseIcons() {
    ElementIcons& icons = Icons();
    ASSERTMSG(icons.cells, "s_iconRefs");
    if (--icons.cells)
        return;
    for (HFrameImageList& list : icons.lists) {
        HandleCloseIfOpen(list);
        // Nulled so that no closed handle stays in the shared struct until the next first cell
        // fills it again.
        list = nullptr;
    }
}

class ElementSlot : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_element = uint32_t(createParam);
        OpenIcons();
    }
    // Balances the OpenIcons call in OnCreate; without it the count would not return to zero and
    // the lists would stay open.
    void OnDestroy() { CloseIcons(); }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        switch (hdr->msgId) {
        case INV_ELEMENT_MSG_HIGHLIGHT:
            // The message argument is the value itself, not an address.
            m_highlighted = reinterpret_cast<uintptr_t>(arg) != 0;
            Refresh();
            *result = 0;
            return true;
        case INV_ELEMENT_MSG_ITEM:
            // Set before the calls below, which read it to choose the amount, the tip and the
            // cursor.
            m_item = uint32_t(reinterpret_cast<uintptr_t>(arg));
            Refresh();
            SetTip();
            RestoreCursor();
            *result = 0;
            return true;
        case FRAME_MSG_PAINT:
            Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_DOWN:
            OnPress(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_MOVE:
            OnMove(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_UP:
            OnRelease(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_DRAG_END:
            OnDragEnded();
            return false;
        case FRAME_MSG_DRAG_FEEDBACK: {
            const auto& drag = *static_cast<const FrameDragMsg*>(arg);
            ASSERTMSG(drag.value == INV_DRAG_ITEM || drag.value == INV_DRAG_BAG_ITEM,
                      "No valid case for switch variable 'msg.code'");
            InvSlotShowDragCursor(m_frameId, drag, nullptr);
            return false;
        }
        default:
            return false;
        }
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // The text child is made by the first Refresh and may not exist yet. In a 60 wide cell it
        // ends at 37, which clears the icon that starts at 44.
        if (const uint32_t text = FrameGetChild(m_frameId, 1))
            FrameSetRect(text, {0, -3}, {msg->clientWidth - 23, msg->clientHeight});
        return true;
    }

private:
    uint32_t Quantity() const { return m_item ? ItemCliGetQuantity(m_item) : 0; }

    void Refresh() {
        const uint32_t quantity = Quantity();
        uint32_t text = FrameGetChild(m_frameId, 1);
        if (!text)
            text = FrameCreate(m_frameId, CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER, 1,
                               CtlTextProc, 0, nullptr);
        CtlTextSetText(text, TextEncodeParams(4, TEXT_PARAM_NUM1, quantity, 0));
        const uint32_t color = InvElementTextColor(quantity, m_highlighted);
        CtlTextSetColor(text, &color);
        // The icon depends on the quantity and the highlight too, so the cell is repainted along
        // with the text change.
        FrameInvalidate(m_frameId);
    }

    void Paint(const FramePaintMsg& paint) {
        if (!(paint.layers & (1u << ICON_LAYER)) || m_element >= ICON_IMAGES)
            return;
        const HFrameImageList list = Icons().lists[InvElementIconList(Quantity(), m_highlighted)];
        if (!list)
            return;
        // A square as wide as the cell is high, at the right end: in a 60 by 16 cell it spans x 44
        // to 60.
        const FrameRectF square = {paint.width - paint.height, 0, paint.width, paint.height};
        FrameAddImage(m_frameId, &square, list, m_element, ICON_LAYER, nullptr);
    }

    void SetTip() {
        const ElementTips& tips = Tips();
        // The tip's placement differs while the button is down, so OnPress and OnRelease call this
        // again after changing the bit.
        const bool pressed = m_dragState & PRESSED;
        if (m_item && tips.item) {
            const uint32_t create[2] = {m_item, TIP_DETAIL};
            FrameSetTooltip(m_frameId, 0, tips.item, create, sizeof create);
        } else if (!m_item && tips.element) {
            FrameSetTooltip(m_frameId, 0, tips.element,
                            reinterpret_cast<const void*>(uintptr_t(m_element)), 0);
        } else {
            return;
        }
        FrameSetTooltipPlacement(m_frameId, pressed ? 10 : 12, pressed ? 5 : 3, {0, 0});
    }

    void RestoreCursor() {
        if (m_item)
            InvSetCursorFile(m_frameId, INV_CURSOR_ITEM, INV_CURSOR_ITEM_HOT);
        else
            FrameResetCursor(m_frameId);
    }

    void OnPress(const FrameMouseMsg& mouse) {
        // A double click does not count as a new press, so the release after it sends no click.
        if (mouse.button != 0 || mouse.doubleClick)
            return;
        m_pressX = mouse.x;
        m_pressY = mouse.y;
        m_dragState |= PRESSED;
        SetTip();
    }

    void OnMove(const FrameMouseMsg& mouse) {
        // Needs a press that has not become a drag yet, and an item to drag; an empty cell can
        // only be clicked.
        if ((m_dragState & (PRESSED | DRAGGING)) != PRESSED || !m_item)
            return;
        const float dx = mouse.x - m_pressX, dy = mouse.y - m_pressY;
        // Compared as squares, which avoids a root: a move of 2, 2 gives 8 and is still a click,
        // while 3, 0 gives 9 and starts the drag.
        if (dx * dx + dy * dy < CLICK_DISTANCE_SQUARED)
            return;
        // Marked before the drag starts, so that further moves do not start another and the
        // release is not taken for a click.
        m_dragState |= DRAGGING;
        m_state |= STATE_DRAGGED;
        InvSlotStartItemDrag(m_frameId, m_item);
    }

    void OnRelease(const FrameMouseMsg& mouse) {
        // Worked out before the bits are cleared in the next step.
        const bool click = (m_dragState & (PRESSED | DRAGGING)) == PRESSED && mouse.button == 0;
        m_dragState &= ~(PRESSED | DRAGGING);
        SetTip();
        if (click) {
            // The click point is given in the parent's coordinates. The listener receives the
            // address of this local, which is valid only during the call.
            const FramePoint point =
                FrameMapPoint(m_frameId, {mouse.x, mouse.y}, FrameGetParent(m_frameId));
            FrameNotify(m_frameId, CELL_NOTIFY_CLICK, reinterpret_cast<uintptr_t>(&point), 0);
        }
    }

    void OnDragEnded() {
        m_state &= ~STATE_DRAGGED;
        FrameDestroyDragFrame();
        // The feedback messages changed the cursor during the drag; this picks it again by whether
        // the cell still holds an item.
        RestoreCursor();
        FrameNotify(m_frameId, CELL_NOTIFY_DRAG_ENDED, 0, 0);
    }

    uint32_t m_element = ITEM_ELEMENTS;
    uint32_t m_item = 0;
    uint32_t m_state = 0;
    uint32_t m_dragState = 0;
    float m_pressX = 0;
    float m_pressY = 0;
    bool m_highlighted = false;
};

} // namespace

void InvElementSetTips(FrameProc itemTip, FrameProc elementTip) {
    // Existing cells are not told: they use the new pair the next time they set their tip.
    Tips() = {itemTip, elementTip};
}

uint32_t InvElementIconList(uint32_t quantity, bool highlighted) {
    // The highlight wins over the amount, so an empty cell under a drag is bright as well.
    if (highlighted)
        return 0;
    return quantity ? 1 : 2;
}

bool InvElementIconsOpen() {
    // Tells whether at least one cell is alive, not whether the lists could be made.
    return Icons().cells != 0;
}

uint32_t InvElementTextColor(uint32_t quantity, bool highlighted) {
    if (highlighted)
        return 0xFFFFFFFF;
    return quantity ? 0xFFFFEAB8 : 0xFFA0A0A0;
}

FramePoint InvElementBagMeasure(uint32_t cells) {
    // Adding 2 before dividing by the 3 columns rounds up, so the 2 has to follow COLUMNS if that
    // changes. 36 cells make 12 rows and a height of 244, 37 make 13 and 264, and none leaves 4.
    return {BAG_WIDTH, ROW_STEP * float((cells + 2) / COLUMNS) + 4};
}

uint32_t InvElementBagProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ElementBag>(hdr, arg, out);
}

uint32_t InvElementSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ElementSlot>(hdr, arg, out);
}
