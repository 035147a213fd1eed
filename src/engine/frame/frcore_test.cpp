/*
 * Drives the frame system through its public calls and checks what a caller can observe: message
 * order, ids, parent and child links, names, popups and broadcasts. Tests arrange frames with
 * Make, then read the shared state behind T(): the log of messages that arrived, per-frame hooks
 * that act from inside a message, and one hook for any frame. Most of the difficulty lies in what
 * handlers do mid-delivery, such as destroying the frame being created or closed, so hooks call
 * back into the API on purpose. The log and the static trace lists also collect set-up messages,
 * which is why they are cleared just before the step being measured. The larger relation tests
 * keep plain vectors beside the frames and compare the two after each batch of changes.
 */
#include "engine/frame/frtest.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/rtl/str.h"
#include "engine/frame/frchain.h"
#include "engine/frame/frrelation.h"

namespace {

using namespace frtest;
using FrameLife = FrameTest;

// The class chain is built first, then FRAME_STATE_CREATED is set, then the created notification
// goes out, and FRAME_MSG_CREATED comes last. The parent hears of the child once, through the
// notification that the child did not consume.
TEST_F(FrameLife, CreateSendsChainMessagesThenNotifiesTheParent) {
    uint32_t parent = Make();
    // Drops the parent's own creation messages, which would otherwise stand in front of the one
    // notification expected from the child.
    T().log.clear();
    uint32_t child = Make(parent);
    EXPECT_EQ(MsgsOf(child),
              (std::vector<uint32_t>{FRAME_MSG_CREATE, FRAME_MSG_NOTIFY, FRAME_MSG_CREATED}));
    EXPECT_EQ(MsgsOf(parent), (std::vector<uint32_t>{FRAME_MSG_CHILD_NOTIFY}));
    EXPECT_TRUE(FrameTestState(FrameLookup(child), FRAME_STATE_CREATED));
}

// A destroy during FRAME_MSG_CREATE finds no FRAME_STATE_CREATED and only sets destroyPending,
// which FrameCreateRecord acts on once the chain is whole. In the two later steps the bit is set
// and the frame goes at once, so FrameCreateRecord has to look it up by id after each message.
TEST_F(FrameLife, DestroyInsideEachCreationStepStillReturnsTheDeadId) {
    for (uint32_t when : {FRAME_MSG_CREATE, FRAME_MSG_NOTIFY, FRAME_MSG_CREATED}) {
        SCOPED_TRACE(when);
        T().any = [when](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
            // For FRAME_MSG_NOTIFY this fires a second time, for the destroying notification its
            // own FrameDestroy causes. That inner call returns because FRAME_STATE_DESTROYING is
            // already set.
            if (hdr->msgId == when)
                FrameDestroy(hdr->frameId);
            return ~0u;
        };
        uint32_t id = Make();
        T().any = nullptr;
        // FrameCreate works out the id before any class runs, so the caller gets a real id even
        // for a frame that did not survive its creation.
        EXPECT_NE(id, 0u);
        EXPECT_FALSE(FrameIsValid(id)) << "the frame destroyed by its own handler is gone";
        // The live count rises in AllocId and falls in ReleaseId, so any other number means a
        // frame was leaked or released twice.
        EXPECT_EQ(IFrameLiveCount(), 1u) << "only the root is left";
    }
}

// ReleaseId parks an id in deadIds, where AllocId does not look. The tick moves it to the end of
// freeIds, and AllocId takes from that end before it grows the table, so the next frame gets
// exactly this id.
TEST_F(FrameLife, IdsStayDeadUntilTheNextTickThenAreReusedFirst) {
    uint32_t a = Make();
    FrameDestroy(a);
    EXPECT_FALSE(FrameIsValid(a));
    uint32_t b = Make();
    EXPECT_NE(a, b) << "a dead id is not reused in the same tick";
    Step();
    EXPECT_EQ(Make(), a) << "after the tick the dead id is handed out first";
}

// FrameDestroyRecord marks the parent, then destroys children from the back of its list, and only
// then takes down the parent's own chain. Handlers of a dying child can therefore still use the
// parent.
TEST_F(FrameLife, ChildrenAreDestroyedLastFirstWhileTheParentIsWhole) {
    uint32_t parent = Make();
    uint32_t c1 = Make(parent, 0, 1);
    uint32_t c2 = Make(parent, 0, 2);
    uint32_t c3 = Make(parent, 0, 3);
    std::vector<uint32_t> destroyingSeen;
    T().hooks[parent] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
            auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            // The parent also gets FRAME_MSG_CHILD_NOTIFY for other notifications, so the id
            // inside the message has to be checked as well.
            if (msg->notifyId == FRAME_NOTIFY_DESTROYING) {
                destroyingSeen.push_back(msg->frameId);
                EXPECT_TRUE(FrameIsDestroying(parent)) << "the parent is marked destroying";
                EXPECT_TRUE(FrameIsValid(parent));
            }
        }
        return ~0u;
    };
    T().log.clear();
    FrameDestroy(parent);
    EXPECT_EQ(destroyingSeen, (std::vector<uint32_t>{c3, c2, c1}));
    // The parent's own destroy message comes after every child's.
    size_t parentDestroy = 0, lastChildDestroy = 0;
    // Each match overwrites the index, so lastChildDestroy ends on the latest child. Both indices
    // start at 0, so a log without the parent's destroy message fails the comparison instead of
    // passing.
    for (size_t i = 0; i < T().log.size(); ++i) {
        if (T().log[i].msgId != FRAME_MSG_DESTROY)
            continue;
        (T().log[i].frameId == parent ? parentDestroy : lastChildDestroy) = i;
    }
    EXPECT_GT(parentDestroy, lastChildDestroy);
}

// FRAME_STATE_DESTROYING is set before the notification is sent, so the FrameDestroy made from
// inside it returns without starting a second destruction.
TEST_F(FrameLife, DestroyedDuringItsOwnDestroyingNotificationIsDestroyedOnce) {
    uint32_t id = Make();
    T().hooks[id] = [id](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_NOTIFY &&
            static_cast<const FrameNotifyMsg*>(arg)->notifyId == FRAME_NOTIFY_DESTROYING)
            FrameDestroy(id);
        return ~0u;
    };
    FrameDestroy(id);
    EXPECT_FALSE(FrameIsValid(id));
    EXPECT_EQ(Count(id, FRAME_MSG_DESTROY), 1u);
    // The log was not cleared after Make, so the created notification is one of the two.
    EXPECT_EQ(Count(id, FRAME_MSG_NOTIFY), 2u) << "created, then destroying: no second destroying";
}

