/*
 * Shows one bag of the player's inventory as a frame with one child per slot. m_slotItem mirrors
 * the item client's contents, and the child at INV_BAG_SLOT_CODE_FIRST + i shows entry i; item
 * events change one entry, or reload the bag when the slot is not loaded. The children report
 * drops, double clicks and pages to OnChild, which broadcasts moves, sends requests or puts a slot
 * into use mode. The free functions at the end work out columns, size and slot positions for both
 * measuring and layout, including the case where joined bags continue one another's rows.
 */
#include "hv/ui/game/inventory/invbag.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/game/inventory/invcursor.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t BACKGROUND_ART = 134698; // 32 x 32, a nine-slice of thirds
constexpr uint32_t BACKGROUND_LAYER = 5;
constexpr float INSET = 4;
constexpr float JOINED_INSET = 2;
constexpr float SLOT_X = 4;
constexpr float EDGE = 6;
// The bag slot is added to this command, so bag slot 2 looks up the key of command 180.
constexpr uint32_t KEY_COMMAND_BAG_FIRST = 178;
constexpr uint32_t NAME_DETAIL = 2;
constexpr unsigned PREF_FLAG_ITEM_TINT = 88; // slots coloured by the item's rarity
constexpr uint32_t DATA_USE = 0x1000000;     // a double click uses the item
constexpr uint32_t SLOT_GROWTH = 64;

// Item types a double click uses.
constexpr uint32_t TYPE_COMPONENT = 8;
constexpr uint32_t TYPE_DYE = 10;
constexpr uint32_t TYPE_21 = 21;
constexpr uint32_t TYPE_TOOL = 29;
constexpr uint32_t USE_CURSOR_COMPONENT = 111825;
constexpr uint32_t USE_CURSOR_DYE = 9079;
constexpr uint32_t USE_CURSOR_TOOL = 152353;
constexpr uint32_t SOUND_DYE = 91633;
constexpr uint32_t BAG_SOUND_TOOL = 91621;

// Types that Use sends to the server at once, without a target to pick first.
bool IsConsumableType(uint32_t type) {
    switch (type) {
    case 9:
    case 31:
    case 33:
    case 34:
    case 43:
        return true;
    default:
        return false;
    }
}

// The caller owns the returned handle; in this class EnterUseMode closes it.
HandleRec* LoadTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

