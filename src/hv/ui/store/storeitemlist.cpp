/*
 * Shows the entries of one store category as a scrolling list of picture tiles under a fading
 * title. A category change first slides the list out, then swaps the tiles while they are out of
 * sight and slides the list back in. Tiles do not call the list: a chosen tile broadcasts its
 * category and entry, and list and tiles both react to the entry broadcast. Pictures come through
 * the file cache, either at once or when the ready broadcast names the tile's file. The three
 * procedures at the end route the store's own messages to the instances and leave the rest to the
 * shared instance procedure.
 */
#include "hv/ui/store/storeitemlist.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storefile.h"
#include "hv/ui/store/storeshopcart.h"

namespace storelist {

constexpr uint32_t VIEW_STYLE = 0x20300, PAGE_STYLE = 0x300, HEADER_STYLE = 0x300;
constexpr uint32_t TILE_NAME_STYLE = 0x4300, SELECTION_STYLE = 0x1380;
constexpr uint32_t TEXT_STYLE_TITLE = 8, TEXT_STYLE_NAME = 1;
constexpr uint32_t TEXT_CATEGORY[2] = {32943, 32944};
constexpr uint32_t EVENT_CHAPTER_MASKS = 0x10000006;
constexpr uint32_t LIST_MSG_CLEAR = 70;
// The spring nears its target gradually, so a position under SLID_OUT already counts as fully out.
constexpr float SLIDE_SECONDS = 0.125f, TITLE_FADE_SECONDS = 0.125f, SLID_OUT = 0.01f;
constexpr uint32_t PLACE_TITLE = 0x114, PLACE_ICON = 0x130;
constexpr uint32_t PLACE_PLAIN_PICTURE = 0x112, PLACE_PLAIN_NAME = 0x12;
constexpr uint32_t PLACE_TILE_ICON = 0x121, PLACE_PICTURE = 0x94, PLACE_NAME = 6;
constexpr uint32_t ROW_NAME = 3, ROW_CATEGORY = 1, ROW_DETAIL_KIND = 5;

// Rank per entry: the list shows the lowest first.
constexpr uint8_t RANKS[STORE_ENTRIES] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10,
    99, 99, 99, 99, 99, 99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50,
    50, 50, 50, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 29, 50, 20, 21,
    22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45, 46, 0,  32, 33, 0,
    40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

// These messages carry their number in the pointer value itself; the argument must not be
// dereferenced.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// The preset STORE_ENTRIES stays if the tile gives no answer, and ranks as 0xFF, behind every rank
// in the table.
uint32_t EntryOf(uint32_t tile) {
    uint32_t entry = STORE_ENTRIES;
    FrameSendMsg(tile, STORE_TILE_MSG_ENTRY, nullptr, &entry);
    return entry;
}

// The frame list keeps an item ahead of another when this answers true.
int ByRank(uint32_t first, uint32_t second) {
    // With entry 0 (rank 2) first and entry 18 (rank 0) second the answer is true. Equal ranks
    // answer false in either order.
    return StoreItemRank(EntryOf(second)) < StoreItemRank(EntryOf(first));
}

// The list's lasting state is the slide, the wanted category and the shown entry. The tiles are
// disposable and are made anew by each rebuild.
class ItemList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const CtlViewPageDesc page = {PAGE_STYLE, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, STORE_LIST_VIEW, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        CtlViewSetHeader(view, HEADER_STYLE, StoreItemListHeaderProc, 0);
        CtlFrameListSetSortFunc(view, ByRank);
        // Registration is what brings these broadcasts here; FRAME_MSG_RENDER_ALL is among them
        // because the slide advances in OnRender.
        for (uint32_t id : std::initializer_list<uint32_t>{
                 FRAME_MSG_RENDER_ALL, EVENT_CHAPTER_MASKS, STORE_MSG_CART_ADDED,
                 STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY, STORE_MSG_CATEGORY_CHANGED,
                 STORE_MSG_SHOW_ENTRY, STORE_MSG_REGION_REFRESHED})
            FrameRegisterMsg(m_frameId, id);
    }
    // Advances the slide and, once the list is out, swaps its contents. The target is read before
    // the step, and setting it to 1 on the swap keeps the next frame from swapping again.
    void OnRender(const float* elapsed) override {
        const float targetBefore = m_slide.target;
        UiSpring1Step(&m_slide, elapsed ? *elapsed : 0);
        if (targetBefore == 0 && m_slide.current < SLID_OUT) {
            m_slide.target = 1;
            Rebuild(false);
            // The rebuilt tiles carry no selection yet, so each is told the shown entry. Tiles are
            // looked up by entry, and entries without a tile are skipped.
            for (uint32_t entry = 0; entry < STORE_ENTRIES; ++entry) {
                if (const uint32_t tile = CtlFrameListGetItemFrameId(View(), entry))
                    FrameSendMsg(tile, STORE_TILE_MSG_SELECT, Value(uint32_t(m_shownEntry)),
                                 nullptr);
            }
        }
        FramePoint root = {};
        FrameGetRootSize(&root);
        FramePoint pos = {}, size = {};
        FrameGetRect(m_frameId, &pos, &size, nullptr, nullptr);
        // At 0 the view lies a whole root height off its place, at 1 it is in place: with a root
        // height of 800, a slide of 0.5 gives an offset of -400.
        StoreSetRect(View(), {STORE_LIST_X, root.y * m_slide.current - root.y},
                     {std::max(size.x - STORE_LIST_X, 0.0f), size.y});
    }
    void OnEventNotice(const void*) override {}
    void OnStoreMsg(uint32_t msgId, const void* arg) {
        switch (msgId) {
        // These changes keep the category, so the tiles are replaced without a slide and the
        // scroll position is kept. The rebuild asks again which entries are offered.
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_QUANTITY:
        case EVENT_CHAPTER_MASKS:
            Rebuild(true);
            break;
        case STORE_MSG_REGION_REFRESHED:
            Rebuild(false);
            break;
        case STORE_MSG_CATEGORY_CHANGED: {
            const uint32_t category = ValueOf(arg);
            // Choosing the current category again must not slide the list.
            if (category == m_category)
                break;
            m_category = category;
            // If the list is already on its way out, only the category is replaced. The swap reads
            // m_category when it happens, so the latest choice wins.
            if (m_slide.target != 0) {
                m_slide.target = 0;
                SendHeader(STORE_CATEGORY_NONE);
            }
            break;
        }
        case STORE_MSG_SHOW_ENTRY:
            // Existing tiles hear this broadcast themselves; the list keeps the entry for tiles it
            // makes later.
            m_shownEntry = int32_t(ValueOf(arg));
            break;
        default:
            break;
        }
    }

private:
    uint32_t View() const { return FrameGetChild(m_frameId, STORE_LIST_VIEW); }
    void SendHeader(uint32_t category) {
        if (const uint32_t header = CtlViewGetHeader(View()))
            FrameSendMsg(header, STORE_LIST_HEADER_MSG_CATEGORY, Value(category), nullptr);
    }
    // Empties the view and fills it with the offered entries of m_category. Before a first
    // category has been chosen it does nothing, which also covers the swap on the first render.
    void Rebuild(bool keepScroll) {
        if (m_category == STORE_CATEGORY_NONE)
            return;
        const uint32_t view = View();
        CtlViewScrollData before = {};
        // The position has to be read before the clear and the reset to 0 below.
        if (keepScroll)
            CtlViewGetVScrollData(view, &before);
        FrameSendMsg(view, LIST_MSG_CLEAR, nullptr, nullptr);
        CtlViewSetVScrollPos(view, 0);
        // A category beyond the table leaves the list empty, but the header is still told of it.
        if (m_category < ConstStoreGetCategoryCount()) {
            const ConstStoreCategory* rows = ConstStoreGetCategory(m_category);
            for (const ConstStoreRow* const* row = rows->first; row != rows->end; ++row) {
                const uint32_t entry = (*row)->words[0];
                // The entry serves both as the item's code, by which OnRender finds the tile, and
                // as the create parameter from which the tile learns its entry.
                if (StoreIsEntryOffered(entry))
                    CtlFrameListAddItem(view, 0, entry, StoreItemTileProc, entry);
            }
        }
        SendHeader(m_category);
        // Restored last, once the tiles that give the list its height have been added.
        if (keepScroll)
            CtlViewSetVScrollPos(view, before.pos);
    }