// Covers a later moment than the notification: the chain is already being taken down when the
// request arrives by way of the parent. A nested destruction here would release the id and pool
// the record while the outer one still uses both.
TEST_F(FrameLife, DestroyedAgainFromItsDestroyMessagesIsDestroyedOnce) {
    uint32_t parent = Make();
    uint32_t child = Make(parent, 0, 1);
    // The child tells its parent it is going, and the parent answers by destroying it.
    T().hooks[child] = [](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DESTROY)
            FrameNotify(hdr->frameId, FRAME_NOTIFY_EX, 0, 0);
        return ~0u;
    };
    // The child's notification arrives here because the child leaves it unconsumed. The destroy
    // call then runs nested inside the child's own FRAME_MSG_DESTROY.
    T().hooks[parent] = [child](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
            static_cast<const FrameNotifyMsg*>(arg)->notifyId == FRAME_NOTIFY_EX)
            FrameDestroy(child);
        return ~0u;
    };
    FrameDestroy(child);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_TRUE(FrameIsValid(parent));
    EXPECT_EQ(Count(child, FRAME_MSG_DESTROY), 1u);
}

// Behaves like LogProc but has its own address, so FrameHasClass can tell whether this particular
// class was carried over into a recycled record.
uint32_t ExtraProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return LogProc(hdr, arg, out);
}

// A destroyed frame's record is handed to the next frame made: nothing of the old frame may
// reach the new one (classes, listeners, children, codes, names, timers, values).
TEST_F(FrameLife, ARecycledRecordCarriesNothingOfTheFrameBefore) {
    // Any id from FRAME_MSG_EX up can be broadcast; the old frame listens to it and the new one
    // must not.
    const uint32_t ID = 0x10000007;
    uint32_t parent = Make();
    uint32_t other = Make();
    // The steps from here to FrameSetDepth give the old frame something in each place a record
    // could leak from: two extra classes, a listener, a child, a timer, a user value, a depth and
    // a name.
    uint32_t old = Make(parent, 0, 7, RootedProc, u"Kept");
    FrameAddClass(old, ExtraProc, 0);
    FrameRegisterMsg(old, ID);
    uint32_t child = Make(old, 0, 3);
    FrameSetDepth(child, 4);
    FrameSetTimer(old, 5, 0.01f);
    FrameSetUserData(old, 99);
    FrameSetDepth(old, 2);
    // Kept only to compare addresses. The record is reset in place when it goes to the pool, so
    // its contents must not be read through this pointer as the old frame's.
    const Frame* record = FrameLookup(old);
    // The child's record enters the pool first and the old frame's last. Take pops from the back,
    // so the very next frame made receives the old frame's record.
    FrameDestroy(old);

    uint32_t fresh = Make(other, 0, 9);
    ASSERT_EQ(FrameLookup(fresh), record) << "the test needs the record to be reused";
    const Frame* f = FrameLookup(fresh);
    // The pool hands over vectors with their storage but no elements, so the only class here is
    // the one the new frame was made with.
    EXPECT_EQ(f->classes.size(), 1u);
    EXPECT_EQ(FrameHasClass(fresh, ExtraProc), 0u);
    EXPECT_EQ(FrameHasClass(fresh, FrameRootProc), 0u);
    EXPECT_TRUE(f->broadcasts.empty());
    EXPECT_EQ(f->depth, 0);
    EXPECT_EQ(FrameGetUserData(fresh), 0u);
    EXPECT_EQ(FrameGetParent(fresh), other);
    for (uint32_t relation : {FRAME_REL_FIRST_CHILD, FRAME_REL_LAST_CHILD, FRAME_REL_FIRST_BY_DEPTH,
                              FRAME_REL_LAST_BY_DEPTH})
        EXPECT_EQ(FrameGetRelation(fresh, relation, 0), 0u) << relation;
    // The record now lives under another parent, so a link left behind in the old parent's code or
    // name lookup would answer with the new frame.
    EXPECT_EQ(FrameGetChild(parent, 7), 0u);
    EXPECT_EQ(IFrameFindChildByName(FrameLookup(parent), StrHashI(u"kept")), nullptr);
    EXPECT_EQ(FrameGetChild(other, 9), fresh);
    EXPECT_EQ(FrameIsNamed(fresh, u"Kept"), 0u);

    T().log.clear();
    // Leftover listeners and timers would not show in the record's fields checked above, so they
    // are provoked: one broadcast, then a step that gives an old timer the chance to fire.
    FrameBroadcastMsg(ID, nullptr, nullptr);
    Step(100);
    EXPECT_EQ(Count(fresh, ID), 0u) << "the old frame's listener is gone";
    EXPECT_EQ(Count(fresh, FRAME_MSG_TIMER), 0u) << "the old frame's timer is gone";

    // Its child code run starts over: a later frame of the code comes after it.
    uint32_t second = Make(other, 0, 9);
    EXPECT_EQ(FrameGetChild(other, 9), fresh);
    // Removing the first frame of a code has to bring the next one forward, not empty the code.
    FrameDestroy(fresh);
    EXPECT_EQ(FrameGetChild(other, 9), second);
}

// FrameCloseRecord asks twice: FRAME_MSG_CLOSE_QUERY goes to the frame itself, then the close
// notification goes to the frame and on to its parent. A non-zero veto after either stops it, and
// only then is FrameDestroyRecord skipped.
TEST_F(FrameLife, CloseVetoesAndCloseRequests) {
    struct Case {
        const char* name;
        bool vetoQuery;
        bool vetoNotify;
        bool parentVetoes;
        bool gone;
        // How many close notifications the frame itself sees. It is 0 when the query vetoes,
        // because FrameCloseRecord returns before it notifies, and 1 in the other cases even when
        // the close is refused.
        unsigned closeNotifications;
    };
    const Case cases[] = {
        {"no veto", false, false, false, true, 1},
        {"message 7 vetoes", true, false, false, false, 0},
        {"own notification vetoes", false, true, false, false, 1},
        {"parent vetoes", false, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t parent = Make();
        uint32_t id = Make(parent);
        unsigned requests = 0;
        T().hooks[id] = [&](const FrameMsgHdr* hdr, const void* arg, void* out) -> uint32_t {
            // For the query, the out pointer is the veto itself.
            if (hdr->msgId == FRAME_MSG_CLOSE_QUERY && c.vetoQuery)
                *static_cast<uint32_t*>(out) = 1;
            if (hdr->msgId == FRAME_MSG_NOTIFY) {
                auto* msg = static_cast<const FrameNotifyMsg*>(arg);
                // For a notification the veto travels as an address in param2. Its out pointer has
                // another meaning: writing there marks the notification consumed, and the parent
                // would not hear it.
                if (msg->notifyId == FRAME_NOTIFY_CLOSE) {
                    ++requests;
                    if (c.vetoNotify)
                        *reinterpret_cast<uint32_t*>(msg->param2) = 1;
                }
            }
            return ~0u;
        };
        // Shows that the parent can refuse through the same veto variable, since the
        // notification's param2 reaches it unchanged.
        T().hooks[parent] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && c.parentVetoes) {
                auto* msg = static_cast<const FrameNotifyMsg*>(arg);
                if (msg->notifyId == FRAME_NOTIFY_CLOSE)
                    *reinterpret_cast<uint32_t*>(msg->param2) = 1;
            }
            return ~0u;
        };
        FrameClose(id);
        EXPECT_EQ(!FrameIsValid(id), c.gone);
        EXPECT_EQ(requests, c.closeNotifications);
        // The hooks refer to requests and c, which end with this pass of the loop, and the destroy
        // below sends more messages. They are removed first.
        T().hooks.clear();
        // Also takes along the child in the three cases where the close was refused, so each case
        // starts with neither frame left.
        FrameDestroy(parent);
    }
}