class InvBag : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        ASSERTMSG(createParam < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
        m_bagSlot = uint32_t(createParam);
        Load();
        CreateSlots();
        if (m_bagSlot <= ITEM_BAG_SLOT_BASIC_LAST)
            SetLabels();
        for (uint32_t event : std::initializer_list<uint32_t>{
                 ITEM_EVENT_BAG_RESIZED, ITEM_EVENT_PLACED, ITEM_EVENT_UNPLACED,
                 ITEM_EVENT_ITEM_CHANGED, TRADE_EVENT_ITEM_ADDED, TRADE_EVENT_ITEM_REMOVED,
                 PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, event);
        // Needs the slot children to exist. It catches items offered before this frame was opened,
        // for which no further trade event will come.
        MarkOffer();
        // An untitled frame registers none of these. In the joined aggregate, Fill replaces the
        // bag frames on swaps and removals instead, and without a title there is no name or key to
        // keep current.
        if (!FrameTestStyles(m_frameId, INV_BAG_STYLE_NO_TITLE)) {
            for (uint32_t event :
                 std::initializer_list<uint32_t>{FRAME_MSG_KEY_REMAP, ITEM_EVENT_BAG_COMPACTED,
                                                 ITEM_EVENT_BAGS_SWAPPED, ITEM_EVENT_BAG_REMOVED})
                FrameRegisterMsg(m_frameId, event);
        }
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_KEY_REMAP:
            if (m_bagSlot <= ITEM_BAG_SLOT_BASIC_LAST)
                SetLabels();
            return false;
        // A drop on the bag itself names no slot, so the choice is left open with INV_ANY_SLOT; a
        // drop on a slot child comes through OnChild with its index.
        case INV_BAG_MSG_DROP: {
            const auto* drop = static_cast<const InvSlotDrop*>(arg);
            if (drop)
                Move(drop->item, INV_ANY_SLOT, drop->split);
            *result = 0;
            return true;
        }
        case ITEM_EVENT_BAG_COMPACTED:
            if (Mine(words, 1))
                Reload();
            return false;
        // Words 1 and 2 are the two bag slots that changed places. The frame closes if either is
        // its own, as its slots and title belong to the bag that was there before.
        case ITEM_EVENT_BAGS_SWAPPED:
            if (words && Own(words) && (words[1] == m_bagSlot || words[2] == m_bagSlot))
                FrameDestroy(m_frameId);
            return false;
        case ITEM_EVENT_BAG_REMOVED:
            if (Mine(words, 1))
                FrameDestroy(m_frameId);
            return false;
        case ITEM_EVENT_BAG_RESIZED:
            if (Mine(words, 1))
                Rebuild();
            return false;
        // The words are inventory, item, bag slot and slot. Both events go through Store, an
        // unplaced item being stored as 0.
        case ITEM_EVENT_PLACED:
        case ITEM_EVENT_UNPLACED:
            if (Mine(words, 2))
                Store(words[3], hdr->msgId == ITEM_EVENT_PLACED ? words[1] : 0);
            return false;
        case TRADE_EVENT_ITEM_ADDED:
        case TRADE_EVENT_ITEM_REMOVED:
            if (words)
                Mark(words[0], hdr->msgId == TRADE_EVENT_ITEM_ADDED);
            return false;
        case ITEM_EVENT_ITEM_CHANGED:
            if (words &&
                std::find(m_slotItem.begin(), m_slotItem.end(), words[0]) != m_slotItem.end())
                ReloadHolding(words[0]);
            return false;
        case PREF_MSG_FLAG_CHANGED:
            if (words && words[0] == PREF_FLAG_ITEM_TINT) {
                for (uint32_t i = 0; i < m_slotItem.size(); ++i)
                    FrameInvalidate(Slot(i));
            }
            return false;
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t styles = FrameTestStyles(m_frameId, ~0u);
        const InvBagGrid grid =
            InvBagGetGrid(m_bagSlot, uint32_t(m_slotItem.size()), styles, msg->clientWidth);
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            const FramePoint pos = InvBagSlotPos(grid, styles, i, msg->clientHeight);
            FrameSetPos(Slot(i), pos);
            FrameSetSize(Slot(i), {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = InvBagMeasure(m_bagSlot, uint32_t(m_slotItem.size()),
                                      FrameTestStyles(m_frameId, ~0u), msg->availWidth);
        return true;
    }

private:
    uint32_t Slot(uint32_t index) const {
        return FrameGetChild(m_frameId, INV_BAG_SLOT_CODE_FIRST + index);
    }

    static bool Own(const uint32_t* words) { return words[0] == ItemCliGetPlayerInventoryId(); }
    // An event about this bag of the player's inventory.
    bool Mine(const uint32_t* words, uint32_t bagWord) const {
        // bagWord says where the event keeps its bag slot: word 1 in events about a bag, word 2 in
        // events about an item's place.
        return words && Own(words) && words[bagWord] == m_bagSlot;
    }

    void Load() {
        const uint32_t count = ItemCliGetBagSlotCount(m_bagSlot);
        // Rounds the capacity up to a multiple of 64: 20 slots reserve 64, 65 reserve 128 and 0
        // reserve nothing.
        const size_t capacity = (count + SLOT_GROWTH - 1) / SLOT_GROWTH * SLOT_GROWTH;
        m_slotItem.reserve(capacity);
        m_slotItem.assign(count, 0);
        if (count)
            m_slotItem.resize(ItemCliGetBagContents(m_bagSlot, m_slotItem.data(), count));
    }

    void CreateSlots() {
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            FrameCreate(m_frameId, 0, INV_BAG_SLOT_CODE_FIRST + i, InvSlotProc, 0, nullptr);
            Refresh(i);
        }
    }

    void Refresh(uint32_t index) {
        const uint32_t slot = Slot(index);
        const uint32_t item = m_slotItem[index];
        FrameSendMsg(slot, INV_SLOT_MSG_ITEM, reinterpret_cast<const void*>(uintptr_t(item)),
                     nullptr);
        // The set mask is asked for only when there is an item, so an empty slot takes the plain
        // flags.
        const uint32_t flags =
            item && ItemCliGetSetMask(item) ? INV_BAG_SLOT_FLAGS_SET : INV_BAG_SLOT_FLAGS;
        FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(flags)),
                     nullptr);
    }

    void Reload() {
        const size_t before = m_slotItem.size();
        Load();
        // A bag whose size changed under the frame is built again: every slot needs a child.
        if (m_slotItem.size() != before) {
            Rebuild();
            return;
        }
        for (uint32_t i = 0; i < m_slotItem.size(); ++i)
            Refresh(i);
    }

    void ReloadHolding(uint32_t item) {
        // Copied first because Reload overwrites m_slotItem. Comparing old and new contents
        // repaints both the slot the item left and the one it holds now, and also a slot whose
        // item kept its id while its data changed.
        std::vector<uint32_t> before = m_slotItem;
        Reload();
        for (uint32_t i = 0; i < m_slotItem.size() && i < before.size(); ++i) {
            if (before[i] == item || m_slotItem[i] == item)
                FrameInvalidate(Slot(i));
        }
    }

    void Rebuild() {
        for (uint32_t i = 0; i < m_slotItem.size(); ++i)
            FrameDestroy(Slot(i));
        Load();
        CreateSlots();
        // The children are new and carry no marks, so the current trade offer is applied again.
        MarkOffer();
        FrameNotifySizeChanged(m_frameId);
        FrameInvalidateLayout(m_frameId);
        // Tells the parent after the slots are in place. The aggregate window answers by filling
        // its list again, since bags further down may now start in another column.
        FrameNotify(m_frameId, INV_BAG_NOTIFY_SIZE, 0, 0);
    }

    // The server's slot index: one the frame has not loaded reloads the bag instead.
    void Store(uint32_t slot, uint32_t item) {
        // With 20 slots loaded the valid indices are 0 to 19; an event for slot 20 would write
        // past the end of the vector.
        if (slot >= m_slotItem.size()) {
            LogMsgA(2, "Bag %u: item event for slot %u of %u; reloading", m_bagSlot, slot,
                    uint32_t(m_slotItem.size()));
            Reload();
            return;
        }
        m_slotItem[slot] = item;
        Refresh(slot);
    }

    void Mark(uint32_t item, bool marked) {
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            // Item 0 is skipped, as it would match the empty slots and mark them.
            if (item && m_slotItem[i] == item)
                FrameSendMsg(Slot(i), INV_SLOT_MSG_MARKED,
                             reinterpret_cast<const void*>(uintptr_t(marked)), nullptr);
        }
    }

    void MarkOffer() {
        uint32_t gold = 0;
        unsigned count = 0;
        const TradeCliEntry* entries = nullptr;
        TradeCliGetOwnOffer(&gold, &count, &entries);
        for (unsigned i = 0; entries && i < count; ++i)
            Mark(entries[i].item, true);
    }

    void SetLabels() {
        const uint32_t bagItem = ItemCliGetBagItemInSlot(m_bagSlot);
        if (const char16_t* name = bagItem ? ItemCliGetItemName(bagItem, NAME_DETAIL, 0) : nullptr)
            FrameSetTitle(m_frameId, name);
        uint32_t from = 0, key = 0;
        if (FrameKeyRemapFind(KEY_COMMAND_BAG_FIRST + m_bagSlot, &from, &key))
            FrameSetHotkey(m_frameId, ConstKeyEncodeName(key));
    }

    void Paint(const FramePaintMsg& paint) {
        // Layer 5 is bit 0x20 of the mask. Joined bags paint no background, so that several of
        // them look like one grid.
        if (!(paint.layers & (1u << BACKGROUND_LAYER)) ||
            FrameTestStyles(m_frameId, INV_BAG_STYLE_JOINED))
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(BACKGROUND_ART, path);
        const FrameRectF rect = {0, 0, paint.width, paint.height};
        FrameAddArtNineSliceThirds(m_frameId, &rect, path, {32, 32}, 7, 0, BACKGROUND_LAYER,
                                   nullptr);
    }

    void Move(uint32_t item, uint32_t slot, uint32_t split) {
        // The split flag survives only for a stack of two or more, as a single item cannot be
        // divided. The record is item, bag slot, slot and split; the move itself is left to
        // whoever handles the broadcast.
        const uint32_t record[4] = {item, m_bagSlot, slot,
                                    split && ItemCliGetQuantity(item) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(INV_EVENT_MOVE, record, nullptr);
    }

    void OnChild(const FrameNotifyMsg& note) {
        // Checked before the subtraction, which would wrap around to a huge index for a smaller
        // child code.
        if (note.childCode < INV_BAG_SLOT_CODE_FIRST)
            return;
        const uint32_t index = note.childCode - INV_BAG_SLOT_CODE_FIRST;
        if (index >= m_slotItem.size())
            return;
        switch (note.notifyId) {
        case INV_SLOT_NOTIFY_PAGE: {
            const auto* page = reinterpret_cast<const uint32_t*>(note.param1);
            if (page)
                ItemCliSendBookRemovePage(page[0], page[1], int(m_bagSlot), index);
            return;
        }
        case INV_SLOT_NOTIFY_DOUBLE:
            if (m_slotItem[index])
                OnDoubleClick(m_slotItem[index]);
            return;
        case INV_SLOT_NOTIFY_DROP: {
            const auto* drop = reinterpret_cast<const InvSlotDrop*>(note.param1);
            if (drop)
                Move(drop->item, index, drop->split);
            return;
        }
        case INV_SLOT_NOTIFY_DRAG_ENDED:
            FrameNotify(m_frameId, INV_BAG_NOTIFY_DRAG_ENDED, 0, 0);
            return;
        default:
            return;
        }
    }

    void OnDoubleClick(uint32_t item) {
        const ItemCliData* data = ItemCliGetData(item);
        if (!data)
            return;
        // The use flag is tested first, so an item that has it and could also be equipped is used,
        // not equipped.
        if (data->flags & DATA_USE) {
            // The item may have left the bag while the question was open.
            MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {item, 0, MARP_REASON_DYE}, [this, item] {
                if (ItemCliValidate(item))
                    Use(item);
            });
        } else if (ItemCliCanEquip(item)) {
            // The game view asks before it equips (its own question).
            uint32_t agent = CharCliAgentGetControlled();
            // agent goes in as the out argument holding the controlled character. A handler of the
            // broadcast may overwrite it; if none does, the item goes to that character.
            FrameBroadcastMsg(INV_EVENT_ASK_AGENT, nullptr, &agent);
            const uint32_t record[2] = {item, agent};
            FrameBroadcastMsg(INV_EVENT_USE_ON_AGENT, record, nullptr);
        } else if (data->type == ITEM_TYPE_BAG) {
            MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {item, 0, MARP_REASON_EQUIP},
                            [item] { ItemCliSendUseBag(item, uint32_t(-1)); });
        }
    }

    void Use(uint32_t item) {
        ASSERTMSG(ItemCliValidate(item), "ItemCliValidate(item)");
        // Searches from the end with an index one past the entry, so that 0 can mean not found. An
        // item in entry 4 stops the loop at 5, and its child is Slot(4).
        uint32_t index = uint32_t(m_slotItem.size());
        while (index && m_slotItem[index - 1] != item)
            --index;
        // A valid item may still have moved to another bag while the question was open; this frame
        // then has no slot to start from.
        if (!index)
            return;
        const uint32_t slot = Slot(index - 1);
        const uint32_t type = ItemCliGetData(item)->type;
        if (IsConsumableType(type)) {
            ItemCliSendItemRequest(item);
            return;
        }
        switch (type) {
        case TYPE_COMPONENT:
            EnterUseMode(slot, INV_DRAG_USE_COMPONENT, LoadTexture(USE_CURSOR_COMPONENT, 4));
            return;
        case TYPE_DYE: {
            // The cursor's texture is its own copy (load flag 0x40), so tinting it colours no
            // other picture of the dye.
            HandleRec* cursor = LoadTexture(USE_CURSOR_DYE, 0x44);
            ConstColorAdjust tint = {};
            // A dye in its default colour, or a cursor that failed to load, skips the adjustment;
            // use mode is entered either way.
            if (cursor && InvDyeCursorTint(*ItemCliGetData(item), &tint))
                GrTextureAdjust(cursor, tint.brightness, tint.scale, tint.hue, tint.saturation,
                                tint.value);
            EnterUseMode(slot, INV_DRAG_USE_DYE, cursor);
            UiSoundPlayFile(SOUND_DYE);
            return;
        }
        case TYPE_21:
            // The same picture as the dye cursor but never tinted, so it is loaded without flag
            // 0x40 and needs no copy of its own.
            EnterUseMode(slot, INV_DRAG_USE_TYPE_21, LoadTexture(USE_CURSOR_DYE, 4));
            return;
        case TYPE_TOOL:
            UseTool(slot, item);
            return;
        default:
            return;
        }
    }

    void UseTool(uint32_t slot, uint32_t item) {
        // A tool's kind is the server's code on the item: one without it does nothing.
        const uint32_t tool = ItemCliGetItemTool(item);
        if (tool == ITEM_TOOLS) {
            LogMsgA(2, "Tool item %u has no tool kind: not used", item);
            return;
        }
        switch (tool) {
        case 1:
            EnterUseMode(slot, INV_DRAG_USE_TOOL, LoadTexture(USE_CURSOR_TOOL, 4));
            break;
        case 2:
        case 3:
        case 6:
            EnterUseMode(slot, INV_DRAG_USE_SALVAGE, nullptr);
            break;
        // Acts at once without a target, and returns early so that the sound after the switch is
        // not played.
        case 7:
            ItemCliSendItemRequest(item);
            return;
        default:
            EnterUseMode(slot, INV_DRAG_USE_TOOL, LoadTexture(USE_CURSOR_COMPONENT, 4));
            break;
        }
        UiSoundPlayFile(BAG_SOUND_TOOL);
    }

    static void EnterUseMode(uint32_t slot, uint32_t code, HandleRec* texture) {
        // The mode lives on the stack, so the slot has to take what it needs during the send. The
        // texture may be null, as it is for the salvage tools.
        const InvSlotUseMode mode = {code, texture};
        FrameSendMsg(slot, INV_SLOT_MSG_USE_MODE, &mode, nullptr);
        HandleCloseIfOpen(texture); // the slot keeps its own reference
    }

    uint32_t m_bagSlot = ITEM_BAG_SLOTS;
    // Item ids by the server's slot index, with 0 for an empty slot. The child codes run parallel
    // to it, so a change of size needs the children built again.
    std::vector<uint32_t> m_slotItem;
};

} // namespace

