// The game view's mouse: clicks pick agents or walk, the right and middle buttons look
// around, the wheel zooms; drags over the scene are answered by kind and map, drops act.
#include <cmath>
#include <string>

#include "base/rtl/rtltime.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/item/gmgoldsplit.h"
#include "hv/ui/game/item/gmitemsplit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

// Looked up again at each use rather than kept, so no function here holds on to an old table of
// calls.
const GmInputWorld& VIEW_MOUSE_W() {
    return GmViewInputWorld();
}

// Masks for buttonState, one bit per button. Comparing for equality with HELD_LEFT therefore also
// demands that no other button is down.
constexpr uint32_t HELD_LEFT = 1u << GM_BUTTON_LEFT;
constexpr uint32_t HELD_RIGHT = GM_HELD_RIGHT;
constexpr uint32_t HELD_MIDDLE = GM_HELD_MIDDLE;
constexpr uint32_t WHEEL_NOTCH = 120;

constexpr uint32_t PICK_PRIVILEGED = AV_KIND_CHAR;
constexpr uint32_t PICK_OBSERVER = 0x40026DB;
// Differs from the observer's mask by one added bit, 0x2000000, so an observer's click can pick
// less than a player's.
constexpr uint32_t PICK_PLAYER = 0x60026DB;
constexpr uint32_t MISSION_NO_CLICK_WALK = 467;

constexpr uint32_t ITEM_FLAG_NO_SCENE_DROP = 0x100;
constexpr uint32_t GADGET_FLAG_TOOL_TARGET = 4;
// An index into the drag data, the third word, while the next constant is a value that this word
// is compared with.
constexpr uint32_t DRAG_SKILL_SLOT_WORD = 2;
constexpr uint32_t DRAG_SKILL_SLOT_REFUSED = 8;
// Serves as both the starting value and the upper limit, so a lookup that leaves the slot alone
// fails the range test.
constexpr uint32_t BAG_SLOT_NONE = 21;
constexpr uint32_t DRAG_ANSWER_COMPASS = 1;

constexpr uint32_t TEXT_GOLD_PROMPT = 809;
constexpr uint32_t TEXT_GOLD_OK = 808;
constexpr uint32_t TEXT_SPLIT_TITLE = 806;
constexpr uint32_t TEXT_SPLIT_BODY = 807;
constexpr uint32_t TEXT_ASK_TRADING = 1111;
constexpr uint32_t TEXT_ASK_TRADED = 1112;
constexpr uint32_t VIEW_MOUSE_TEXT_EMPTY = 1;
constexpr uint32_t SPLIT_STYLE = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
constexpr uint32_t ASK_STYLE = 0x94000;
constexpr uint32_t TRADE_MSG_HAS_OFFER = 71;
constexpr uint32_t TRADE_RECENT_MS = 60000;

bool Observing() {
    return VIEW_MOUSE_W().isObserver();
}

// Asked for presses and the wheel only. Moves and releases skip it, so a button pressed before a
// cinematic began can still end its camera mode or walk.
bool Blocked(uint32_t frame) {
    return GmViewIsWorldMapFull(frame) || VIEW_MOUSE_W().cineActive();
}

bool GameMapNoCinematic() {
    return VIEW_MOUSE_W().mapKind() == MISSION_MAP_GAME && !VIEW_MOUSE_W().cineActive();
}

// The drag data is words; a drag without them names nothing.
uint32_t DragWord(const FrameDragMsg& msg, uint32_t word) {
    // The index is not checked against a length, so a caller may only ask for words its drag kind
    // carries. A result of 0 is treated as no item or bag.
    return msg.data ? static_cast<const uint32_t*>(msg.data)[word] : 0;
}

// Raises the hover flag only when the position differs from the stored one, so repeated events at
// one spot ask for no new hover work.
void StorePosition(float x, float y) {
    GmViewState& view = GmViewGetState();
    if (view.mousePos[0] != x || view.mousePos[1] != y) {
        view.mousePos[0] = x;
        view.mousePos[1] = y;
        view.flags |= GM_VIEW_HOVER_PENDING;
    }
}

