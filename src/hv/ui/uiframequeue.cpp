// The placement container and the frame queues. At most one queued frame is shown in the
// whole program; the queues are kept sorted by priority, and each enqueued child carries its
// arrival number as its frame user data (UI_QUEUED_NOT_QUEUED while it is not queued).
#include "hv/ui/uiframequeue.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frrelation.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uictlplace.h"
#include "hv/ui/uiconst.h"

namespace {

constexpr uint32_t ITEM_STYLE = 0x300;
constexpr uint32_t COUNTER_LAST = 0xFFFFFFFE; // the number after it is 0: -1 means "not queued"

// Messages that carry a child code put the number in the pointer itself, so the argument must
// never be dereferenced.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// Container -----------------------------------------------------------------------------------

void ContainerAfterLayout(const FrameMsgHdr* hdr, const FrameAfterLayoutMsg* msg) {
    const float pos[2] = {msg->x, msg->y};
    const float size[2] = {msg->width, msg->height};
    const float parent[2] = {msg->parentWidth, msg->parentHeight};
    const uint32_t flags = UiRectGetAnchorFlags(pos, size, parent, false);
    // The flags come from the container's own place in its parent and are kept in its frame
    // parameter for ContainerLayout. Stopping when they are unchanged ends the cycle, since an
    // invalidated layout brings another after-layout message.
    if (*hdr->param == flags)
        return;
    *hdr->param = flags;
    FrameInvalidateLayout(hdr->frameId);
}

// Gives the child's origin on one axis. With room 200 and size 50 the near bit gives 0, the far
// bit 150 and neither 75; if both are set, near wins. A child larger than the room gets a negative
// origin unless it is near: room 40 and size 50 give -10 or -5.
float Along(uint32_t flags, uint32_t nearBit, uint32_t farBit, float room, float size) {
    if (flags & nearBit)
        return 0;
    if (flags & farBit)
        return room - size;
    return (room - size) / 2;
}

void ContainerLayout(const FrameMsgHdr* hdr, const FrameLayoutMsg* msg) {
    const uint32_t flags = uint32_t(*hdr->param);
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    // Each child is measured against the full client area and placed on its own, so children with
    // the same anchor overlap. Hidden children are placed too.
    for (uint32_t child = FrameGetRelation(hdr->frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(hdr->frameId, FRAME_REL_NEXT, child)) {
        const FramePoint size = FrameMeasure(child, {width, height});
        FrameSetRect(child,
                     {Along(flags, UI_ANCHOR_LEFT, UI_ANCHOR_RIGHT, width, size.x),
                      Along(flags, UI_ANCHOR_TOP, UI_ANCHOR_BOTTOM, height, size.y)},
                     size);
    }
}

uint32_t ContainerAdd(uint32_t container, const UiPlacementItem* item) {
    ASSERTMSG(item, "item");
    return FrameCreate(container, item->style | ITEM_STYLE, item->childCode, item->proc,
                       item->createParam, nullptr);
}

// Queues ----------------------------------------------------------------------------------------

struct QueueRow {
    uint32_t queue;
    uint32_t key; // ~priority: ascending keys are descending priorities
};

// One state serves every queue in the program, which is how a single active frame is enforced
// across them. Rows stay sorted by key, and rows with equal keys stay in order of creation.
struct QueueState {
    std::vector<QueueRow> queues;
    // 0 means none. The active child keeps its arrival number until Dequeue, so IsQueued is true
    // for it as well.
    uint32_t active = 0;
    uint32_t counter = 0;
    // A child that said it was done while it was being made, before its queue could enqueue
    // it (a blurb without notices): it is never queued, or it would show empty.
    bool adding = false;
    std::vector<uint32_t> doneUnqueued;
};

QueueState& Q() {
    static QueueState s_state;
    return s_state;
}

uint32_t NextNumber() {
    const uint32_t number = Q().counter;
    Q().counter = number == COUNTER_LAST ? 0 : number + 1;
    return number;
}

bool IsQueued(uint32_t child) {
    return FrameGetUserData(child) != UI_QUEUED_NOT_QUEUED;
}

// Only stamps the number. The caller must call ActivateNext itself when nothing is active, or the
// child waits until some other child leaves.
void Enqueue(uint32_t child) {
    FrameSetUserData(child, NextNumber());
}

// Receivers get the address of this parameter, so they must read it during the broadcast.
void BroadcastShown(uint32_t shown) {
    FrameBroadcastMsg(UI_MSG_QUEUED_SHOWN, &shown, nullptr);
}

// Picks the lowest arrival number among the highest-priority queues that have a waiting child.
// With children 0 and 2 in one queue and 1 in another of equal priority, the turns go 0, 1, 2. The
// caller must have cleared the active frame first.
void ActivateNext() {
    const QueueRow* candidateQueue = nullptr;
    uint32_t candidate = 0;
    uint32_t best = 0;
    for (const QueueRow& row : Q().queues) {
        // Rows are sorted, so once a candidate exists, a different key can only mean a lower
        // priority. Queues with nothing waiting do not stop the search.
        if (candidateQueue && row.key != candidateQueue->key)
            break;
        if (FrameIsDestroying(row.queue))
            continue;
        for (uint32_t child = FrameGetRelation(row.queue, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(row.queue, FRAME_REL_NEXT, child)) {
            const uint32_t number = FrameGetUserData(child);
            if (number == UI_QUEUED_NOT_QUEUED || FrameIsDestroying(child))
                continue;
            // Tests candidate and not best, because 0 is a valid arrival number.
            if (!candidate || number < best) {
                candidate = child;
                best = number;
                candidateQueue = &row;
            }
        }
    }
    if (!candidate)
        return;
    // Copied out because candidateQueue points into the vector, and the calls below can run frame
    // code that adds or removes queues.
    const uint32_t queue = candidateQueue->queue;
    // Set before the child is shown or told, so a handler that asks whether it is active gets 1,
    // and an item added from a handler does not start a second activation.
    Q().active = candidate;
    FrameShow(candidate, 1);
    FrameSendMsg(candidate, UI_QUEUED_MSG_ACTIVATE, nullptr, nullptr);
    BroadcastShown(1);
    // The activation handler may have destroyed the queue.
    if (FrameIsValid(queue)) {
        FrameNotifySizeChanged(queue);
        FrameInvalidateLayout(queue);
    }
}

void Dequeue(uint32_t child, bool hide) {
    // Cleared first, so that the ActivateNext below cannot pick the same child again.
    FrameSetUserData(child, UI_QUEUED_NOT_QUEUED);
    if (!FrameIsDestroying(child))
        FrameSetSiblingOrder(child, FRAME_ORDER_BEFORE, 0);
    if (hide) {
        if (!FrameIsDestroying(child))
            FrameShow(child, 0);
        // Sent before the next child is activated: when another frame takes over, listeners hear 0
        // and then 1.
        BroadcastShown(0);
    }
    // A child that was only waiting leaves without disturbing the one on show.
    if (Q().active == child) {
        Q().active = 0;
        ActivateNext();
    }
}

// Counts children that are hidden or not queued too; only those being destroyed are passed over.
bool HasOtherChild(uint32_t queue, uint32_t child) {
    for (uint32_t other = FrameGetRelation(queue, FRAME_REL_FIRST_CHILD, 0); other;
         other = FrameGetRelation(queue, FRAME_REL_NEXT, other)) {
        if (other != child && !FrameIsDestroying(other))
            return true;
    }
    return false;
}

// Looks only at siblings that come after the child in sibling order; arrival numbers are not
// compared.
bool LaterSiblingQueued(uint32_t queue, uint32_t child) {
    for (uint32_t other = FrameGetRelation(queue, FRAME_REL_NEXT, child); other;
         other = FrameGetRelation(queue, FRAME_REL_NEXT, other)) {
        if (IsQueued(other))
            return true;
    }
    return false;
}

uint32_t* OutWord(const FrameNotifyMsg* n, const char* what) {
    uint32_t* out = reinterpret_cast<uint32_t*>(n->param1);
    ASSERTMSG(out, what);
    return out;
}

void QueueChildNotify(uint32_t queue, const FrameNotifyMsg* n) {
    const uint32_t child = n->frameId;
    switch (n->notifyId) {
    case FRAME_NOTIFY_CREATED:
        // Until this is set, whatever the new frame's user data held would be read as an arrival
        // number.
        FrameSetUserData(child, UI_QUEUED_NOT_QUEUED);
        return;
    case FRAME_NOTIFY_DESTROYING: {
        const bool last = !HasOtherChild(queue, child);
        Dequeue(child, true);
        // The second test keeps a queue that is already going down, and taking its children with
        // it, from being destroyed again.
        if (last && FrameTestStyles(queue, UI_FRAME_QUEUE_STYLE_SELF_DESTROY) &&
            !FrameIsDestroying(queue))
            FrameDestroy(queue);
        return;
    }
    case UI_QUEUED_NOTIFY_DONE:
        // QueueAdd looks here for its new child once creation returns, since the Dequeue below
        // would be undone by its Enqueue. Entries for other children do no harm: QueueAdd searches
        // for its own child and then empties the list.
        if (Q().adding && Q().active != child)
            Q().doneUnqueued.push_back(child);
        Dequeue(child, true);
        return;
    case UI_QUEUED_NOTIFY_DONE_SHOWN:
        Dequeue(child, false);
        return;
    case UI_QUEUED_NOTIFY_HIDE:
        // The child keeps both its number and the active place, so no other frame gets a turn
        // until it reports that it is done or is destroyed.
        FrameShow(child, 0);
        BroadcastShown(0);
        return;
    case UI_QUEUED_NOTIFY_ENQUEUE:
        // A repeated request is ignored, so a waiting child keeps its earlier number and its turn.
        if (Q().active == child || IsQueued(child))
            return;
        Enqueue(child);
        // Changes the sibling order only. The turn still follows the new number, behind children
        // of the same priority that are already waiting.
        FrameSetSiblingOrder(child, FRAME_ORDER_AFTER, 0);
        if (!Q().active)
            ActivateNext();
        return;
    case UI_QUEUED_NOTIFY_IS_ACTIVE:
        *OutWord(n, "isActive") = Q().active == child ? 1 : 0;
        return;
    case UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED:
        *OutWord(n, "isSiblingEnqueued") = LaterSiblingQueued(queue, child) ? 1 : 0;
        return;
    default:
        return;
    }
}

void QueueCreate(uint32_t queue, const FrameCreateMsg* msg) {
    const auto* params = reinterpret_cast<const UiFrameQueueParams*>(msg->createParam);
    ASSERTMSG(params, "msg.createParam");
    // With no queue left no arrival number is in use, so counting can start over.
    if (Q().queues.empty())
        Q().counter = 0;
    // Inverting the bits reverses the order: priority 5 becomes 0xFFFFFFFA and priority 1 becomes
    // 0xFFFFFFFE, so 5 sorts first. upper_bound then puts the row behind those with an equal key.
    const QueueRow row = {queue, ~params->priority};
    auto at = std::upper_bound(Q().queues.begin(), Q().queues.end(), row,
                               [](const QueueRow& a, const QueueRow& b) { return a.key < b.key; });
    Q().queues.insert(at, row);
}

void QueueDestroy(uint32_t queue) {
    auto it = std::find_if(Q().queues.begin(), Q().queues.end(),
                           [queue](const QueueRow& row) { return row.queue == queue; });
    ASSERTMSG(it != Q().queues.end(), "ptr != term");
    // Erased before ActivateNext runs, so that this queue's own children cannot be chosen.
    Q().queues.erase(it);
    if (Q().active && FrameGetParent(Q().active) == queue) {
        Q().active = 0;
        ActivateNext();
    }
}

uint32_t QueueAdd(uint32_t queue, const UiPlacementItem* item) {
    uint32_t child = 0;
    // The flag spans the creation, because the child's create handler can notify the queue before
    // there is a number to take away.
    Q().adding = true;
    FrameSendMsg(queue, UI_PLACEMENT_MSG_ADD, item, &child);
    Q().adding = false;
    auto& done = Q().doneUnqueued;
    const auto early = std::find(done.begin(), done.end(), child);
    // Kept as a bool because clear() invalidates the iterator.
    const bool finished = early != done.end();
    done.clear();
    if (!child)
        return 0;
    // Hidden until its turn; ActivateNext shows it. An item that finished early stays alive but
    // hidden and without a number.
    FrameShow(child, 0);
    if (finished)
        return child;
    Enqueue(child);
    // Only an active child of this same queue is told that another waits. If the active one
    // belongs to another queue, the new child waits without any message.
    if (Q().active && FrameGetParent(Q().active) == queue)
        FrameSendMsg(Q().active, UI_QUEUED_MSG_WAITING, nullptr, nullptr);
    else if (!Q().active)
        ActivateNext();
    return child;
}

void QueueRemove(uint32_t queue, uint32_t childCode) {
    const uint32_t child = FrameGetChild(queue, childCode);
    if (!child)
        return;
    // A child on show is asked to leave and may clear the hide flag to stay visible. A hidden one
    // is destroyed below, and its destroy notification dequeues it. One that is shown but no
    // longer queued is left alone.
    if (FrameIsShown(child) && (IsQueued(child) || Q().active == child)) {
        uint32_t hide = 1;
        FrameSendMsg(child, UI_QUEUED_MSG_LEAVE, nullptr, &hide);
        // The child may destroy itself while handling the message.
        if (FrameIsValid(child))
            Dequeue(child, hide != 0);
        return;
    }
    if (!FrameIsShown(child))
        FrameDestroy(child);
}

uint32_t* OutFrame(void* out, const char* what) {
    ASSERTMSG(out, what);
    return static_cast<uint32_t*>(out);
}

} // namespace

uint32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, MOUSE_ALL);
        break;
    case FRAME_MSG_AFTER_LAYOUT:
        ContainerAfterLayout(hdr, static_cast<const FrameAfterLayoutMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        ContainerLayout(hdr, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = {msg->availWidth, msg->availHeight};
        return 0;
    }
    case UI_PLACEMENT_MSG_ADD:
        *OutFrame(out, "itemFrame") =
            ContainerAdd(hdr->frameId, static_cast<const UiPlacementItem*>(arg));
        return 0;
    case UI_PLACEMENT_MSG_REMOVE: {
        const uint32_t child = FrameGetChild(hdr->frameId, ValueOf(arg));
        // The code must name an existing child here, whereas the queue's own remove message
        // ignores an unknown one.
        ASSERTMSG(child, "itemFrame");
        FrameDestroy(child);
        return 0;
    }
    case UI_PLACEMENT_MSG_GET:
        *OutFrame(out, "itemFrame") = FrameGetChild(hdr->frameId, ValueOf(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiPlacementContainerAdd(uint32_t container, uint32_t style, uint32_t childCode,
                                 FrameProc proc, uintptr_t createParam) {
    const UiPlacementItem item = {style, childCode, proc, createParam};
    uint32_t child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_ADD, &item, &child);
    return child;
}

uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode) {
    uint32_t child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_GET, Value(childCode), &child);
    return child;
}

uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Naming the container as base lets messages not handled here, such as layout, measure and the
    // add that QueueAdd sends, reach it through FrameDefProc.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiPlacementContainerProc;
        return 0;
    case FRAME_MSG_CREATE:
        QueueCreate(hdr->frameId, static_cast<const FrameCreateMsg*>(arg));
        // Creation returns without FrameDefProc, so the container's create step does not run and
        // its mouse setting is repeated here.
        FrameSetMouseFlags(hdr->frameId, 0, MOUSE_ALL);
        return 0;
    case FRAME_MSG_DESTROY:
        QueueDestroy(hdr->frameId);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        QueueChildNotify(hdr->frameId, static_cast<const FrameNotifyMsg*>(arg));
        break;
    case UI_FRAME_QUEUE_MSG_CLEAR:
        FrameDestroyChildren(hdr->frameId);
        return 0;
    case UI_FRAME_QUEUE_MSG_REMOVE:
        QueueRemove(hdr->frameId, ValueOf(arg));
        return 0;
    case UI_FRAME_QUEUE_MSG_ADD:
        *OutFrame(out, "childFrame") =
            QueueAdd(hdr->frameId, static_cast<const UiPlacementItem*>(arg));
        return 0;
    case UI_FRAME_QUEUE_MSG_GET:
        *OutFrame(out, "childFrame") = FrameGetChild(hdr->frameId, ValueOf(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiFrameQueueGetActive() {
    return Q().active;
}

void UiFrameQueueSetCounterForTest(uint32_t counter) {
    Q().counter = counter;
}

// Forgets the rows without destroying any frame. Queues must be destroyed first, because
// QueueDestroy asserts that its row exists.
void UiFrameQueueResetForTest() {
    Q() = QueueState();
}