// The state bit means hidden, so a clear bit counts as shown. FrameShow(id, 1) on a new frame
// finds the bit clear, which already matches, and returns 1 unsent. The first FrameShow(id, 0)
// toggles the bit and sends; the second finds a match and sends nothing.
TEST_F(FrameLife, ShowAndEnableSendOnlyOnChange) {
    uint32_t id = Make();
    T().log.clear();
    EXPECT_EQ(FrameShow(id, 1), 1u) << "already shown: nothing sent";
    EXPECT_TRUE(MsgsOf(id).empty());
    FrameShow(id, 0);
    FrameShow(id, 0);
    EXPECT_EQ(Count(id, FRAME_MSG_SHOWN), 1u);
    EXPECT_EQ(FrameIsShown(id), 0u);
    // FrameEnable takes the same path with its own bit and message, so the hidden state from above
    // does not affect it.
    FrameEnable(id, 0);
    EXPECT_EQ(Count(id, FRAME_MSG_ENABLED), 1u);
    EXPECT_EQ(FrameIsEnabled(id), 0u);
}

// FrameIsShown reads the frame's own bit only, while FrameIsVisible and FrameIsEnabledInHierarchy
// walk up the parents at the time of the call.
TEST_F(FrameLife, HierarchyQueries) {
    uint32_t grand = Make();
    uint32_t parent = Make(grand);
    uint32_t child = Make(parent);
    FrameShow(grand, 0);
    EXPECT_EQ(FrameIsShown(child), 1u);
    EXPECT_EQ(FrameIsVisible(child), 0u) << "a hidden grandparent hides the child";
    // The enabled walk tests the frame's own disabled bit and then stops at a popup or overlay, so
    // the disabled owner is never reached from the popup.
    uint32_t owner = Make();
    uint32_t popup = Make(owner, FRAME_STYLE_POPUP);
    FrameEnable(owner, 0);
    EXPECT_EQ(FrameIsEnabledInHierarchy(popup), 1u) << "a popup stands for itself";
    // Made after the owner was disabled: the answer comes from the walk, not from something handed
    // to the children when FrameEnable ran.
    uint32_t inner = Make(owner);
    EXPECT_EQ(FrameIsEnabledInHierarchy(inner), 0u);
}

// Neither FrameShow nor FrameEnable is called here, so the two state bits can only come from the
// style flags.
TEST_F(FrameLife, StylesAtCreationBecomeState) {
    uint32_t id = Make(0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_EQ(FrameIsShown(id), 0u);
    EXPECT_EQ(FrameIsEnabled(id), 0u);
}

// A zero id trips the caller's own check, whose text is "frameId". A non-zero id that names no
// frame gets past that and fails in the lookup instead. The patterns are regular expressions,
// hence the escaped parentheses.
TEST_F(FrameLife, ZeroIdIsAProgrammingError) {
    EXPECT_DEATH(FrameDestroy(0), "frameId");
    EXPECT_DEATH(FrameShow(0, 1), "frameId");
    EXPECT_DEATH(FrameGetParent(12345), "Validate\\(id\\)");
}

// Dispatch -----------------------------------------------------------------------------------

using FrameDispatch = FrameTest;

// Messages seen by TopP and BaseB in the order they arrived, as a letter and the message number:
// "B9" is message 9 reaching BaseB. The list is static, so a test clears it before use.
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

uint32_t BaseB(const FrameMsgHdr* hdr, const void* arg, void* out);

// Top class of a chain: it names BaseB as its base by writing through the pointer in the query's
// argument. For FRAME_MSG_EX it adds 7 to whatever the class below returns, so the sum shows that
// both ran.
uint32_t TopP(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Trace().push_back("P" + std::to_string(hdr->msgId));
    if (hdr->msgId == FRAME_MSG_BASE_QUERY)
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BaseB;
    if (hdr->msgId == FRAME_MSG_EX)
        return 7 + FrameDefProc(hdr, arg, out);
    return FrameDefProc(hdr, arg, out);
}

// Middle of the chain, with FrameRootProc named as its own base.
uint32_t BaseB(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Trace().push_back("B" + std::to_string(hdr->msgId));
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseFlags = 0x5;
    }
    // Sends a message to the frame while its chain is half built. The class above has not been
    // created yet, so only this class may receive it.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSendMsg(hdr->frameId, FRAME_MSG_EX + 1, nullptr, nullptr);
    // Returns without FrameDefProc, so the message ends here and FrameRootProc does not see it.
    if (hdr->msgId == FRAME_MSG_EX)
        return 100;
    return FrameDefProc(hdr, arg, out);
}

// Classes are found from the top down, since each one names the next, but created from the base
// up, so a class can rely on its base being ready. "B71" is the FRAME_MSG_EX + 1 sent from BaseB's
// create handler, between "B9" and "P9" and with no "P71".
TEST_F(FrameDispatch, ChainIsQueriedTopFirstAndCreatedBaseFirst) {
    Trace().clear();
    uint32_t id = FrameCreate(0, 0, 0, TopP, 0, nullptr);
    std::vector<std::string> expected = {"P5",  "P4", "B5",  "B4",  "B9",
                                         "B71", "P9", "P47", "B47", "P10"};
    // Compares only as many entries as are expected and leaves out whatever follows "P10". The
    // minimum keeps a trace that is too short from being read past its end; it then fails the
    // comparison.
    std::vector<std::string> got(Trace().begin(),
                                 Trace().begin() + long(std::min(Trace().size(), expected.size())));
    EXPECT_EQ(got, expected) << "message 5 before 4; the base is created first and a message "
                                "from its create handler reaches it, not P";
    Trace().clear();
    // BaseB answers 100 and TopP adds 7 to it.
    EXPECT_EQ(FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr), 107u)
        << "P then B through FrameDefProc";
    EXPECT_EQ(FrameHasClass(id, BaseB), 1u);
    EXPECT_EQ(FrameHasClass(id, FrameRootProc), 1u);
}

