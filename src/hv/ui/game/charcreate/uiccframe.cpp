// The character creation screen: six states, the pages each state shows, the buttons between
// them, the create request and the play request that follows a created character. Pages are
// made the first time their state shows and only hidden afterwards, so a page keeps what the
// player typed or picked when the player steps back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr uint32_t MSG_ITEM_CHANGED_A = 0x100000F5;
constexpr uint32_t MSG_ITEM_ADDED = 0x100000F6;
constexpr uint32_t MSG_ITEM_REMOVED = 0x100000F7;
constexpr uint32_t MSG_ITEM_CHANGED_B = 0x100000F9;
constexpr uint32_t MSG_GAME_STATE = 0x10000050;
constexpr uint32_t PREGAME_MSG_GET_CREATE_SLOT = 77;
constexpr uint32_t CANCEL_KIND_PLAY = 17;
constexpr uint32_t CREATE_ERROR_RETRY = 7; // the question dialog's first button
constexpr uint32_t FLAG_CANCELLED = 1;
constexpr uint32_t FLAG_PLAY_PENDING = 2;
constexpr uint32_t SLOT_ORDER_MAX = 256;
constexpr uint32_t ALL_STATES = 0x3F;
constexpr uint32_t TEXT_BASE_TITLE = 348;

struct StateRow {
    const char16_t* form;
    uint32_t title;
    uint32_t barText;
};
constexpr StateRow STATES[CHAR_CREATE_STATES] = {
    {u"CharCreate-StateChapterSelection", 362, 348},
    {u"CharCreate-StateProfession", 364, 349},
    {u"CharCreate-StateSex", 366, 351},
    {u"CharCreate-StateAppearance", 360, 346},
    {u"CharCreate-StateBody", 361, 347},
    {u"CharCreate-StateName", 365, 350},
};

// The kind decides which create parameter Make passes: pages and the bar get the context, help
// gets 0, a button its caption and the title an array of texts.
enum class Kind { PAGE, HELP, BAR, BUTTON, TITLE };
// A row's index in CHILDREN is also its child code, so rows must stay in step with the UI_CC
// codes. In the states mask, bit n stands for state n: 0x38 shows the doll in states 3, 4 and 5,
// and 0x1F shows the next button in 0 to 4.
struct ChildRow {
    const char16_t* name;
    Kind kind;
    FrameProc proc;
    uint32_t states; // bit per state
    bool dialog;
    uint32_t caption; // buttons
    uint32_t style;
    int32_t depth; // 0: left alone
};
// clang-format off
const ChildRow CHILDREN[UI_CC_PAGES] = {
    {u"Appearance",  Kind::PAGE,   UiCharCreateAppearanceProc, 1u << 3,             false, 0,   0,       0},
    {u"BodyScale",   Kind::PAGE,   UiCharCreateBodyScaleProc,  1u << 4,             false, 0,   0,       0},
    {u"CameraHelp",  Kind::HELP,   UiCharCreateCameraHelpProc, 1u << 5,             false, 0,   0,       0},
    {u"Chapter",     Kind::PAGE,   UiCharCreateChapterProc,    1u << 0,             false, 0,   0,       0},
    {u"Doll",        Kind::PAGE,   UiCharCreateDollProc,       0x38,                false, 0,   0,       0},
    {u"ItemColor",   Kind::PAGE,   UiCharCreateItemColorProc,  1u << 4,             false, 0,   0,       0},
    {u"Name",        Kind::PAGE,   UiCharCreateNameProc,       1u << 5,             true,  0,   0,       0},
    {u"Profession",  Kind::PAGE,   UiCharCreateProfessionProc, 1u << 1,             false, 0,   0,       0},
    {u"Sex",         Kind::PAGE,   UiCharCreateSexProc,        1u << 2,             true,  0,   0,       0},
    {u"State",       Kind::BAR,    UiCharCreateStateBarProc,   ALL_STATES,          false, 0,   0,       0},
    {u"StateCancel", Kind::BUTTON, UiCtlBtnProc,               1u << 0,             false, 27,  0x22000, 2},
    {u"StateCreate", Kind::BUTTON, UiCtlBtnProc,               1u << 5,             false, 447, 0x24000, 2},
    {u"StateNext",   Kind::BUTTON, UiCtlBtnProc,               0x1F,                false, 28,  0x24000, 2},
    {u"StatePrev",   Kind::BUTTON, UiCtlBtnProc,               0x3E,                false, 27,  0x22000, 2},
    {u"StateTitle",  Kind::TITLE,  UiCtlHeaderProc,            ALL_STATES,          false, 0,   0x24000, 1},
};
// clang-format on