// Ends in the first outcome that fits: a privileged camera pick, an agent selection, or a walk to
// the ground point.
void LeftClick(uint32_t frame, const FrameMouseMsg& msg) {
    VIEW_MOUSE_W().closeNpcDialogs(frame);
    FrameSetFocus(0);
    const float point[2] = {msg.x, msg.y};
    // Every modifier in GM_MOD_ALL must be down. The return applies even when nothing was picked,
    // so such a click never selects or walks.
    if ((msg.mods & GM_MOD_ALL) == GM_MOD_ALL && VIEW_MOUSE_W().isPrivileged()) {
        if (const uint32_t agent = VIEW_MOUSE_W().avPickAgent(PICK_PRIVILEGED, point))
            VIEW_MOUSE_W().camSetAgent(agent);
        return;
    }
    const bool observer = Observing();
    const uint32_t agent =
        VIEW_MOUSE_W().avPickAgent(observer ? PICK_OBSERVER : PICK_PLAYER, point);
    // An agent that fails validation is treated like bare ground, and the click goes on to the
    // walking checks.
    if (VIEW_MOUSE_W().avValidate(agent)) {
        UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK, agent};
        if (msg.doubleClick & 1)
            select.flags |= UiMsgGameSelect::FLAG_DBL_CLICK;
        FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
        return;
    }
    // Walking needs a player who is not observing, neither of these two flags set, and a mission
    // other than the excluded one; otherwise the click ends here without effect.
    const uint32_t flags = GmViewGetState().flags;
    if (observer || (flags & (GM_VIEW_ACTIONS_SUPPRESSED | GM_VIEW_PREF_23_OFF)) ||
        VIEW_MOUSE_W().missionId() == MISSION_NO_CLICK_WALK)
        return;
    VIEW_MOUSE_W().camNoteMoveClick();
    VIEW_MOUSE_W().walkMouseDownGround(point);
}

void DropGold(uint32_t frame) {
    const uint32_t gold = VIEW_MOUSE_W().gold();
    if (gold > 1) {
        // A second drop while the amount window is open leaves that window as it is.
        if (FrameGetChild(frame, GM_CONTROL_GOLD_AMOUNT))
            return;
        const std::u16string prompt = TextEncode(TEXT_GOLD_PROMPT);
        GmGoldSplitOpen(frame, GM_CONTROL_GOLD_AMOUNT, 0, prompt.c_str(), TextEncode(TEXT_GOLD_OK));
        return;
    }
    // With no gold there is nothing to drop: the request would only be refused.
    if (gold == 1)
        VIEW_MOUSE_W().dropGold(1);
}

void AskItemUse(uint32_t frame, uint32_t item, uint32_t text) {
    GmViewAskAboutItem(frame, GM_CONTROL_ITEM_USE_BOX, ASK_STYLE, text, item);
}

} // namespace

uint32_t GmViewMouseDown(uint32_t frame, const FrameMouseMsg& msg) {
    if (Blocked(frame))
        return 0;
    // The state already includes the button just pressed: a lone left press arrives as exactly
    // HELD_LEFT.
    const uint32_t held = msg.buttonState;
    // Right and middle share one camera mode, so the second of them to go down is ignored while
    // the first is held.
    if (msg.button == GM_BUTTON_RIGHT && !(held & HELD_MIDDLE)) {
        VIEW_MOUSE_W().camSetMode(GM_CAM_REQUEST_MOUSE, 1);
        VIEW_MOUSE_W().captureMouseButton(GM_BUTTON_RIGHT);
    } else if (msg.button == GM_BUTTON_MIDDLE && !(held & HELD_RIGHT)) {
        VIEW_MOUSE_W().camSetMode(GM_CAM_REQUEST_MOUSE, 1);
        VIEW_MOUSE_W().captureMouseButton(GM_BUTTON_MIDDLE);
    } else if (msg.button == GM_BUTTON_LEFT) {
        // A left press with another button already down is no click: nothing is picked, and
        // walking is told that the press fell elsewhere.
        if (held == HELD_LEFT) {
            // NaN or infinite coordinates never reach picking or walking as a point, though the
            // button state is still reported below.
            if (std::isfinite(msg.x) && std::isfinite(msg.y))
                LeftClick(frame, msg);
        } else if (!Observing()) {
            VIEW_MOUSE_W().closeNpcDialogs(frame);
            VIEW_MOUSE_W().walkMouseDownElsewhere();
        }
    }
    if (!Observing())
        VIEW_MOUSE_W().walkMouseButtons(held, true);
    return 1;
}

uint32_t GmViewMouseMove(uint32_t frame, const FrameMouseMsg& msg) {
    (void)frame;
    StorePosition(msg.x, msg.y);
    GmViewState& view = GmViewGetState();
    view.flags = msg.over ? view.flags | GM_VIEW_OVER_SCENE : view.flags & ~GM_VIEW_OVER_SCENE;
    // A plain move means no tool is being dragged; GmViewDragOver sets the bit again while one is.
    view.flags &= ~GM_VIEW_ITEM_DRAG;
    if (!Observing()) {
        const float point[2] = {msg.x, msg.y};
        VIEW_MOUSE_W().walkMouseMove(point);
    }
    return 1;
}

uint32_t GmViewMouseDragMove(uint32_t frame, const FrameMouseMsg& msg) {
    (void)frame;
    // These are offsets for the camera, not a position, so the stored mouse position stays as the
    // last plain move left it.
    const float delta[2] = {msg.x, msg.y};
    VIEW_MOUSE_W().camDrag(msg.buttonState, delta);
    return 1;
}