bool InvDyeCursorTint(const ItemCliData& dye, ConstColorAdjust* tint) {
    // On false the tint is left untouched, and the caller must not apply it.
    if (ConstItemColorIsDefault(dye.dyeColors, dye.flags))
        return false;
    ConstItemColorUnpack(dye.dyeColors, dye.flags, dye.dyeParam, tint);
    return true;
}

InvBagGrid InvBagGetGrid(uint32_t bagSlot, uint32_t slotCount, uint32_t styles, float width) {
    InvBagGrid grid = {INV_BAG_COLUMNS, 0, 0};
    // A negative width is raised to 0 before the conversion to unsigned, which would be undefined
    // for it. A narrow frame still gets INV_BAG_COLUMNS.
    if (styles & INV_BAG_STYLE_FIT_COLUMNS)
        grid.columns =
            std::max(INV_BAG_COLUMNS, uint32_t(std::max(0.0f, width) / INV_BAG_CELL_WIDTH));
    if (styles & INV_BAG_STYLE_JOINED) {
        uint32_t before = 0;
        for (uint32_t slot = 0; slot < bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
            before += ItemCliGetBagSlotCount(slot);
        grid.startColumn = before % grid.columns;
    }
    // The first cells of a joined bag fill up the previous bag's last row and do not count as rows
    // here. At 10 columns with 25 slots before it, a bag starts in column 5; of its 20 slots 5 go
    // into that row, and the other 15 need (15 + 9) / 10 = 2 rows. With 4 slots, rest is -1 and
    // rows is 0, which is why the sum is signed.
    const int32_t firstRow = grid.startColumn ? int32_t(grid.columns - grid.startColumn) : 0;
    const int32_t rest = int32_t(slotCount) - firstRow;
    grid.rows = rest < 1 ? 0 : uint32_t((rest + int32_t(grid.columns) - 1) / int32_t(grid.columns));
    return grid;
}

FramePoint InvBagMeasure(uint32_t bagSlot, uint32_t slotCount, uint32_t styles, float width) {
    const InvBagGrid grid = InvBagGetGrid(bagSlot, slotCount, styles, width);
    float height = INV_BAG_ROW_HEIGHT * float(grid.rows);
    // Joined bags leave out the edge so that their rows meet. One that has no rows of its own
    // still gets a height of 1, which Arrange in the aggregate window recognises and gives back.
    if (!(styles & INV_BAG_STYLE_JOINED))
        height += EDGE;
    else if (!grid.rows)
        height += 1;
    return {INV_BAG_CELL_WIDTH * float(grid.columns) + EDGE, height};
}

FramePoint InvBagSlotPos(const InvBagGrid& grid, uint32_t styles, uint32_t slot, float height) {
    float inset = INSET;
    if (styles & INV_BAG_STYLE_JOINED)
        inset = grid.startColumn ? 0 : JOINED_INSET;
    // A joined bag's first row lies in the space of the previous bag's last row.
    const float firstRowY = grid.startColumn ? height : height - inset - INV_SLOT_HEIGHT;
    // Counts cells from the start of the shared row. With 10 columns and a start column of 5, slot
    // 7 is cell 12: row 1, column 2. Row 0 then lies at y = height, above this frame's own area,
    // and row 1 is the first one inside it.
    const uint32_t cell = grid.startColumn + slot;
    const uint32_t row = cell / grid.columns, column = cell % grid.columns;
    return {SLOT_X + INV_BAG_CELL_WIDTH * float(column),
            firstRowY - INV_BAG_ROW_HEIGHT * float(row)};
}

uint32_t InvBagProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvBag>(hdr, arg, out);
}