bool SystemGetCharacter(unsigned index, uint8_t out[132]) {
    return NetCliGetCharacter(index, out);
}
uint32_t SystemPlayerAgent() {
    return CharCliGetPlayerAgentId();
}
// Both hooks are optional and set through UiCharCreateSetIconCache; while they are null the two
// functions below skip them.
void (*s_createOverlays)() = nullptr;
void (*s_releaseIcons)() = nullptr;
void SystemCreateOverlays() {
    if (s_createOverlays)
        s_createOverlays();
}
void SystemReleaseCaches() {
    CompositeReleaseCache();
    if (s_releaseIcons)
        s_releaseIcons();
}
std::u16string SystemSlotOrder() {
    // The preference may come back null, and a string must not be built from a null pointer.
    const char16_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
    return stored ? stored : u"";
}
void SystemSetSlotOrder(const std::u16string& order) {
    PrefSetString(PREF_STRING_SLOT_ORDER, order.c_str());
}
void SystemSetLastName(const char16_t* name) {
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
}
// Message 137's eight bytes of choice: the appearance word, then 0. Without a game connection
// the request cannot go out.
bool SystemSendCreate(const char16_t* name, uint32_t appearance) {
    if (!NetCliGetGameConnection())
        return false;
    uint8_t choice[8];
    StoreU32(choice, appearance);
    StoreU32(choice + 4, 0);
    MissionCliSendCreateCharacter(name, choice);
    return true;
}
// Filled by position, so the order here must match the fields of UiCharCreateNet.
const UiCharCreateNet SYSTEM_NET = {
    SystemGetCharacter, NetCliPlayCharacter, NetCliCancelTransactions, SystemSendCreate,
    SystemPlayerAgent,  SystemReleaseCaches, SystemCreateOverlays,     SystemSlotOrder,
    SystemSetSlotOrder, SystemSetLastName};
const UiCharCreateNet*& Net() {
    static const UiCharCreateNet* s_net = &SYSTEM_NET;
    return s_net;
}

uint32_t FirstWord(const void* arg) {
    return arg ? *static_cast<const uint32_t*>(arg) : 0;
}