    // Position and target both start at 0, so the first render already counts as slid out and
    // starts the slide in.
    UiSpring1 m_slide = {SLIDE_SECONDS, 0, 0, 0};
    uint32_t m_category = STORE_CATEGORY_NONE;
    // -1 matches no entry, so no tile is selected at first.
    int32_t m_shownEntry = -1;
};

class ListHeader : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const char16_t* none[1] = {TextEncode(100298)};
        const uint32_t title = FrameCreate(m_frameId, 0, STORE_LIST_HEADER_TITLE, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(none), nullptr);
        FrameSetTextStyle(title, TEXT_STYLE_TITLE);
        // Starts the title invisible, so that the first category fades it in.
        FrameFade(title, 0, 0, 0, FRAME_FADE_RESTART);
        FrameCreate(m_frameId, 0, STORE_LIST_HEADER_ICON, StoreIconProc, 0, nullptr);
    }
    // STORE_CATEGORY_NONE fades the title out with its old text still on it; the text changes only
    // when the next category fades in.
    void Show(uint32_t category) {
        const uint32_t title = FrameGetChild(m_frameId, STORE_LIST_HEADER_TITLE);
        if (category == STORE_CATEGORY_NONE) {
            FrameFade(title, 1, 0, TITLE_FADE_SECONDS, 0);
            return;
        }
        FrameFade(title, 0, 1, TITLE_FADE_SECONDS, 0);
        // Category 0 has a title of its own, and all others share the second one.
        CtlTextSetText(title, TextEncode(TEXT_CATEGORY[category ? 1 : 0]));
    }