// The last field of each hand-made header is the slot of the class that is speaking, and
// FrameDefProc goes on from the slot below. Slot 0 has nothing below it, so the result is 0.
TEST_F(FrameDispatch, DefProcFromTheBaseAndForCreateAndDestroyCallsNothing) {
    uint32_t id = Make(0, 0, 0, RootedProc);
    Frame* frame = FrameLookup(id);
    FrameMsgHdr hdr = {id, FRAME_MSG_EX, &frame->classes[0].param, 0, 0, 0};
    EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0u);
    T().log.clear();
    // Slot 1 does have a base below it. Create and destroy are sent to each class by the chain
    // itself, so handing them on here would deliver them to the base twice.
    hdr = {id, FRAME_MSG_CREATE, &frame->classes[1].param, 0, 0, 1};
    EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0u);
    hdr.msgId = FRAME_MSG_DESTROY;
    EXPECT_EQ(FrameDefProc(&hdr, nullptr, nullptr), 0u);
    EXPECT_TRUE(T().log.empty());
}

// Writing non-zero to the out pointer of FRAME_MSG_NOTIFY consumes the notification, and the
// parent then gets no FRAME_MSG_CHILD_NOTIFY. Without that write the parent would get one for the
// child's creation.
TEST_F(FrameDispatch, ConsumedNotificationDoesNotReachTheParent) {
    uint32_t parent = Make();
    T().any = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_NOTIFY)
            *static_cast<uint32_t*>(out) = 1;
        return ~0u;
    };
    T().log.clear();
    Make(parent);
    T().any = nullptr;
    EXPECT_EQ(Count(parent, FRAME_MSG_CHILD_NOTIFY), 0u);
}

// Setting a null procedure sends the old class its destroy message but keeps the slot, so the
// indices of other classes hold. Removing a slot is another matter: only the last one may go.
TEST_F(FrameDispatch, SetClassWithNullEmptiesTheSlot) {
    uint32_t id = Make();
    uint32_t index = FrameAddClass(id, RootedProc, 0);
    EXPECT_EQ(index, 1u);
    T().log.clear();
    FrameSetClass(id, index, nullptr, 0);
    EXPECT_EQ(MsgsOf(id), (std::vector<uint32_t>{FRAME_MSG_DESTROY}));
    T().log.clear();
    FrameSendMsg(id, FRAME_MSG_EX, nullptr, nullptr);
    EXPECT_EQ(MsgsOf(id), (std::vector<uint32_t>{FRAME_MSG_EX})) << "the empty slot is skipped";
    FrameRemoveClass(id, index);
    // One class is left after the removal above, so the only index accepted now would be 0.
    EXPECT_DEATH(FrameRemoveClass(id, 5), "index == m_classes.Count\\(\\) - 1");
}

// A chain top -> middle -> base whose middle class says it reacts to message 35 only.
struct PassSeen {
    std::string proc;
    uint32_t msgId;
    // Address of the param inside the class's slot. Comparing addresses shows that the header was
    // made for that slot, which equal values would not.
    uintptr_t* param;
    uint32_t flags;
    // Holds the slot's index in these chains: 1 for the middle class and 0 for the base.
    uint32_t reserved;
    // Lets whole traces be compared in one EXPECT_EQ, every field of the header included.
    bool operator==(const PassSeen&) const = default;
};

std::vector<PassSeen>& PassTrace() {
    static std::vector<PassSeen> trace;
    return trace;
}

// Names no base of its own, so the chain ends here. It answers FRAME_MSG_EX + 3 with 42, which
// lets a test see that the base's result comes back through the classes above.
uint32_t PassBase(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != FRAME_MSG_CLASS_START && hdr->msgId != FRAME_MSG_BASE_QUERY)
        PassTrace().push_back({"base", hdr->msgId, hdr->param, hdr->classFlags, hdr->reserved});
    if (hdr->msgId == FRAME_MSG_BASE_QUERY)
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseFlags = 0x6;
    return hdr->msgId == FRAME_MSG_EX + 3 ? 42 : FrameDefProc(hdr, arg, out);
}

// Declares at class start which messages it reacts to, so that delivery may go straight past it
// for others. It records each message that does reach it, which makes a skipped call visible as a
// missing entry.
uint32_t PassMiddle(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        const uint32_t handled[] = {FRAME_MSG_HOVER};
        // The declaration belongs to the procedure, not to one frame. The last argument says
        // whether ids from FRAME_MSG_EX up are handed on too: with true they go past this class,
        // with false it is called for them.
        FrameDeclareHandled(PassMiddle, handled, 1, true);
    }
    if (hdr->msgId == FRAME_MSG_BASE_QUERY)
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = PassBase;
    else if (hdr->msgId != FRAME_MSG_CLASS_START)
        PassTrace().push_back({"middle", hdr->msgId, hdr->param, hdr->classFlags, hdr->reserved});
    return FrameDefProc(hdr, arg, out);
}

// Stands in for PassMiddle in the same slot but declares nothing, so it has to be called for each
// message.
uint32_t PassOther(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != FRAME_MSG_CLASS_START)
        PassTrace().push_back({"other", hdr->msgId, hdr->param, hdr->classFlags, hdr->reserved});
    return FrameDefProc(hdr, arg, out);
}

// Records nothing and passes everything on, so the traces hold only the two classes below it.
uint32_t PassTop(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = PassMiddle;
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseFlags = 0x10;
    }
    return FrameDefProc(hdr, arg, out);
}

