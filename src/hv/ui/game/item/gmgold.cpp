/*
 * Shows an amount of gold as numbers beside platinum and gold coins, and lets the coins be dragged
 * to move gold. GoldDisplay creates the texts and the two GoldCoin children, and its style bits
 * decide whether the amount follows the character's gold, the storage gold or GM_GOLD_MSG_AMOUNT.
 * Every new amount goes through Show, which sets texts and visibility first, since measuring and
 * layout read them back from the children. The coins share one counted image list, so each acquire
 * needs its release. The free functions at the end hold the rules for limits, splitting and color.
 */
#include "hv/ui/game/item/gmgold.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/inventory/invcursor.h"

namespace {

constexpr uint32_t COIN_ART = 122674; // 64 x 32: platinum, gold
constexpr uint32_t COIN_SIZE = 32;
constexpr uint32_t COIN_LAYER = 5;
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER |
                                CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_FORMAT_FLAGS = 16;
constexpr uint32_t TEXT_PLAIN_EXTRA = 31685;
constexpr float PLATINUM_GAP = 4;
constexpr float TEXT_DROP = 1; // texts sit a unit below the coins

// Loaded by the first user and closed by the last. It can be null while the count is above zero if
// the load gave nothing, so the count, not the handle, tells whether it is in use.
HFrameImageList s_coinList = nullptr;
uint32_t s_coinListUsers = 0;

void SetTip(uint32_t frame, uint32_t textId) {
    const char16_t* text = TextEncode(textId);
    // The tooltip's creation data is the pointer variable itself, so the size passed is that of
    // one pointer and not the length of the text.
    FrameSetTooltip(frame, 0, CtlTextProc, &text, sizeof text);
}

// ---- The coin.

class GoldCoin : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_image = uint32_t(createParam);
        // Acquired before the early return below, so that the release in OnDestroy has its match
        // for a coin that cannot be dragged too.
        m_list = GmGoldCoinListAcquire();
        const uint32_t style = FrameTestStyles(m_frameId, DRAG_STYLES);
        // A coin without a drag style is only a picture: it is disabled and listens to no gold
        // events.
        if (!style) {
            FrameEnable(m_frameId, 0);
            return;
        }
        FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
        RefreshCursor();
    }
    void OnDestroy() {
        // Still open here only if the coin goes away in the middle of a drag, before
        // FRAME_MSG_DRAG_END could close it.
        HandleCloseIfOpen(m_dragModel);
        m_dragModel = nullptr;
        GmGoldCoinListRelease();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            if (paint->layers & (1u << COIN_LAYER)) {
                const FrameRectF rect = {0, 0, paint->width, paint->height};
                FrameAddImage(m_frameId, &rect, m_list, m_image, COIN_LAYER, nullptr);
            }
            return false;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // Only button 0 starts a drag.
            if (mouse->button == 0)
                StartDrag(mouse->x, mouse->y);
            return false;
        }
        case FRAME_MSG_DRAG_END: {
            // The gold may have changed during the drag, so the cursor is chosen again from the
            // current amount.
            RefreshCursor();
            FrameDestroyDragFrame();
            ASSERTMSG(m_dragModel, "m_dragModel");
            HandleClose(m_dragModel);
            m_dragModel = nullptr;
            // The argument of the drag end is passed up unread as param1, and GoldDisplay hands it
            // on to its own parent.
            FrameNotify(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, reinterpret_cast<uintptr_t>(arg), 0);
            return false;
        }
        case FRAME_MSG_DRAG_FEEDBACK: {
            InvSetDragCursor(m_frameId, static_cast<const FrameDragMsg*>(arg)->accept != 0);
            return false;
        }
        case ITEM_EVENT_GOLD:
        case ITEM_EVENT_STORAGE_GOLD:
            RefreshCursor();
            return false;
        default:
            return false;
        }
    }