// The account's visible character names, sorted.
std::vector<std::u16string> SortedNames() {
    std::vector<std::u16string> names;
    uint8_t record[NET_CHARACTER_INFO_BYTES];
    for (unsigned index = 0; Net()->getCharacter(index, record); ++index) {
        uint32_t hidden = 0;
        std::memcpy(&hidden, record + UI_CHAR_RECORD_HIDDEN, 4);
        if (hidden)
            continue;
        // One element more than a full name and zeroed beforehand, so a name that uses every
        // character still ends in 0.
        char16_t name[UI_CHAR_NAME_CHARS + 1] = {};
        std::memcpy(name, record + UI_CHAR_RECORD_NAME, UI_CHAR_NAME_CHARS * 2);
        names.push_back(name);
    }
    // The same comparison as in InsertIntoSlotOrder, whose search relies on this order.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return StrCmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

// Runs the creation flow. A click on a child reaches OnChildNotify, which moves the state in the
// context; the context broadcasts the change, and Answer has ShowPages update the pages. The
// create button sends the request, OnCreated turns the reply into a play request, and OnPlayAnswer
// ends the flow with a notice or an error. m_enabled is false and the wait dialog is open while
// the player waits for a reply, and FLAG_PLAY_PENDING tells a play request from a create request.
class CharCreateFrame : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Two words when given: a nonzero first one turns PvP on, and the second is handed to the
        // context at its start. Without them both count as 0.
        const uintptr_t* params = reinterpret_cast<const uintptr_t*>(msg->createParam);
        Net()->createOverlays();
        // This frame owns the context and deletes it in OnDestroy; the pages receive just its
        // address.
        m_context = static_cast<UiCharCreateContext*>(MemNew(sizeof(UiCharCreateContext)));
        CharCreateCtxInit(m_context, params ? uint32_t(params[1]) : 0);
        CharCreateCtxSetPvp(m_context, params && params[0] != 0);
        Make(UI_CC_DOLL);
        // Registration has to come before the first CharCreateCtxSetState, because the pages
        // appear in answer to its CHAR_CREATE_MSG_STATE broadcast. When the context already has a
        // valid state no change is made here, so ShowPages is called directly.
        for (uint32_t msgId :
             {CHAR_CREATE_MSG_STATE, CHAR_CREATE_MSG_ALLOWED, FRAME_MSG_UPDATE,
              UI_MSG_CHAR_PROFESSION, UI_CC_EVENT_CREATE_FAILED, UI_CC_EVENT_CREATED,
              MSG_ITEM_ADDED, MSG_ITEM_REMOVED, MSG_ITEM_CHANGED_B, MSG_ITEM_CHANGED_A,
              UI_CC_MSG_CANCELLED, UI_CC_MSG_PLAY_PENDING})
            FrameRegisterMsg(m_frameId, msgId);
        if (m_context->state >= CHAR_CREATE_STATES)
            CharCreateCtxSetState(m_context, UI_CC_STATE_CHAPTER); // shows the pages by broadcast
        else
            ShowPages();
    }
    void OnDestroy() override {
        Net()->releaseCaches();
        if (m_context)
            MemDelete(m_context);
        m_context = nullptr;
    }
    void OnPreRenderUpdate(const FrameUpdateMsg* msg) override {
        (void)msg;
        CharCreateCtxTick(m_context);
    }
    void OnEventNotice(const void* msg) override {
        const FramePostedMsg* event = static_cast<const FramePostedMsg*>(msg);
        if (!event || event->code != NETCLI_EVENT_PLAY_CHAR)
            return;
        // An answer without a full four-byte result counts as 1, which OnPlayAnswer treats as a
        // return to login.
        const uint32_t result = event->data && event->bytes >= 4 ? FirstWord(event->data) : 1;
        OnPlayAnswer(result);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;

    uint32_t Answer(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case CHAR_CREATE_MSG_STATE:
            ShowPages();
            return 1;
        case CHAR_CREATE_MSG_ALLOWED:
            EnableCreate();
            return 1;
        case UI_CC_EVENT_CREATED:
            OnCreated(static_cast<const UiCharCreated*>(arg));
            return 1;
        case UI_CC_EVENT_CREATE_FAILED:
            OnCreateFailed(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return 1;
        case MSG_ITEM_ADDED:
            CharCreateCtxItemAdded(m_context, FirstWord(arg));
            return 1;
        case MSG_ITEM_REMOVED:
            CharCreateCtxItemRemoved(m_context, FirstWord(arg));
            return 1;
        case MSG_ITEM_CHANGED_A:
        case MSG_ITEM_CHANGED_B:
            // A change is handled as a removal followed by an addition; the order matters, since
            // the other way round the item would end up removed.
            CharCreateCtxItemRemoved(m_context, FirstWord(arg));
            CharCreateCtxItemAdded(m_context, FirstWord(arg));
            return 1;
        case UI_MSG_CHAR_PROFESSION: {
            const uint32_t* words = static_cast<const uint32_t*>(arg);
            if (words && words[0] == Net()->playerAgent())
                CharCreateCtxSetProfession(m_context, words[1]);
            return 1;
        }
        case UI_CC_MSG_GET_CONTEXT:
            if (out)
                *static_cast<UiCharCreateContext**>(out) = m_context;
            return 1;
        case UI_CC_MSG_CANCELLED:
        case UI_CC_MSG_PLAY_PENDING:
            // out is written when the flag is set and otherwise left alone, so the sender must
            // start it at 0.
            if (out &&
                (m_flags & (msgId == UI_CC_MSG_CANCELLED ? FLAG_CANCELLED : FLAG_PLAY_PENDING)))
                *static_cast<uint32_t*>(out) = 1;
            return 1;
        }
        return 0;
    }

private:
    uint32_t State() const { return m_context->state; }

    uint32_t Make(uint32_t code) {
        const ChildRow& row = CHILDREN[code];
        uintptr_t param = reinterpret_cast<uintptr_t>(m_context);
        const char16_t* title[1] = {TextEncode(TEXT_BASE_TITLE)};
        if (row.kind == Kind::HELP)
            param = 0;
        else if (row.kind == Kind::BUTTON)
            param = reinterpret_cast<uintptr_t>(TextEncode(row.caption));
        else if (row.kind == Kind::TITLE)
            param = reinterpret_cast<uintptr_t>(title);
        // The create button is born disabled when creation is not allowed yet, so it never
        // shows enabled for a moment.
        uint32_t style = row.style;
        if (code == UI_CC_CREATE && !CharCreateCtxIsCreateAllowed(m_context))
            style |= FRAME_STYLE_DISABLED;
        const uint32_t id = FrameCreate(m_frameId, style, code, row.proc, param, row.name);
        if (!id)
            return 0;
        if (row.dialog)
            FrameAddClass(id, CtlDefDlgProc, 0);
        if (row.depth)
            FrameSetDepth(id, row.depth);
        return id;
    }

    // Makes, shows and hides the children for the current state. In state 4 the doll's 0x38
    // shifted by 4 gives 3, whose low bit is set, so it shows; the camera help's 0x20 gives 2, so
    // it is hidden. A child not yet made is left unmade until a state needs it.
    void ShowPages() {
        const uint32_t state = State();
        if (state >= CHAR_CREATE_STATES)
            return;
        for (uint32_t code = 0; code < UI_CC_PAGES; ++code) {
            const bool shown = (CHILDREN[code].states >> state) & 1;
            uint32_t id = Child(code);
            if (!shown) {
                if (id)
                    FrameShow(id, 0);
                continue;
            }
            if (!id)
                id = Make(code);
            if (!id)
                continue;
            FrameShow(id, 1);
            // The sex and name pages are the dialogs here, and they take the focus whenever their
            // state shows.
            if (CHILDREN[code].dialog)
                FrameSetFocus(id);
        }
        // The title may have been made by the loop just above, so its text, the create button's
        // state and the form wait until the children exist.
        CtlTextSetText(Child(UI_CC_TITLE), TextEncode(STATES[state].title));
        EnableCreate();
        FrameApplyForm(m_frameId, STATES[state].form);
    }

    void Enable(bool on) {
        // Set first because EnableCreate reads it. The loop also enables the create button with
        // the others, so EnableCreate must run last to disable it again when the context does not
        // allow creation.
        m_enabled = on;
        for (uint32_t code = 0; code < UI_CC_PAGES; ++code) {
            if (const uint32_t id = Child(code))
                FrameEnable(id, on ? 1 : 0);
        }
        EnableCreate();
    }
    void EnableCreate() {
        if (const uint32_t id = Child(UI_CC_CREATE))
            FrameEnable(id, m_enabled && CharCreateCtxIsCreateAllowed(m_context) ? 1 : 0);
    }

    void Step(int32_t delta) {
        // Signed, so that a step back from state 0 gives -1 and is refused, as is 6 after the last
        // state. The pages change through the context's broadcast, not here.
        const int32_t next = int32_t(State()) + delta;
        if (next < 0 || next >= int32_t(CHAR_CREATE_STATES))
            return;
        UiCharCreatePlayClick();
        CharCreateCtxSetState(m_context, uint32_t(next));
    }

    std::u16string ReadName() {
        // The page is told the capacity in arg and writes into the buffer, which has one element
        // more for the closing 0. The buffer starts zeroed, so without an answer the name is
        // empty.
        char16_t name[UI_CHAR_NAME_CHARS + 1] = {};
        FrameSendMsg(Child(UI_CC_NAME), UI_CC_MSG_GET_NAME,
                     reinterpret_cast<const void*>(uintptr_t(UI_CHAR_NAME_CHARS)), name);
        name[UI_CHAR_NAME_CHARS] = 0;
        return name;
    }

    void ShowNetWait() {
        DestroyChild(UI_CC_NET_WAIT);
        FrameCreate(m_frameId, 0, UI_CC_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    }
    void DestroyChild(uint32_t code) {
        if (const uint32_t id = Child(code))
            FrameDestroy(id);
    }

    // The new character's byte goes in at its name's alphabetical place among the account's
    // characters, so the select screen lists it where the player expects it.
    void InsertIntoSlotOrder(const std::u16string& name) {
        std::u16string order = Net()->slotOrder();
        if (order.size() > SLOT_ORDER_MAX)
            order.resize(SLOT_ORDER_MAX);
        const std::vector<std::u16string> names = SortedNames();
        size_t at = 0;
        // Counts the names that sort before or equal to the new one: among Ana and Cid, Bea gets
        // place 1.
        while (at < names.size() && StrCmp(names[at].c_str(), name.c_str()) <= 0)
            ++at;
        // The stored order can be shorter than the list of names, and inserting beyond its end is
        // undefined.
        at = std::min(at, order.size());
        // The number stays 0 if the pregame frame does not answer. The order is stored as a
        // zero-terminated string, so slot 0 is written as 1; a 0 would cut the string there.
        uint32_t number = 0;
        FrameSendMsg(m_context->pregameFrame, PREGAME_MSG_GET_CREATE_SLOT, nullptr, &number);
        order.insert(order.begin() + ptrdiff_t(at), char16_t(uint8_t(number + 1)));
        Net()->setSlotOrder(order);
    }

    void SendCreate() {
        UiCharCreatePlayClick();
        const uint32_t appearance = CharCreateCtxGetCurrent(m_context);
        // Blocks the pages and a second click until the reply. On success they stay blocked behind
        // the wait dialog; if the request did not go out they are enabled again at once.
        Enable(false);
        const std::u16string name = ReadName();
        InsertIntoSlotOrder(name);
        if (!Net()->sendCreate(name.c_str(), appearance)) {
            LogMsgA(2, "Character creation: the create request did not go out");
            Enable(true);
            return;
        }
        ShowNetWait();
    }

    void OnCreated(const UiCharCreated* created) {
        if (!created)
            return;
        if (m_flags & FLAG_PLAY_PENDING) {
            LogMsgA(2, "Character creation: a second created character while playing one; ignored");
            return;
        }
        DestroyChild(UI_CC_NET_WAIT);
        // Kept in the frame because OnPlayAnswer later passes its address along with the created
        // notice. The name is closed by force, so a reply without a terminator still ends inside
        // the array.
        m_created = *created;
        m_created.name[UI_CHAR_NAME_CHARS - 1] = 0;
        // A summary the record cannot hold is the server's fault: play without one.
        if (m_created.summaryBytes > UI_CC_SUMMARY_MAX) {
            LogMsgA(2, "Character creation: a summary of %u bytes; dropped",
                    m_created.summaryBytes);
            m_created.summaryBytes = 0;
            std::memset(m_created.summary, 0, sizeof(m_created.summary));
        }
        Net()->setLastName(m_created.name);
        Enable(false);
        CharCreateCtxLock(m_context);
        ShowNetWait();
        const uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(MSG_GAME_STATE, words, nullptr);
        // The answer's registration and the pending flag must be in place before play is called,
        // since OnPlayAnswer ignores a result that arrives without the flag.
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        m_flags |= FLAG_PLAY_PENDING;
        Net()->play(m_created.name);
    }

    void OnCreateFailed(uint32_t code) {
        // The pages return before the error is shown, and the retry button of that dialog leads
        // back to SendCreate through OnChildNotify. Without services the player just gets the
        // pages.
        DestroyChild(UI_CC_NET_WAIT);
        Enable(true);
        const std::u16string name = ReadName();
        const UiCharServices* services = UiCharGetServices();
        if (services && services->showCodeParamError)
            services->showCodeParamError(m_frameId, UI_CC_CREATE_ERROR, code, name.c_str());
    }

    void OnPlayAnswer(uint32_t result) {
        // Ignores a play result nobody waits for. Clearing the flag first lets a later OnCreated
        // start a new play request.
        if (!(m_flags & FLAG_PLAY_PENDING))
            return;
        m_flags &= ~FLAG_PLAY_PENDING;
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        DestroyChild(UI_CC_NET_WAIT);
        if (result == 0) {
            // The receiver gets the address of a member, valid only as long as this frame exists.
            FrameNotify(m_frameId, UI_CC_NOTIFY_CREATED, reinterpret_cast<uintptr_t>(&m_created),
                        0);
        } else if (result == 1) {
            FrameNotify(m_frameId, UI_CC_NOTIFY_BACK_TO_LOGIN, 0, 0);
        } else {
            const UiCharServices* services = UiCharGetServices();
            if (services && services->showKindError)
                services->showKindError(m_frameId, UI_CC_PLAY_ERROR, NETCLI_EVENT_PLAY_CHAR,
                                        result);
        }
    }

    UiCharCreateContext* m_context = nullptr;
    // FLAG_CANCELLED stays set once the player cancels; FLAG_PLAY_PENDING lasts from OnCreated to
    // the play answer.
    uint32_t m_flags = 0;
    bool m_enabled = true;
    UiCharCreated m_created = {};
};

void CharCreateFrame::OnChildNotify(const FrameNotifyMsg* msg) {
    const uint32_t code = msg->childCode;
    const uint32_t id = msg->notifyId;
    switch (code) {
    // A click notice from these three pages moves on just like the next button.
    case UI_CC_CHAPTER:
    case UI_CC_PROFESSION:
    case UI_CC_SEX:
    case UI_CC_NEXT:
        if (id == CTL_BTN_NOTIFY_CLICK)
            Step(1);
        break;
    case UI_CC_PREV:
        if (id == CTL_BTN_NOTIFY_CLICK)
            Step(-1);
        break;
    case UI_CC_CANCEL:
        if (id != CTL_BTN_NOTIFY_CLICK)
            break;
        UiCharCreatePlayClick();
        m_flags |= FLAG_CANCELLED;
        FrameNotify(m_frameId, UI_CC_NOTIFY_CANCEL, 0, 0);
        break;
    case UI_CC_CREATE:
        if (id == CTL_BTN_NOTIFY_CLICK && m_enabled)
            SendCreate();
        break;
    case UI_CC_NET_WAIT:
        if (id != DLG_NET_WAIT_NOTIFY_CANCEL)
            break;
        // A play request is cancelled and its answer (1) leads back to login; a create
        // request cannot be taken back, but the player gets the pages again.
        if (m_flags & FLAG_PLAY_PENDING) {
            // The dialog stays open after a play cancel, because OnPlayAnswer closes it when the
            // answer comes.
            Net()->cancel(CANCEL_KIND_PLAY);
        } else {
            DestroyChild(UI_CC_NET_WAIT);
            Enable(true);
        }
        break;
    case UI_CC_CREATE_ERROR:
        if (id == CREATE_ERROR_RETRY)
            SendCreate();
        else if (id == CTL_BTN_NOTIFY_CLICK)
            Enable(true);
        break;
    case UI_CC_PLAY_ERROR:
        if (id == 6 || id == 7)
            FrameNotify(m_frameId, UI_CC_NOTIFY_BACK_TO_LOGIN, 0, 0);
        break;
    }
}

} // namespace

uint32_t UiCharCreateFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Game events and the context query go to Answer first, provided an instance exists; what it
    // declines falls through to the common procedure.
    const bool own = hdr->msgId >= UI_GAME_EVENT_FIRST || hdr->msgId == UI_CC_MSG_GET_CONTEXT;
    if (own && hdr->param && *hdr->param) {
        CharCreateFrame* frame = static_cast<CharCreateFrame*>(UiCtlInstanceGet(hdr));
        if (frame->Answer(hdr->msgId, arg, out))
            return 1;
    }
    return UiCtlInstanceProc<CharCreateFrame>(hdr, arg, out);
}

void UiCharCreateSetNetForTest(const UiCharCreateNet* net) {
    // Null puts the system table back.
    Net() = net ? net : &SYSTEM_NET;
}

void UiCharCreateSetIconCache(void (*createOverlays)(), void (*releaseAll)()) {
    // The first hook runs in OnCreate and the second in OnDestroy, so the first must be set before
    // the screen is made.
    s_createOverlays = createOverlays;
    s_releaseIcons = releaseAll;
}