private:
    void Arrange(float width, float height, FramePoint* used) override {
        // Half the font height is the spacing unit, so the layout grows with the text.
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        StoreInset(g, 4, &margins, used);
        StorePlace(FrameGetChild(m_frameId, STORE_LIST_HEADER_TITLE), PLACE_TITLE, &margins, used);
        StoreInset(g, 8, &margins, used);
        StorePlace(FrameGetChild(m_frameId, STORE_LIST_HEADER_ICON), PLACE_ICON, &margins, used);
    }
};

// One entry's tile. Its selection is not held in a field: the tile is selected exactly while its
// selection child exists.
class Tile : public StoreArrangedInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_entry = uint32_t(msg->createParam);
        const ConstStoreRow* row = ConstStoreGet(m_entry);
        const char16_t* name[1] = {TextEncode(row->words[ROW_NAME])};
        const uint32_t text = FrameCreate(m_frameId, TILE_NAME_STYLE, STORE_TILE_NAME, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(name), nullptr);
        FrameSetTextStyle(text, TEXT_STYLE_NAME);
        // A plain tile has no icon, and Select ignores it too.
        if (!Plain())
            FrameCreate(m_frameId, 0, STORE_TILE_ICON, StoreIconProc, 0, nullptr);
        const uint32_t picture =
            FrameCreate(m_frameId, 0, STORE_TILE_PICTURE, CtlImageProc, 0, u"ImgItem");
        FrameAddClass(picture, StoreHoverClass, 0);
        FrameSetMouseFlags(picture, FRAME_MOUSE_FLAGS_DEFAULT, 0);
        const uint32_t file = row->words[STORE_ROW_FILES];
        // If the file is missing, this call has requested it, and STORE_MSG_FILE_READY sets the
        // picture later. A file word of 0 requests nothing and the picture stays unset.
        if (StoreFileIsReady(file))
            SetPicture();
        FrameRegisterMsg(m_frameId, STORE_MSG_FILE_READY);
        FrameRegisterMsg(m_frameId, STORE_MSG_SHOW_ENTRY);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0)
            Choose();
    }
    // The picture takes mouse input itself, so a press on it arrives as a notification and not
    // through OnMouseDown.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == STORE_TILE_PICTURE && msg->notifyId == CTL_IMAGE_NOTIFY_PRESS)
            Choose();
    }
    void OnStoreMsg(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case STORE_TILE_MSG_ENTRY:
            if (out)
                *static_cast<uint32_t*>(out) = m_entry;
            break;
        case STORE_TILE_MSG_SELECT:
        case STORE_MSG_SHOW_ENTRY:
            Select(int32_t(ValueOf(arg)));
            break;
        case STORE_MSG_FILE_READY:
            // The broadcast reaches every tile, whichever file arrived, so each compares the id
            // with its own.
            if (ValueOf(arg) == ConstStoreGet(m_entry)->words[STORE_ROW_FILES])
                SetPicture();
            break;
        default:
            break;
        }
    }