private:
    static constexpr uint32_t DRAG_STYLES = GM_GOLD_COIN_DRAG_CHARACTER | GM_GOLD_COIN_DRAG_STORAGE;

    // The gold this coin drags and its drag kind; 0 when it drags none.
    uint32_t Draggable(uint32_t* kind) const {
        // The character style wins if both are set. The kind is written even when the gold is 0
        // and left alone when no style matches, so callers test the returned amount and not the
        // kind.
        if (FrameTestStyles(m_frameId, GM_GOLD_COIN_DRAG_CHARACTER)) {
            *kind = GM_DRAG_KIND_GOLD;
            return ItemCliGetGold();
        }
        if (FrameTestStyles(m_frameId, GM_GOLD_COIN_DRAG_STORAGE)) {
            *kind = GM_DRAG_KIND_STORAGE_GOLD;
            return ItemCliGetStorageGold();
        }
        return 0;
    }

    // Gives the coin the item cursor only while there is gold to drag. Runs at creation, at the
    // end of a drag and on both gold events.
    void RefreshCursor() {
        uint32_t kind = 0;
        if (Draggable(&kind))
            InvSetCursorFile(m_frameId, INV_CURSOR_ITEM, INV_CURSOR_ITEM_HOT);
        else
            FrameSetCursor(m_frameId, 0);
    }

    // The drag frame shows the coin where it was grabbed; the list reference it keeps is the
    // drag's model for as long as the drag lasts.
    void StartDrag(float x, float y) {
        uint32_t kind = 0;
        if (!Draggable(&kind))
            return;
        ASSERTMSG(!m_dragModel, "!m_dragModel");
        // The drag takes its own reference, released at the drag end or in OnDestroy, apart from
        // the shared count held by the coin.
        m_dragModel = HandleDuplicate(m_list);
        const CtlImageListImage image = {m_list, m_image};
        FrameCreateDragFrame(0, CtlImageListProc, reinterpret_cast<uintptr_t>(&image),
                             {float(COIN_SIZE), float(COIN_SIZE)}, {x, y});
        // The drag carries only its kind and no data, so the amount to move is not part of the
        // message. The model must be set by now, because FRAME_MSG_DRAG_END asserts it.
        FrameDragStart(m_frameId, 0, 0, kind, nullptr, 0);
    }

    uint32_t m_image = 0;
    HFrameImageList m_list = nullptr; // the shared list, counted
    HandleRec* m_dragModel = nullptr;
};

// ---- The display.

class GoldDisplay : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t style = Style();
        // GmGoldColor would look only at the first of the two styles, so setting both is refused
        // here.
        ASSERTMSG(!((style & GM_GOLD_STYLE_AFFORD) && (style & GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT)),
                  "!(showAffordability && showAffordabilityWithAccount)");
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The children must exist before the Show calls below, which write into them.
        CreateChildren(style);
        if (style & GM_GOLD_STYLE_CHARACTER) {
            FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
            Show(ItemCliGetGold());
        } else if (style & GM_GOLD_STYLE_STORAGE) {
            FrameRegisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
            Show(ItemCliGetStorageGold());
        } else {
            // A display tied to neither purse, such as a price, starts at 0 and waits for
            // GM_GOLD_MSG_AMOUNT.
            Show(0);
        }
        // What the player can afford changes with the purse even when the shown amount does not,
        // so these styles need the gold events too.
        if (style & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT))
            FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
        if (style & GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT)
            FrameRegisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        switch (hdr->msgId) {
        case GM_GOLD_MSG_AMOUNT:
            // The amount travels in the pointer value itself; nothing is read through it.
            Show(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            *result = 0;
            return true;
        case ITEM_EVENT_GOLD:
        case ITEM_EVENT_STORAGE_GOLD:
            OnGoldEvent(hdr->msgId, static_cast<const uint32_t*>(arg));
            return false;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // Passes the end of a coin's drag up, so that the owner of the display need not know
            // its coin children.
            if ((note->childCode == GM_GOLD_COIN_GOLD ||
                 note->childCode == GM_GOLD_COIN_PLATINUM) &&
                note->notifyId == GM_GOLD_NOTIFY_DRAG_ENDED)
                FrameNotify(m_frameId, GM_GOLD_NOTIFY_DRAG_ENDED, note->param1, 0);
            return false;
        }
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        Layout(msg->clientWidth, msg->clientHeight);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = Measure(msg->availHeight);
        return true;
    }