TEST_F(FrameDispatch, AClassGoesPastOnlyWhatItDeclaredItHandsOn) {
    const uint32_t id = FrameCreate(0, 0, 0, PassTop, 0, nullptr);
    Frame* frame = FrameLookup(id);
    // Slot 0 is the base, 1 the middle and 2 the top; the indices used below depend on this.
    ASSERT_EQ(frame->classes.size(), 3u);
    uintptr_t* const baseParam = &frame->classes[0].param;
    uintptr_t* const middleParam = &frame->classes[1].param;
    const uint32_t baseFlags = frame->classes[0].flags;
    const uint32_t middleFlags = frame->classes[1].flags;
    struct Case {
        uint32_t msgId;
        bool middleSees;
    };
    // 35 is declared; 47 and the own ids are handed on; 64 to 69 are never gone past.
    for (const Case& c : {Case{FRAME_MSG_HOVER, true}, Case{FRAME_MSG_NOTIFY, false},
                          Case{65, true}, Case{FRAME_MSG_EX + 3, false}}) {
        PassTrace().clear();
        uint32_t consumed = 0;
        // The result must be the same on both routes: 42 from the base for FRAME_MSG_EX + 3 and 0
        // for the others, whether or not the middle class was called.
        const uint32_t result = IFrameDeliver(FrameLookup(id), c.msgId, nullptr, &consumed);
        std::vector<PassSeen> expected;
        if (c.middleSees)
            expected.push_back({"middle", c.msgId, middleParam, middleFlags, 1});
        // The base sees the same header whether the middle passed it on or was gone past.
        expected.push_back({"base", c.msgId, baseParam, baseFlags, 0});
        EXPECT_EQ(PassTrace(), expected) << "message " << c.msgId;
        EXPECT_EQ(result, c.msgId == FRAME_MSG_EX + 3 ? 42u : 0u) << "message " << c.msgId;
    }
    // Another procedure in the middle's slot hands nothing on by declaration.
    FrameSetClass(id, 1, PassOther, 0);
    // Replacing the class sends messages of its own, so the trace is emptied before the one that
    // counts.
    PassTrace().clear();
    EXPECT_EQ(FrameSendMsg(id, FRAME_MSG_EX + 3, nullptr, nullptr), 42u);
    ASSERT_EQ(PassTrace().size(), 2u);
    EXPECT_EQ(PassTrace()[0].proc, "other");
    // And the declaring procedure put back in the slot is gone past again.
    FrameSetClass(id, 1, PassMiddle, 0);
    PassTrace().clear();
    EXPECT_EQ(FrameSendMsg(id, FRAME_MSG_EX + 3, nullptr, nullptr), 42u);
    ASSERT_EQ(PassTrace().size(), 1u);
    EXPECT_EQ(PassTrace()[0].proc, "base");
    FrameDestroy(id);

    // On top of its own chain, it is gone past for a delivered message; declared as answering
    // the ids from FRAME_MSG_EX up, it sees those.
    const uint32_t handled[] = {FRAME_MSG_HOVER};
    // Replaces the declaration made at class start. PassMiddle had its class start with the
    // earlier frame and does not get another for the next one, so this version stays in force.
    FrameDeclareHandled(PassMiddle, handled, 1, false);
    const uint32_t own = FrameCreate(0, 0, 0, PassMiddle, 0, nullptr);
    Frame* ownFrame = FrameLookup(own);
    PassTrace().clear();
    // Here PassMiddle is the topmost class, and delivery still starts at the base below it.
    IFrameDeliver(ownFrame, FRAME_MSG_NOTIFY, nullptr, nullptr);
    EXPECT_EQ(PassTrace(),
              (std::vector<PassSeen>{{"base", FRAME_MSG_NOTIFY, &ownFrame->classes[0].param,
                                      ownFrame->classes[0].flags, 0}}));
    PassTrace().clear();
    EXPECT_EQ(FrameSendMsg(own, FRAME_MSG_EX + 3, nullptr, nullptr), 42u);
    EXPECT_EQ(PassTrace().size(), 2u) << "the middle sees its own ids";
    FrameDestroy(own);
    // The declaration outlives the frame, so the usual one is put back for any later user of
    // PassMiddle.
    FrameDeclareHandled(PassMiddle, handled, 1, true);
}

std::vector<uintptr_t>& Shutdowns() {
    static std::vector<uintptr_t> list;
    return list;
}

// Records its own address at class shutdown, so the list shows both how often and in which order
// the classes were shut down.
uint32_t ShutA(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
        Shutdowns().push_back(reinterpret_cast<uintptr_t>(&ShutA));
    return FrameDefProc(hdr, arg, out);
}

uint32_t ShutB(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
        Shutdowns().push_back(reinterpret_cast<uintptr_t>(&ShutB));
    return FrameDefProc(hdr, arg, out);
}

// Class shutdown runs when ReleaseId brings the live count to 0, which needs the root gone too.
// Three frames use two procedures, so two entries are expected. Which of the two has the higher
// address is up to the linker, so only the order of the entries is compared.
TEST_F(FrameDispatch, LastFrameGoneShutsEveryClassDownOnceInDescendingAddressOrder) {
    Shutdowns().clear();
    Make(0, 0, 0, ShutA);
    Make(0, 0, 0, ShutB);
    Make(0, 0, 0, ShutA);
    IFrameSystemStop();
    ASSERT_EQ(Shutdowns().size(), 2u);
    EXPECT_GT(Shutdowns()[0], Shutdowns()[1]);
    // The stop left no frames at all, not even the root, so the system is started again before the
    // test ends.
    IFrameSystemStart(1024, 768);
}

// Receivers change while the broadcast runs. The first handler unregisters b before its turn and
// adds a new listener, and c destroys itself on receipt. So the first round reaches a and c, and
// the second reaches a and the late frame.
TEST_F(FrameDispatch, BroadcastsInRegistrationOrderWhileReceiversChange) {
    uint32_t a = Make(), b = Make(), c = Make();
    const uint32_t ID = 0x10000001;
    FrameRegisterMsg(a, ID);
    FrameRegisterMsg(b, ID);
    FrameRegisterMsg(b, ID);
    FrameRegisterMsg(c, ID);
    uint32_t late = 0;
    T().hooks[a] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == ID) {
            // b was registered twice, and this single call undoes both: b appears in neither
            // round.
            FrameUnregisterMsg(b, ID);
            late = Make();
            FrameRegisterMsg(late, ID);
        }
        return ~0u;
    };
    T().hooks[c] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == ID)
            FrameDestroy(c);
        return ~0u;
    };
    T().log.clear();
    FrameBroadcastMsg(ID, nullptr, nullptr);
    std::vector<uint32_t> receivers;
    for (const Msg& m : T().log) {
        if (m.msgId == ID)
            receivers.push_back(m.frameId);
    }
    EXPECT_EQ(receivers, (std::vector<uint32_t>{a, c})) << "b was unregistered before its turn; "
                                                           "the late frame waits";
    // With the hooks left in place, the second broadcast would make and register yet another frame
    // from a's handler.
    T().hooks.clear();
    T().log.clear();
    FrameBroadcastMsg(ID, nullptr, nullptr);
    receivers.clear();
    for (const Msg& m : T().log) {
        if (m.msgId == ID)
            receivers.push_back(m.frameId);
    }
    EXPECT_EQ(receivers, (std::vector<uint32_t>{a, late}));
    // One below the first id open to broadcasts, which is the nearest value that must be refused.
    EXPECT_DEATH(FrameBroadcastMsg(FRAME_MSG_EX - 1, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
}

// A handler broadcasting again, at two depths: each broadcast walks its own listeners to the end.
TEST_F(FrameDispatch, NestedBroadcastsEachWalkTheirOwnListeners) {
    uint32_t a = Make(), b = Make(), c = Make(), d = Make();
    const uint32_t ONE = 0x10000001, TWO = 0x10000002;
    FrameRegisterMsg(a, ONE);
    FrameRegisterMsg(b, ONE);
    FrameRegisterMsg(c, TWO);
    FrameRegisterMsg(d, TWO);
    bool first = true;
    T().hooks[a] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == ONE && first) {
            // Cleared before the nested broadcast. Otherwise a and c would keep calling each other
            // without end.
            first = false;
            FrameBroadcastMsg(TWO, nullptr, nullptr);
        }
        return ~0u;
    };
    T().hooks[c] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == TWO)
            FrameBroadcastMsg(ONE, nullptr, nullptr);
        return ~0u;
    };
    T().log.clear();
    FrameBroadcastMsg(ONE, nullptr, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> received;
    for (const Msg& m : T().log)
        if (m.msgId == ONE || m.msgId == TWO)
            received.push_back({m.frameId, m.msgId});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{a, ONE}, {c, TWO}, {a, ONE},
                                                                 {b, ONE}, {d, TWO}, {b, ONE}};
    EXPECT_EQ(received, expected);
    T().hooks.clear();
}

