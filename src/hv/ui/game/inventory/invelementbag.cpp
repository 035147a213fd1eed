#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t DROP_TARGET = 0x8;
constexpr uint32_t HIDDEN_FLAG = 0x4; // the element has no cell in the storage
constexpr uint32_t COLUMNS = 3;
constexpr float CELL_WIDTH = 60;
constexpr float CELL_HEIGHT = 16;
constexpr float CELL_X = 4;
constexpr float COLUMN_STEP = 70;
constexpr float ROW_STEP = 20;
constexpr float BAG_WIDTH = 208;
constexpr uint32_t BACKGROUND_ART = 134698;
constexpr uint32_t BACKGROUND_LAYER = 5;
constexpr uint32_t SHIFT = 4;

// The cell of an element: its display position, or ITEM_ELEMENTS when it has none.
uint32_t Position(uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    const ConstElementRow* row = ConstItemGetElement(element);
    if (!row || (row->kind & HIDDEN_FLAG) || row->value >= ITEM_ELEMENTS)
        return ITEM_ELEMENTS;
    return row->value;
}

const void* Value(uint32_t value) {
    return reinterpret_cast<const void*>(uintptr_t(value));
}

class ElementBag : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_bagSlot = uint32_t(createParam);
        FrameSetMouseFlags(m_frameId, DROP_TARGET, 0);
        Load();
        for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
            const uint32_t position = Position(element);
            if (position == ITEM_ELEMENTS)
                continue;
            const uint32_t cell =
                FrameCreate(m_frameId, 0, position + 1, InvElementSlotProc, element, nullptr);
            FrameSendMsg(cell, INV_ELEMENT_MSG_ITEM, Value(ItemOf(element)), nullptr);
            ++m_cells;
        }
        FrameRegisterMsg(m_frameId, ITEM_EVENT_PLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if (paint->layers & (1u << BACKGROUND_LAYER)) {
                char16_t path[FILE_ID_PATH_CHARS];
                FileIdToPath(BACKGROUND_ART, path);
                const FrameRectF rect = {0, 0, paint->width, paint->height};
                FrameAddArtNineSliceThirds(m_frameId, &rect, path, {32, 32}, 7, 0, BACKGROUND_LAYER,
                                           nullptr);
            }
            return false;
        }
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            Highlight(ITEM_ELEMENTS);
            if (drag->value != INV_DRAG_ITEM || !drag->data)
                return false;
            const uint32_t element =
                ItemCliGetItemElement(*static_cast<const uint32_t*>(drag->data));
            if (Position(element) == ITEM_ELEMENTS)
                return false;
            Highlight(element);
            if (drag->accept)
                *reinterpret_cast<uint32_t*>(drag->accept) = INV_ACCEPT_MOVE;
            return false;
        }
        case FRAME_MSG_DROP_HOVER:
            if (!reinterpret_cast<uintptr_t>(arg))
                Highlight(ITEM_ELEMENTS);
            return false;
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            ASSERTMSG(drag->value == INV_DRAG_ITEM, "No valid case for switch variable 'msg.code'");
            if (drag->data)
                Move(*static_cast<const uint32_t*>(drag->data), (drag->mods & SHIFT) != 0);
            return false;
        }
        case INV_BAG_MSG_DROP: {
            const auto* drop = static_cast<const InvSlotDrop*>(arg);
            if (drop)
                Move(drop->item, drop->split != 0);
            *result = 0;
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            if (static_cast<const FrameNotifyMsg*>(arg)->notifyId == 9)
                FrameNotify(m_frameId, INV_ELEMENT_NOTIFY_DRAG_ENDED, 0, 0);
            return false;
        case ITEM_EVENT_PLACED:
        case ITEM_EVENT_UNPLACED:
            if (words && words[0] == ItemCliGetPlayerInventoryId() && words[2] == m_bagSlot)
                Store(words[3], hdr->msgId == ITEM_EVENT_PLACED ? words[1] : 0);
            return false;
        case ITEM_EVENT_ITEM_CHANGED:
            if (words &&
                std::find(m_slotItem.begin(), m_slotItem.end(), words[0]) != m_slotItem.end()) {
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
        for (uint32_t position = 0; position < ITEM_ELEMENTS; ++position) {
            const uint32_t cell = FrameGetChild(m_frameId, position + 1);
            if (!cell)
                continue;
            const uint32_t row = index / COLUMNS, column = index % COLUMNS;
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
        return element < m_slotItem.size() ? m_slotItem[element] : 0;
    }
    uint32_t Cell(uint32_t element) const {
        const uint32_t position = Position(element);
        return position == ITEM_ELEMENTS ? 0 : FrameGetChild(m_frameId, position + 1);
    }

    void Load() {
        const uint32_t count = ItemCliGetBagSlotCount(m_bagSlot);
        m_slotItem.assign(count, 0);
        if (count)
            m_slotItem.resize(ItemCliGetBagContents(m_bagSlot, m_slotItem.data(), count));
    }

    void RefreshAll() {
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
        m_slotItem[slot] = item;
        if (const uint32_t cell = Cell(slot))
            FrameSendMsg(cell, INV_ELEMENT_MSG_ITEM, Value(item), nullptr);
    }

    void Highlight(uint32_t element) {
        if (element == m_hovered)
            return;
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
        Highlight(ITEM_ELEMENTS);
        const uint32_t record[4] = {item, m_bagSlot, element,
                                    split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(INV_EVENT_MOVE, record, nullptr);
    }

    uint32_t m_bagSlot = INV_BAG_SLOT_MATERIAL;
    std::vector<uint32_t> m_slotItem;
    uint32_t m_cells = 0;
    uint32_t m_hovered = ITEM_ELEMENTS;
};

// ---- A cell: the element's amount; its icon lists are not drawn yet.

class ElementSlot : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) { m_element = uint32_t(createParam); }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        switch (hdr->msgId) {
        case INV_ELEMENT_MSG_HIGHLIGHT:
            m_highlighted = reinterpret_cast<uintptr_t>(arg) != 0;
            Refresh();
            *result = 0;
            return true;
        case INV_ELEMENT_MSG_ITEM:
            m_item = uint32_t(reinterpret_cast<uintptr_t>(arg));
            Refresh();
            *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    void Refresh() {
        const uint32_t quantity = m_item ? ItemCliGetQuantity(m_item) : 0;
        uint32_t text = FrameGetChild(m_frameId, 1);
        if (!text)
            text = FrameCreate(m_frameId, 0x28000, 1, CtlTextProc, 0, nullptr);
        CtlTextSetText(text, TextEncodeParams(4, TEXT_PARAM_NUM1, quantity, 0));
        const uint32_t color = InvElementTextColor(quantity, m_highlighted);
        CtlTextSetColor(text, &color);
        FrameInvalidate(m_frameId);
    }

    uint32_t m_element = ITEM_ELEMENTS;
    uint32_t m_item = 0;
    bool m_highlighted = false;
};

} // namespace

uint32_t InvElementTextColor(uint32_t quantity, bool highlighted) {
    if (highlighted)
        return 0xFFFFFFFF;
    return quantity ? 0xFFFFEAB8 : 0xFFA0A0A0;
}

FramePoint InvElementBagMeasure(uint32_t cells) {
    return {BAG_WIDTH, ROW_STEP * float((cells + 2) / COLUMNS) + 4};
}

uint32_t InvElementBagProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ElementBag>(hdr, arg, out);
}

uint32_t InvElementSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ElementSlot>(hdr, arg, out);
}