private:
    // Testing against all bits returns the whole style word.
    uint32_t Style() const { return FrameTestStyles(m_frameId, ~0u); }

    void CreateChildren(uint32_t style) {
        // Stays 0 for a display tied to no purse or marked GM_GOLD_STYLE_NO_DRAG, which makes both
        // coins plain pictures.
        uint32_t coinStyle = 0;
        if ((style & GM_GOLD_STYLE_CHARACTER) && !(style & GM_GOLD_STYLE_NO_DRAG))
            coinStyle = GM_GOLD_COIN_DRAG_CHARACTER;
        else if ((style & GM_GOLD_STYLE_STORAGE) && !(style & GM_GOLD_STYLE_NO_DRAG))
            coinStyle = GM_GOLD_COIN_DRAG_STORAGE;
        for (uint32_t code : {GM_GOLD_TEXT_PLATINUM, GM_GOLD_TEXT_GOLD}) {
            const uint32_t text = FrameCreate(m_frameId, TEXT_STYLE, code, CtlTextProc, 0, nullptr);
            FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                         reinterpret_cast<const void*>(TEXT_FORMAT_FLAGS), nullptr);
            CtlTextSetColor(text, &GM_GOLD_COLOR_NORMAL);
        }
        // The extra text exists only in the plain style, so the size and placement helpers accept
        // a missing child.
        if (style & GM_GOLD_STYLE_PLAIN) {
            const char16_t* extra[1] = {TextEncode(TEXT_PLAIN_EXTRA)};
            FrameCreate(m_frameId, TEXT_STYLE, GM_GOLD_TEXT_EXTRA, CtlTextProc,
                        reinterpret_cast<uintptr_t>(extra), nullptr);
        }
        // Both coins are created in every style; Show hides the platinum one when it is not
        // wanted.
        const uint32_t platinum = FrameCreate(m_frameId, coinStyle, GM_GOLD_COIN_PLATINUM,
                                              GmGoldIconProc, GM_GOLD_COIN_IMAGE_PLATINUM, nullptr);
        SetTip(platinum, TIP_PLATINUM);
        const uint32_t gold = FrameCreate(m_frameId, coinStyle, GM_GOLD_COIN_GOLD, GmGoldIconProc,
                                          GM_GOLD_COIN_IMAGE_GOLD, nullptr);
        SetTip(gold, TIP_GOLD);
    }

    void OnGoldEvent(uint32_t event, const uint32_t* record) {
        const uint32_t style = Style();
        // True when the event is about the purse this display shows; record[1] is then its new
        // amount. Any other event can only change what is affordable: a storage display with
        // GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT keeps its number on ITEM_EVENT_GOLD and is just
        // recolored.
        if ((style & GM_GOLD_STYLE_CHARACTER)
                ? event == ITEM_EVENT_GOLD
                : (style & GM_GOLD_STYLE_STORAGE) && event == ITEM_EVENT_STORAGE_GOLD) {
            if (record)
                Show(record[1]);
        } else if (style & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT)) {
            Recolor();
        }
    }

    void Show(uint32_t amount) {
        // Stored first, because Recolor compares this field with the available gold.
        m_amount = amount;
        const uint32_t style = Style();
        // The plain style writes the whole amount as one number, without splitting off platinum.
        if (style & GM_GOLD_STYLE_PLAIN) {
            FrameShow(Child(GM_GOLD_TEXT_PLATINUM), 0);
            FrameShow(Child(GM_GOLD_COIN_PLATINUM), 0);
            CtlTextSetText(Child(GM_GOLD_TEXT_GOLD),
                           TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, amount, 0));
        } else {
            const GmGoldParts parts = GmGoldSplitAmount(amount, style);
            FrameShow(Child(GM_GOLD_TEXT_PLATINUM), parts.platinumShown);
            FrameShow(Child(GM_GOLD_COIN_PLATINUM), parts.platinumShown);
            CtlTextSetText(Child(GM_GOLD_TEXT_GOLD),
                           TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, parts.gold, 0));
            // A hidden platinum text keeps its old number, which is rewritten before it can be
            // seen again.
            if (parts.platinumShown)
                CtlTextSetText(Child(GM_GOLD_TEXT_PLATINUM),
                               TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, parts.platinum, 0));
        }
        if (style & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT))
            Recolor();
        // The width depends on the digits, so the parent is told to measure again and the children
        // are placed anew.
        FrameNotifySizeChanged(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }

    void Recolor() {
        const uint32_t color = GmGoldColor(Style(), m_amount);
        for (uint32_t code : {GM_GOLD_TEXT_PLATINUM, GM_GOLD_TEXT_GOLD})
            CtlTextSetColor(Child(code), &color);
    }

    // The text's visibility, set in Show, doubles as the record of whether platinum takes part in
    // the layout.
    bool PlatinumShown() const { return FrameIsShown(Child(GM_GOLD_TEXT_PLATINUM)) != 0; }

    // A missing or hidden text counts as 0 wide, so Layout and Measure can add up the widths
    // without testing each one.
    float TextWidth(uint32_t code) const {
        const uint32_t text = Child(code);
        if (!text || !FrameIsShown(text))
            return 0;
        return std::max(0.0f, FrameGetDesiredSize(text).x);
    }
    float TextHeight(uint32_t code) const {
        const uint32_t text = Child(code);
        return text && FrameIsShown(text) ? FrameGetDesiredSize(text).y : 0;
    }

    void Place(uint32_t code, float x, float y, float width, float height) {
        if (const uint32_t child = Child(code))
            FrameSetRect(child, {x, y}, {width, height});
    }

    // Places the parts in the order platinum text, platinum coin, gap, gold text, gold coin,
    // extra, either from the left edge or backwards from the right one. With height 20, a platinum
    // text 10 wide and a gold text 15 wide, the left version starts them at 0, 10, 34 and 49 and
    // ends at 69. In a width of 100 the right version starts the same parts at 31, 41, 65 and 80.
    void Layout(float width, float height) {
        // Coins are square and shrink with the height, but never grow beyond 32.
        const float e = std::min(height, float(COIN_SIZE));
        const bool platinum = PlatinumShown();
        const bool fromLeft = FrameTestStyles(m_frameId, GM_GOLD_STYLE_FROM_LEFT) != 0;
        const float platinumWidth = TextWidth(GM_GOLD_TEXT_PLATINUM);
        const float goldWidth = TextWidth(GM_GOLD_TEXT_GOLD);
        const float extraWidth = TextWidth(GM_GOLD_TEXT_EXTRA);
        if (fromLeft) {
            float x = 0;
            if (platinum) {
                Place(GM_GOLD_TEXT_PLATINUM, x, -TEXT_DROP, platinumWidth, e);
                x += platinumWidth;
                Place(GM_GOLD_COIN_PLATINUM, x, 0, e, e);
                x += e + PLATINUM_GAP;
            }
            Place(GM_GOLD_TEXT_GOLD, x, -TEXT_DROP, goldWidth, e);
            x += goldWidth;
            Place(GM_GOLD_COIN_GOLD, x, 0, e, e);
            x += e;
            Place(GM_GOLD_TEXT_EXTRA, x, -TEXT_DROP, extraWidth, e);
            return;
        }
        float x = width - extraWidth;
        Place(GM_GOLD_TEXT_EXTRA, x, -TEXT_DROP, extraWidth, e);
        x -= e;
        Place(GM_GOLD_COIN_GOLD, x, 0, e, e);
        x -= goldWidth;
        Place(GM_GOLD_TEXT_GOLD, x, -TEXT_DROP, goldWidth, e);
        if (!platinum)
            return;
        x -= PLATINUM_GAP + e;
        Place(GM_GOLD_COIN_PLATINUM, x, 0, e, e);
        x -= platinumWidth;
        Place(GM_GOLD_TEXT_PLATINUM, x, -TEXT_DROP, platinumWidth, e);
    }

    // Must add up the same widths as Layout, or the parts would not fill the frame exactly: 15 +
    // 20 for gold and 20 + 4 + 10 for platinum give the 69 of the example there. An available
    // height of 0 or less means no limit, so the coins keep 32. The result can be taller than the
    // coins if a text is.
    FramePoint Measure(float availHeight) const {
        const float e =
            std::min(availHeight > 0 ? availHeight : float(COIN_SIZE), float(COIN_SIZE));
        float width = TextWidth(GM_GOLD_TEXT_GOLD) + e + TextWidth(GM_GOLD_TEXT_EXTRA);
        if (PlatinumShown())
            width += e + PLATINUM_GAP + TextWidth(GM_GOLD_TEXT_PLATINUM);
        float height = e;
        for (uint32_t code : {GM_GOLD_TEXT_GOLD, GM_GOLD_TEXT_PLATINUM, GM_GOLD_TEXT_EXTRA})
            height = std::max(height, TextHeight(code));
        return {width, height};
    }

    uint32_t m_amount = 0;
};

} // namespace