// Relations ----------------------------------------------------------------------------------

using FrameRelations = FrameTest;

// Names are matched without regard to case, and the first frame of a name owns it. Destroying the
// second frame must not free a name it never held.
TEST_F(FrameRelations, ChildCodesNamesAndOrders) {
    uint32_t parent = Make();
    uint32_t first = Make(parent, 0, 10, LogProc, u"Same");
    uint32_t second = Make(parent, 0, 11, LogProc, u"same");
    EXPECT_EQ(FrameGetChild(parent, 11), second);
    EXPECT_EQ(FrameGetChild(0, 0), parent) << "parent 0 means the root";
    Frame* p = FrameLookup(parent);
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"SAME")), FrameLookup(first));
    FrameDestroy(second);
    EXPECT_EQ(FrameGetChild(parent, 11), 0u) << "gone in the same tick";
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"same")), FrameLookup(first));
    FrameDestroy(first);
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"same")), nullptr);
}

// Hundreds of children coming and going in a scattered order, several under one code: every
// code answers its first frame still there, and a code whose frames are gone answers none.
TEST_F(FrameRelations, ChildCodesFollowManyFramesComingAndGoing) {
    uint32_t parent = Make();
    uint32_t other = Make();
    std::map<uint32_t, std::vector<uint32_t>> byCode; // in creation order
    for (uint32_t n = 0; n < 600; ++n) {
        // 7919 leaves 319 modulo 400, which shares no factor with 400. So the first 400 values of
        // n hit each code once in scattered order, and the last 200 repeat the codes of the first
        // 200. As n and n + 400 agree modulo 5, both frames of a repeated code go under the same
        // parent.
        const uint32_t code = (n * 7919u) % 400; // some codes twice
        byCode[code].push_back(Make(n % 5 ? parent : other, 0, code));
    }
    // Works out the expected answer from the plain lists: the oldest remaining frame of the code
    // under each parent, or 0 when there is none. A failing ASSERT_EQ leaves only this lambda, not
    // the test.
    auto check = [&](const char* when) {
        for (const auto& [code, ids] : byCode) {
            uint32_t underParent = 0, underOther = 0;
            for (uint32_t id : ids) {
                uint32_t& first = FrameGetParent(id) == parent ? underParent : underOther;
                if (!first)
                    first = id;
            }
            ASSERT_EQ(FrameGetChild(parent, code), underParent) << when << " code " << code;
            ASSERT_EQ(FrameGetChild(other, code), underOther) << when << " code " << code;
        }
    };
    check("made");
    for (uint32_t round = 0; round < 3; ++round) {
        for (auto& [code, ids] : byCode) {
            // Picks a third of the codes per round: those leaving 0 modulo 3 first, then 2, then
            // 1. Over the three rounds each code that has frames loses one.
            if (ids.empty() || (code + round) % 3)
                continue;
            // For code 4 with two frames this gives 4 / 3 = 1, the later one; for code 7 it gives
            // 2 % 2 = 0, the first, whose place the other must then take.
            const size_t at = (code / 3) % ids.size(); // the first, a middle or the last
            // No step runs in this test, so a destroyed id is not given out again and each id in
            // the lists stays unique.
            FrameDestroy(ids[at]);
            ids.erase(ids.begin() + long(at));
        }
        check("after a round of destroys");
        for (uint32_t n = 0; n < 40; ++n) {
            // 40 different codes per round, some with frames and some just emptied, so both adding
            // to a run and starting one again are covered.
            const uint32_t code = (n * 31u + round) % 400;
            byCode[code].push_back(Make(n % 2 ? parent : other, 0, code));
        }
        check("after a round of additions");
    }
}

// A frame holds at most one name, and a name has one owner among the children of a parent. Setting
// a name gives up the old one first, whether or not the new one can be had.
TEST_F(FrameRelations, NamingAnExistingFrame) {
    FrameSetName(0, u"SCREEN");
    EXPECT_EQ(IFrameFindChildByName(nullptr, StrHashI(u"screen")), FrameGetRoot())
        << "the root is found by the name given after creation";
    EXPECT_EQ(FrameIsNamed(0, u"Screen"), 1u);

    uint32_t parent = Make();
    uint32_t frame = Make(parent, 0, 10, LogProc, u"Old");
    uint32_t sibling = Make(parent, 0, 11, LogProc, u"Taken");
    Frame* p = FrameLookup(parent);
    FrameSetName(frame, u"New");
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"new")), FrameLookup(frame));
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"old")), nullptr) << "the old name is let go";
    EXPECT_EQ(FrameIsNamed(frame, u"Old"), 0u);

    // The name differs only in case from the sibling's, so it is refused. The frame ends up with
    // no name at all, because "New" was already given up.
    FrameSetName(frame, u"taken");
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"TAKEN")), FrameLookup(sibling))
        << "the first frame of a name keeps it";
    EXPECT_EQ(FrameIsNamed(frame, u"Taken"), 0u);
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"new")), nullptr);

    FrameSetName(frame, nullptr);
    FrameDestroy(sibling);
    EXPECT_EQ(IFrameFindChildByName(p, StrHashI(u"taken")), nullptr);
    FrameSetName(frame, u"Taken");
    EXPECT_EQ(FrameIsNamed(frame, u"taken"), 1u) << "a name set free can be taken";
}