uint32_t GmViewMouseUp(uint32_t frame, const FrameMouseMsg& msg) {
    (void)frame;
    const bool observer = Observing();
    if (msg.button == GM_BUTTON_LEFT) {
        if (!observer)
            VIEW_MOUSE_W().walkMouseUp();
    } else if (msg.button == GM_BUTTON_RIGHT || msg.button == GM_BUTTON_MIDDLE) {
        VIEW_MOUSE_W().camSetMode(GM_CAM_REQUEST_MOUSE, 0);
    }
    // The false marks a release, where GmViewMouseDown passes true for a press.
    if (!observer)
        VIEW_MOUSE_W().walkMouseButtons(msg.buttonState, false);
    return 1;
}

uint32_t GmViewMouseWheel(uint32_t frame, const FrameMouseMsg& msg) {
    if (Blocked(frame))
        return 0;
    // Whole notches only, toward zero: a partial turn of a fine wheel zooms nothing.
    const int32_t delta = int32_t(msg.button);
    // The cast keeps the division signed. With an unsigned divisor, -240 would turn into a huge
    // positive number; as written it gives -2, and 119 gives 0.
    VIEW_MOUSE_W().camZoom(float(delta / int32_t(WHEEL_NOTCH)));
    return 1;
}

void GmViewDragOver(uint32_t frame, const FrameDragMsg& msg) {
    (void)frame;
    // Here accept is the address the answer is written to, while in GmViewDrop the same field
    // holds the answer itself. Null means there is nowhere to write one.
    uint32_t* answer = reinterpret_cast<uint32_t*>(msg.accept);
    if (!answer)
        return;
    switch (msg.value) {
    case GM_DRAG_COMPASS:
        *answer = DRAG_ANSWER_COMPASS;
        return;
    case GM_DRAG_GOLD:
        *answer = GameMapNoCinematic() ? GM_DRAG_ACCEPT : 0;
        return;
    case GM_DRAG_ITEM: {
        const uint32_t item = DragWord(msg, 0);
        const bool allowed = GameMapNoCinematic() && item &&
                             !(VIEW_MOUSE_W().itemFlags(item) & ITEM_FLAG_NO_SCENE_DROP);
        *answer = allowed ? GM_DRAG_ACCEPT : 0;
        return;
    }
    case GM_DRAG_BAG: {
        // The lookup must run before the slot tests, as it fills both values. Slot 5 with word 0
        // is accepted; slot 0, slot 21 or a nonzero word is refused.
        uint32_t slot = BAG_SLOT_NONE, word = 0;
        const uint32_t bag = DragWord(msg, 0);
        const bool allowed = GameMapNoCinematic() && bag &&
                             VIEW_MOUSE_W().bagSlotOfBagItem(bag, &slot, &word) && slot != 0 &&
                             slot < BAG_SLOT_NONE && word == 0;
        *answer = allowed ? GM_DRAG_ACCEPT : 0;
        return;
    }
    case GM_DRAG_KIND_7:
        *answer = GM_DRAG_ACCEPT;
        return;
    case GM_DRAG_SKILL:
        // A refused skill leaves the answer as it came, unlike gold, items and bags, which write
        // 0.
        if (VIEW_MOUSE_W().mapKind() == MISSION_MAP_OUTPOST && msg.data &&
            DragWord(msg, DRAG_SKILL_SLOT_WORD) != DRAG_SKILL_SLOT_REFUSED)
            *answer = GM_DRAG_ACCEPT;
        return;
    case GM_DRAG_KIND_9:
    case GM_DRAG_KIND_10:
        *answer = msg.value;
        return;
    case GM_DRAG_TOOL: {
        // Keeps position and flags current as a plain move would, and marks the tool drag on top.
        StorePosition(msg.x, msg.y);
        GmViewGetState().flags |= GM_VIEW_OVER_SCENE | GM_VIEW_ITEM_DRAG;
        const uint32_t hover = VIEW_MOUSE_W().avGetHoverAgent();
        // Without a valid agent under the mouse the answer is left unchanged; 0 is written only
        // for an agent that is the wrong target.
        if (!VIEW_MOUSE_W().avValidate(hover))
            return;
        const bool target = VIEW_MOUSE_W().avGetType(hover) == AV_KIND_GADGET &&
                            (VIEW_MOUSE_W().avGadgetGetData(hover) & GADGET_FLAG_TOOL_TARGET);
        *answer = target ? GM_DRAG_ACCEPT_TOOL : 0;
        return;
    }
    default:
        return;
    }
}