uint32_t GmGoldGetMaxDeposit() {
    const uint32_t storage = ItemCliGetStorageGold();
    // Returning early keeps the unsigned subtraction below from wrapping when the storage is full
    // or beyond its limit.
    if (storage >= GM_GOLD_STORAGE_MAX)
        return 0;
    // With room for 50 and 80 carried the answer is 50; with 30 carried it is 30.
    return std::min(ItemCliGetGold(), GM_GOLD_STORAGE_MAX - storage);
}

// The mirror of GmGoldGetMaxDeposit: limited by the stored gold and by the room left on the
// character, with the same guard against wrapping.
uint32_t GmGoldGetMaxWithdraw() {
    const uint32_t carried = ItemCliGetGold();
    if (carried >= GM_GOLD_CHARACTER_MAX)
        return 0;
    return std::min(ItemCliGetStorageGold(), GM_GOLD_CHARACTER_MAX - carried);
}

GmGoldParts GmGoldSplitAmount(uint32_t amount, uint32_t style) {
    GmGoldParts parts = {};
    // An amount one below GM_GOLD_PER_PLATINUM shows gold alone, and the exact value shows 1
    // platinum and 0 gold. GM_GOLD_STYLE_PLATINUM_ALWAYS shows the platinum part even when it is
    // 0.
    parts.platinumShown = amount >= GM_GOLD_PER_PLATINUM || (style & GM_GOLD_STYLE_PLATINUM_ALWAYS);
    parts.platinum = amount / GM_GOLD_PER_PLATINUM;
    parts.gold = amount % GM_GOLD_PER_PLATINUM;
    return parts;
}