// Children stand in two separate orders, by sibling place and by depth, and a change to one must
// leave the other alone. Within equal depths the one inserted last stands last.
TEST_F(FrameRelations, DepthOrderAndSiblingOrder) {
    uint32_t parent = Make();
    uint32_t a = Make(parent, 0, 1);
    uint32_t b = Make(parent, 0, 2);
    FrameSetDepth(b, 5);
    uint32_t c = Make(parent, 0, 3);
    auto depthOrder = [&] {
        std::vector<uint32_t> out;
        for (uint32_t f = FrameGetRelation(parent, 0, 0); f; f = FrameGetRelation(parent, 2, f))
            out.push_back(f);
        return out;
    };
    auto childOrder = [&] {
        std::vector<uint32_t> out;
        for (uint32_t f = FrameGetRelation(parent, 1, 0); f; f = FrameGetRelation(parent, 5, f))
            out.push_back(f);
        return out;
    };
    EXPECT_EQ(depthOrder(), (std::vector<uint32_t>{a, c, b}));
    FrameSetDepth(b, 0);
    EXPECT_EQ(depthOrder(), (std::vector<uint32_t>{a, c, b})) << "equal depth: re-inserted last";
    // With 0 as the sibling, order 1 moves the frame to the end and order 0 to the front.
    FrameSetSiblingOrder(a, 1, 0);
    EXPECT_EQ(childOrder(), (std::vector<uint32_t>{b, c, a}));
    FrameSetSiblingOrder(a, 0, 0);
    EXPECT_EQ(childOrder(), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(depthOrder(), (std::vector<uint32_t>{a, c, b})) << "the depth order is untouched";
    // Relation 7 is the last by depth. The last child in sibling order would be c, so the two
    // cannot be confused here.
    EXPECT_EQ(FrameGetRelation(parent, 7, 0), b);
    FrameSetDepth(b, 3);
    FrameSetDepth(c, -2);
    // Depths are now c -2, a 0 and b 3. The new child has depth 0, so it goes after a and before
    // b.
    const uint32_t d = Make(parent, 0, 4);
    EXPECT_EQ(depthOrder(), (std::vector<uint32_t>{c, a, d, b})) << "a new child among depths";
    EXPECT_EQ(FrameContains(parent, c), 1u);
    EXPECT_EQ(FrameContains(c, parent), 0u);
    // Id 0 is answered with "not contained" here instead of failing a check.
    EXPECT_EQ(FrameContains(parent, 0), 0u);
}

// A list that sorts many children reads them and sets their order in one pass each.
TEST_F(FrameRelations, ChildOrderIsReadAndSetAtOnce) {
    const uint32_t parent = Make();
    const uint32_t a = Make(parent), b = Make(parent), c = Make(parent), d = Make(parent);
    uint32_t ids[4] = {};
    ASSERT_EQ(FrameGetChildIds(parent, ids, 4), 4u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), (std::vector<uint32_t>{a, b, c, d}));
    EXPECT_EQ(FrameGetChildIds(parent, nullptr, 0), 4u) << "the count alone";
    // Only two of four children are listed: d and b come first, and a and c keep their order
    // behind them.
    const uint32_t listed[2] = {d, b};
    FrameSetChildOrder(parent, listed, 2);
    FrameGetChildIds(parent, ids, 4);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), (std::vector<uint32_t>{d, b, a, c}))
        << "the listed first, the rest in their order";
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(FrameGetChildAt(parent, i), ids[i]) << "place " << i;
    EXPECT_EQ(FrameGetChildAt(parent, 4), 0u) << "past the end";
    EXPECT_EQ(FrameGetRelation(parent, FRAME_REL_NEXT, b), a);
    EXPECT_EQ(FrameGetRelation(parent, FRAME_REL_PREVIOUS, c), a) << "the last child's neighbour";
    EXPECT_EQ(FrameGetRelation(parent, FRAME_REL_NEXT, c), 0u);
    // The depth order still follows creation, a, b, c, d, since setting the child order does not
    // touch it.
    EXPECT_EQ(FrameGetRelation(parent, FRAME_REL_PREVIOUS_BY_DEPTH, d), c) << "last by depth";
    const uint32_t stranger = Make(), twice[2] = {a, a};
    // The stranger is a child of the root, so it may not appear in this parent's list. A child
    // named twice is refused as well, as it cannot have two places.
    EXPECT_DEATH(FrameSetChildOrder(parent, &stranger, 1), "GetParent");
    EXPECT_DEATH(FrameSetChildOrder(parent, twice, 2), "twice");
}