private:
    bool Plain() const { return FrameTestStyles(m_frameId, STORE_TILE_STYLE_PLAIN) != 0; }
    // Does not select the tile directly: the tile is registered for STORE_MSG_SHOW_ENTRY, so its
    // own broadcast selects it and clears the others.
    void Choose() {
        // Only the low byte of the word is the category.
        const uint32_t category = ConstStoreGet(m_entry)->words[ROW_CATEGORY] & 0xFF;
        FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, Value(category), nullptr);
        FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, Value(m_entry), nullptr);
        StoreClickSound();
    }
    // Safe to repeat: a frame is made only if none exists and destroyed only if one does. Any
    // other entry, -1 included, removes the selection.
    void Select(int32_t entry) {
        if (Plain())
            return;
        const uint32_t frame = FrameGetChild(m_frameId, STORE_TILE_SELECTION);
        if (entry == int32_t(m_entry) && !frame) {
            const uint32_t made = FrameCreate(m_frameId, SELECTION_STYLE, STORE_TILE_SELECTION,
                                              UiCtlAnimSelectionProc, 0, nullptr);
            if (made && FrameIsValid(made))
                FrameSetDepth(made, 1);
        } else if (entry != int32_t(m_entry) && frame) {
            FrameDestroy(frame);
        }
        FrameInvalidate(m_frameId);
    }
    // Shows the part of the art that the entry's picture size covers, in texture units of 256: a
    // size of 185 by 256 gives about 0.72 by 1.
    void SetPicture() {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ConstStoreGet(m_entry)->words[STORE_ROW_FILES], path);
        const FramePoint size = StoreItemPictureSize(m_entry);
        const HGrMaterial material = StoreArtMaterial(path, 0);
        const CtlImageProps props = {material, {size.x / 256, size.y / 256}, {0, 0}, size};
        FrameSendMsg(FrameGetChild(m_frameId, STORE_TILE_PICTURE), CTL_IMAGE_MSG_SET_IMAGE, &props,
                     nullptr);
        // The tile gives up its own handle only after the image control has been sent the
        // material.
        HandleClose(material);
    }
    // Serves two passes: with `used` the tile's size is being measured, without it the children
    // are placed.
    void Arrange(float width, float height, FramePoint* used) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        const float room = FrameTestStyles(m_frameId, STORE_TILE_STYLE_LARGE) ? 200 : 128;
        // The picture keeps this height whatever its art, so tiles of one style line up.
        FrameMarginsParams picture = {8, 0, room, 0, 0, 0, 0}; // the picture's height fixed
        const uint32_t image = FrameGetChild(m_frameId, STORE_TILE_PICTURE);
        const uint32_t name = FrameGetChild(m_frameId, STORE_TILE_NAME);
        if (Plain()) {
            FramePoint p = {}, n = {};
            if (used) {
                p = {FrameMeasure(image, {std::max(width - 2 * g, 0.0f), room}).x, room};
                n = FrameMeasure(name, {std::max(width - 2 * g, 0.0f), 0});
                *used = {std::max(p.x, n.x) + 2 * g, p.y + n.y + 3 * g};
                return;
            }
            FrameMarginsInset(g, FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT,
                              &margins);
            FramePlaceInMargins(image, PLACE_PLAIN_PICTURE, &margins, &picture);
            FrameMarginsInset(g, FRAME_MARGINS_LOWER, &margins);
            FramePlaceInMargins(name, PLACE_PLAIN_NAME, &margins, nullptr);
            return;
        }
        StoreInset(g, 4 | 8 | 1, &margins, used);
        StorePlace(FrameGetChild(m_frameId, STORE_TILE_ICON), PLACE_TILE_ICON, &margins, used);
        StoreInset(g, 4 | 1, &margins, used);
        StorePlace(image, PLACE_PICTURE, &margins, used, &picture);
        StoreInset(g, 4, &margins, used);
        StorePlace(name, PLACE_NAME, &margins, used);
    }

    uint32_t m_entry = 0;
};