uint32_t GmGoldColor(uint32_t style, uint32_t amount) {
    // Summed in 64 bits: both limits together stay far below, but server values need not.
    uint64_t available = 0;
    if (style & GM_GOLD_STYLE_AFFORD)
        available = ItemCliGetGold();
    else if (style & GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT)
        available = uint64_t(ItemCliGetGold()) + ItemCliGetStorageGold();
    else
        return GM_GOLD_COLOR_NORMAL;
    // Having exactly the amount is enough. With 60 carried and 40 stored, a price of 100 is normal
    // when storage counts and unaffordable when it does not.
    return available < amount ? GM_GOLD_COLOR_UNAFFORDABLE : GM_GOLD_COLOR_NORMAL;
}

HFrameImageList GmGoldCoinListAcquire() {
    // The user is counted even if the load fails, so a release is due whatever was returned. Later
    // users get the same handle without a reference of their own.
    if (!s_coinListUsers++) {
        s_coinList = UiCtlImageListLoad(17, 7, 0, {COIN_SIZE, COIN_SIZE},
                                        {2 * COIN_SIZE, COIN_SIZE}, COIN_ART, 2);
    }
    return s_coinList;
}

void GmGoldCoinListRelease() {
    // Releasing without a user would wrap the unsigned count, and the list would then never be
    // closed.
    ASSERTMSG(s_coinListUsers, "s_coinListUsers");
    if (--s_coinListUsers)
        return;
    HandleCloseIfOpen(s_coinList);
    s_coinList = nullptr;
}

uint32_t GmGoldProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GoldDisplay>(hdr, arg, out);
}

// The creation parameter is the coin's image index in the shared list, and the frame's style bits
// choose which gold it drags, if any.
uint32_t GmGoldIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GoldCoin>(hdr, arg, out);
}