// Hundreds of children made, moved, deepened and destroyed first to last, last to first and
// from the middle, in a scattered order: both orders always read as a plain list kept beside
// them says, by relation walks either way, by place and at once, and the parent still
// destroys what is left last first.
TEST_F(FrameRelations, ChildOrdersFollowLongRunsOfComingAndGoing) {
    const uint32_t parent = Make();
    std::vector<uint32_t> order, byDepth; // the plain lists
    std::map<uint32_t, int32_t> depthOf;
    // Inserts after all entries of the same depth, which is the rule the frames follow. The id's
    // depth has to be in depthOf before this is called.
    auto placeByDepth = [&](uint32_t id) {
        auto at = std::upper_bound(byDepth.begin(), byDepth.end(), depthOf[id],
                                   [&](int32_t d, uint32_t other) { return d < depthOf[other]; });
        byDepth.insert(at, id);
    };
    auto forget = [](std::vector<uint32_t>& list, uint32_t id) {
        list.erase(std::find(list.begin(), list.end(), id));
    };
    // A new frame has depth 0, so only another depth needs to be set. The list takes the final
    // depth at once, which gives the same place.
    auto make = [&](int32_t depth) {
        const uint32_t id = Make(parent);
        if (depth)
            FrameSetDepth(id, depth);
        depthOf[id] = depth;
        order.push_back(id);
        placeByDepth(id);
    };
    // Takes the id by value because callers pass elements of order itself, and erasing from that
    // list would change what a reference names.
    auto destroy = [&](uint32_t id) {
        FrameDestroy(id);
        forget(order, id);
        forget(byDepth, id);
    };
    auto walk = [&](uint32_t first, uint32_t step) {
        std::vector<uint32_t> out;
        for (uint32_t f = FrameGetRelation(parent, first, 0); f;
             f = FrameGetRelation(parent, step, f))
            out.push_back(f);
        return out;
    };
    auto check = [&](const char* when) {
        // One place more than needed, so the call has room to report a child too many. The spare
        // is dropped before the lists are compared.
        std::vector<uint32_t> ids(order.size() + 1, 0);
        ASSERT_EQ(FrameGetChildIds(parent, ids.data(), uint32_t(ids.size())), order.size()) << when;
        ids.pop_back();
        ASSERT_EQ(ids, order) << when << ": the child order read at once";
        ASSERT_EQ(walk(FRAME_REL_FIRST_CHILD, FRAME_REL_NEXT), order) << when;
        // Walked backwards and compared reversed, which catches a broken backward link that the
        // forward walk would not notice.
        std::vector<uint32_t> back = walk(FRAME_REL_LAST_CHILD, FRAME_REL_PREVIOUS);
        ASSERT_EQ(std::vector<uint32_t>(back.rbegin(), back.rend()), order) << when;
        ASSERT_EQ(walk(FRAME_REL_FIRST_BY_DEPTH, FRAME_REL_NEXT_BY_DEPTH), byDepth) << when;
        back = walk(FRAME_REL_LAST_BY_DEPTH, FRAME_REL_PREVIOUS_BY_DEPTH);
        ASSERT_EQ(std::vector<uint32_t>(back.rbegin(), back.rend()), byDepth) << when;
        for (size_t i = 0; i < order.size(); i += 7)
            ASSERT_EQ(FrameGetChildAt(parent, uint32_t(i)), order[i]) << when << ", place " << i;
    };
    // A fixed seed makes each run take the same steps, so a failure can be repeated. The shift
    // drops the low bits, which repeat after a short cycle in this kind of generator.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    // Every fiftieth child goes to depth 2, six of the 300, so the two orders differ from the
    // start.
    for (int n = 0; n < 300; ++n)
        make(n % 50 == 49 ? 2 : 0);
    check("made");
    // The two loops take 120 from the front and 40 from the back, which leaves 140 children for
    // the mixed rounds.
    for (int n = 0; n < 120; ++n)
        destroy(order.front());
    check("the first 120 destroyed first to last");
    for (int n = 0; n < 40; ++n)
        destroy(order.back());
    check("the last 40 destroyed last to first");
    for (int round = 0; round < 200; ++round) {
        const uint32_t pick = order[next(uint32_t(order.size()))];
        switch (next(6)) {
        case 0:
            destroy(pick);
            break;
        case 1:
            make(int32_t(next(3)) - 1);
            break;
        case 2: {
            const int32_t depth = int32_t(next(3)) - 1;
            FrameSetDepth(pick, depth);
            // Setting the depth a frame already has keeps its place; only a real change inserts it
            // again behind its equals.
            if (depthOf[pick] != depth) {
                depthOf[pick] = depth;
                forget(byDepth, pick);
                placeByDepth(pick);
            }
            break;
        }
        case 3: {
            const uint32_t sibling = order[next(uint32_t(order.size()))];
            // A frame cannot be placed after itself, and the list below would look for an entry it
            // has just removed.
            if (sibling == pick)
                break;
            FrameSetSiblingOrder(pick, FRAME_ORDER_AFTER, sibling);
            // Removed before the sibling is searched for, since erasing shifts the entries and
            // would spoil a position found earlier.
            forget(order, pick);
            order.insert(std::find(order.begin(), order.end(), sibling) + 1, pick);
            break;
        }
        case 4:
            // Placed after no sibling means first among the children.
            FrameSetSiblingOrder(pick, FRAME_ORDER_AFTER, 0);
            forget(order, pick);
            order.insert(order.begin(), pick);
            break;
        default:
            make(0);
            // Removes from the middle, while the front and back were covered by the runs above.
            destroy(order[order.size() / 2]);
            break;
        }
        check(("round " + std::to_string(round)).c_str());
    }
    // Taken from the middle, the end and the front, so the listed children move in both
    // directions.
    const uint32_t listed[3] = {order[5], order.back(), order[0]};
    FrameSetChildOrder(parent, listed, 3);
    std::vector<uint32_t> reordered(listed, listed + 3);
    for (uint32_t id : order)
        if (std::find(listed, listed + 3, id) == listed + 3)
            reordered.push_back(id);
    order = reordered;
    check("ordered at once");
    while (order.size() > 20)
        destroy(order.front());
    check("destroyed down to 20 first to last");
    std::vector<uint32_t> destroyed;
    // Only destroy messages caused by the parent's own end should count, not those of the many
    // children destroyed before it.
    T().log.clear();
    FrameDestroy(parent);
    for (const Msg& m : T().log)
        if (m.msgId == FRAME_MSG_DESTROY && m.frameId != parent)
            destroyed.push_back(m.frameId);
    EXPECT_EQ(destroyed, std::vector<uint32_t>(order.rbegin(), order.rend()))
        << "the parent destroys its children last first";
}

// The popup list runs from bottom to top, and the popup with child code 0xFFFFFFFF keeps the last
// place. The list reads first, second, tip after the third is made, then second, first, tip after
// first is activated. Activating second swaps those two back.
TEST_F(FrameRelations, PopupActivationKeepsTheTooltipOnTop) {
    uint32_t first = Make(0, FRAME_STYLE_POPUP);
    uint32_t tip = Make(0, FRAME_STYLE_POPUP, 0xFFFFFFFF);
    T().log.clear();
    uint32_t second = Make(0, FRAME_STYLE_POPUP);
    const auto& popups = IFramePopups();
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(popups.back()->id, tip) << "the tooltip stays topmost";
    EXPECT_EQ(popups[1]->id, second);
    EXPECT_EQ(Count(tip, FRAME_MSG_POPUP_ACTIVE), 1u) << "the active popup hears 0";
    T().log.clear();
    FrameActivate(first);
    EXPECT_EQ(IFramePopups()[1]->id, first);
    EXPECT_EQ(IFramePopups().back()->id, tip);
    EXPECT_EQ(Count(tip, FRAME_MSG_POPUP_ACTIVE), 1u);
    EXPECT_EQ(Count(first, FRAME_MSG_POPUP_ACTIVE), 1u);
    FrameActivate(second);
    // With the tooltip gone, second is really the last in the list, so destroying it tests what
    // becomes active next.
    FrameDestroy(tip);
    T().log.clear();
    FrameDestroy(second);
    EXPECT_EQ(IFramePopups().back()->id, first)
        << "destroying the active popup activates the one before";
    EXPECT_EQ(Count(first, FRAME_MSG_POPUP_ACTIVE), 1u);
}

// The two styles are refused together when the frame is made, before a test could get an id for
// it.
TEST_F(FrameRelations, PopupAndOverlayTogetherIsAnError) {
    EXPECT_DEATH(Make(0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY),
                 "A frame cannot be both a popup and an overlay.");
}

} // namespace
