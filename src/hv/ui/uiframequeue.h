// Placement container and frame queue. The container places each child by the corner or edge
// of its parent that its own rectangle lies nearest to. A frame queue is a placement container
// whose children are shown one at a time across every queue of the program: the highest
// priority first, then the order of arrival. A queued child learns its turn by message 70
// and is asked to leave by message 71; it tells its queue by the notifications below.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The record of container message 70 and queue message 75.
struct UiPlacementItem {
    uint32_t style; // 0x300 is added
    uint32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

constexpr uint32_t UI_PLACEMENT_MSG_ADD = 70;    // arg: const UiPlacementItem*; out: uint32_t frame
constexpr uint32_t UI_PLACEMENT_MSG_REMOVE = 71; // arg: the child code as a value
constexpr uint32_t UI_PLACEMENT_MSG_GET = 72;    // arg: the child code; out: uint32_t frame

struct UiFrameQueueParams {
    uint32_t priority; // higher first
};

constexpr uint32_t UI_FRAME_QUEUE_STYLE_SELF_DESTROY = 0x1000; // gone with its last child
constexpr uint32_t UI_FRAME_QUEUE_MSG_CLEAR = 73;              // destroys every child
constexpr uint32_t UI_FRAME_QUEUE_MSG_REMOVE = 74;             // arg: the child code
constexpr uint32_t UI_FRAME_QUEUE_MSG_ADD = 75; // arg: const UiPlacementItem*; out: uint32_t frame
constexpr uint32_t UI_FRAME_QUEUE_MSG_GET = 77; // arg: the child code; out: uint32_t frame

// What the queue sends its children.
constexpr uint32_t UI_QUEUED_MSG_ACTIVATE = 70; // its turn: it is shown
constexpr uint32_t UI_QUEUED_MSG_LEAVE = 71;    // out: uint32_t hide flag, preset 1
constexpr uint32_t UI_QUEUED_MSG_WAITING = 72;  // another child waits behind it

// A queued child's notifications to its queue.
constexpr uint32_t UI_QUEUED_NOTIFY_DONE = 6;               // dequeued and hidden
constexpr uint32_t UI_QUEUED_NOTIFY_DONE_SHOWN = 7;         // dequeued, left shown
constexpr uint32_t UI_QUEUED_NOTIFY_HIDE = 8;               // hidden, still queued and active
constexpr uint32_t UI_QUEUED_NOTIFY_ENQUEUE = 9;            // queued again, ahead of its siblings
constexpr uint32_t UI_QUEUED_NOTIFY_IS_ACTIVE = 10;         // param1: uint32_t* out
constexpr uint32_t UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED = 11; // param1: uint32_t* out

constexpr uint32_t UI_MSG_QUEUED_SHOWN = 0x1000009A;  // broadcast {1 shown, 0 hidden}
constexpr uint32_t UI_QUEUED_NOT_QUEUED = 0xFFFFFFFF; // a child's user data while not queued

// clang-format off
uint32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiPlacementContainerAdd(uint32_t container, uint32_t style, uint32_t childCode, FrameProc proc,
                                 uintptr_t createParam);             // the new child
uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode);
uint32_t UiFrameQueueProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiFrameQueueParams*
uint32_t UiFrameQueueGetActive();                            // the one shown queued frame; 0 none
void     UiFrameQueueSetCounterForTest(uint32_t counter);    // the next enqueue number
void     UiFrameQueueResetForTest();                         // no queue, none active
// clang-format on