// Trusts the answer given during the drag instead of testing map and item again. Skills have no
// case here, so dropping one on the scene does nothing even though the drag was accepted.
void GmViewDrop(uint32_t frame, const FrameDragMsg& msg) {
    const uint32_t answer = uint32_t(msg.accept);
    switch (msg.value) {
    case GM_DRAG_COMPASS:
        if (const uint32_t compass = FrameGetChild(frame, GM_CONTROL_COMPASS))
            FrameSendMsg(compass, GM_COMPASS_MSG_DROP, &msg, nullptr);
        return;
    case GM_DRAG_GOLD:
        if (answer == GM_DRAG_ACCEPT)
            DropGold(frame);
        return;
    case GM_DRAG_ITEM:
    case GM_DRAG_BAG:
        if (answer == GM_DRAG_ACCEPT && DragWord(msg, 0))
            GmViewUseItem(frame, DragWord(msg, 0));
        return;
    case GM_DRAG_TOOL:
        if (answer == GM_DRAG_ACCEPT_TOOL) {
            // The agent is asked for again, because the one under the mouse may have changed or
            // gone since the last drag answer.
            const uint32_t hover = VIEW_MOUSE_W().avGetHoverAgent();
            if (VIEW_MOUSE_W().avValidate(hover) && DragWord(msg, 0))
                VIEW_MOUSE_W().useItemOnAgent(hover, DragWord(msg, 0));
        }
        return;
    default:
        return;
    }
}

uint32_t GmViewAskAboutItem(uint32_t frame, uint32_t code, uint32_t style, uint32_t text,
                            uint32_t item) {
    // One box per code: a new question replaces the old one, so two items never wait for an answer
    // under the same code.
    if (const uint32_t old = FrameGetChild(frame, code))
        FrameDestroy(old);
    // An item without a name yet still asks; the name sits in a scratch buffer.
    const char16_t* scratch = VIEW_MOUSE_W().itemName(item);
    // Copied into a string of its own, so the text calls that follow cannot overwrite the name.
    const std::u16string name = scratch ? scratch : TextEncode(VIEW_MOUSE_TEXT_EMPTY);
    const char16_t* body = TextEncodeParams(text, TEXT_PARAM_CODED1, name.c_str(), 0);
    const uint32_t box = FrameCreate(frame, style, code, UiCtlMsgDlgProc,
                                     reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!box || !FrameIsValid(box))
        return 0;
    FrameAddClass(box, UiCtlDlgProc, 0);
    // Checked a second time because adding the class may itself end with the box destroyed.
    if (!FrameIsValid(box))
        return 0;
    FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_BUTTON_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_BUTTON_NO), nullptr);
    // The item travels with the box, so the handler of the answer can tell which item was meant.
    FrameSetUserData(box, item);
    return box;
}

// Tries three things in order: a stack opens the split window, a current or recent trade asks
// first, and the rest goes on to the drop.
void GmViewUseItem(uint32_t frame, uint32_t item) {
    if (VIEW_MOUSE_W().itemQuantity(item) > 1) {
        if (const uint32_t old = FrameGetChild(frame, GM_CONTROL_ITEM_SPLIT_A))
            FrameDestroy(old);
        GmItemSplitParams params = {item, TextEncode(TEXT_SPLIT_TITLE),
                                    TextEncode(TEXT_SPLIT_BODY)};
        const uint32_t window =
            FrameCreate(frame, SPLIT_STYLE, GM_CONTROL_ITEM_SPLIT_A, GmItemSplitProc,
                        reinterpret_cast<uintptr_t>(&params), nullptr);
        if (window && FrameIsValid(window))
            FrameAddClass(window, UiCtlDlgProc, 0);
        return;
    }
    // An open trade without an offer asks nothing and goes straight to the drop; the recent-trade
    // test applies only when no trade window is open.
    if (const uint32_t trade =
            FrameGetChild(frame, uint32_t(GM_CONTROL_DIALOG_FIRST) + uint32_t(DLG_TRADE))) {
        if (FrameSendMsg(trade, TRADE_MSG_HAS_OFFER, nullptr, nullptr)) {
            AskItemUse(frame, item, TEXT_ASK_TRADING);
            return;
        }
    } else if (TimeGetMs() - GmViewGetState().lastTradeCloseMs < TRADE_RECENT_MS) {
        // A trade closed 59,999 ms ago still brings the question, one closed 60,000 ms ago does
        // not.
        AskItemUse(frame, item, TEXT_ASK_TRADED);
        return;
    }
    // Outside a game map the item stays where it is. The lambda captures item by value, so it
    // stays usable if the confirmation comes after this function has returned.
    if (VIEW_MOUSE_W().mapKind() == MISSION_MAP_GAME)
        MarpConfirmThen(frame, MARP_OPENER_CHILD, {item, 0, MARP_REASON_DROP},
                        [item] { VIEW_MOUSE_W().dropItem(item); });
}