// The range test relies on the store's message ids being consecutive from STORE_MSG_CART_ADDED to
// STORE_MSG_REGION_REFRESHED. Ids in it that OnStoreMsg has no case for are dropped there.
bool IsListMsg(uint32_t msgId) {
    return (msgId >= STORE_MSG_CART_ADDED && msgId <= STORE_MSG_REGION_REFRESHED) ||
           msgId == EVENT_CHAPTER_MASKS;
}

} // namespace storelist

// The bound check matters because EntryOf may hand in STORE_ENTRIES itself.
uint32_t StoreItemRank(uint32_t entry) {
    return entry < STORE_ENTRIES ? storelist::RANKS[entry] : 0xFF;
}

// The size in pixels at which an entry's picture is shown. The single entries are tested first, so
// they win over the row's kind; entry 40 is 185 by 256 whatever its kind, and an entry beyond the
// table gets 256 by 256 without a row being read.
FramePoint StoreItemPictureSize(uint32_t entry) {
    if (entry == 54)
        return {230, 230};
    if (entry == 56)
        return {256, 256};
    const uint32_t kind =
        entry < STORE_ENTRIES ? ConstStoreGet(entry)->words[storelist::ROW_DETAIL_KIND] : 0;
    if ((entry >= 37 && entry <= 42) || kind == 1 || kind == 3)
        return {185, 256};
    return {256, 256};
}

uint32_t StoreItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (storelist::IsListMsg(hdr->msgId)) {
        // A message that comes while the frame has no instance is dropped, yet still counts as
        // handled.
        if (hdr->param && *hdr->param)
            static_cast<storelist::ItemList*>(UiCtlInstanceGet(hdr))->OnStoreMsg(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<storelist::ItemList>(hdr, arg, out);
}

// The category message is the header's only one of its own, sent by the list's SendHeader.
uint32_t StoreItemListHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == STORE_LIST_HEADER_MSG_CATEGORY) {
        if (hdr->param && *hdr->param)
            static_cast<storelist::ListHeader*>(UiCtlInstanceGet(hdr))
                ->Show(storelist::ValueOf(arg));
        return 0;
    }
    return UiCtlInstanceProc<storelist::ListHeader>(hdr, arg, out);
}

uint32_t StoreItemTileProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t id = hdr->msgId;
    // These four bypass the instance procedure because OnStoreMsg needs `out`, through which
    // STORE_TILE_MSG_ENTRY answers the sort.
    if (id == STORE_TILE_MSG_ENTRY || id == STORE_TILE_MSG_SELECT || id == STORE_MSG_SHOW_ENTRY ||
        id == STORE_MSG_FILE_READY) {
        if (hdr->param && *hdr->param)
            static_cast<storelist::Tile*>(UiCtlInstanceGet(hdr))->OnStoreMsg(id, arg, out);
        return 0;
    }
    return UiCtlInstanceProc<storelist::Tile>(hdr, arg, out);
}
