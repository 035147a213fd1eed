// The "Book" window: it owns the book context and the book art, shows the view of the open
// book's type, follows the bag and item events of the book item and sends the views' page
// requests to the item client.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookint.h"

namespace {

constexpr uint32_t VIEW = 0;
constexpr uint32_t VIEW_STYLE = FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t AGENT_SOUND_FLAGS = 4;
// Indexed by the context's type, so the order must follow the type numbers: 0 flip, 1 display, 2
// collection, 3 letter.
constexpr FrameProc BOOK_PROCS[BOOK_TYPES] = {BookFlipProc, BookDisplayProc, BookCollectionProc,
                                              BookLetterProc};

// The sound file comes from the server: an id no file can have is logged and not played.
void PlayOnCharacter(uint32_t sound) {
    // Zero means no sound and is not logged.
    if (!sound)
        return;
    if (sound > FILE_ID_MAX) {
        LogMsgA(2, "Book: sound file %u is not a file id; not played", sound);
        return;
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(sound, path);
    AvPlayAgentSound(CharCliAgentGetControlled(), path, AGENT_SOUND_FLAGS);
}

class BookWindow : public UiCtlInstance {
public:
    // The context is made before the events are registered, because OnEvent drops whatever arrives
    // without one.
    void OnCreate(const FrameCreateMsg*) override {
        BookContextCreate();
        for (uint32_t event : {uint32_t(ITEM_EVENT_PLACED), uint32_t(ITEM_EVENT_UNPLACED),
                               uint32_t(ITEM_EVENT_VALUE_309), uint32_t(ITEM_EVENT_ITEM_CHANGED),
                               PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, event);
        UpdateCloseKey();
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void OnDestroy() override {
        BookArtRelease();
        BookContextDestroy();
    }
    void OnKeyDown(const FrameKeyMsg* msg) override {
        if (msg->key == BOOK_CLOSE_KEY)
            Close();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != VIEW)
            return;
        const BookContext* context = BookGetContext();
        // Page requests carry the view's page index, where 0 is the contents.
        const uint32_t page = uint32_t(msg->param1);
        switch (msg->notifyId) {
        case BOOK_NOTIFY_CLOSE:
            Close();
            break;
        case BOOK_NOTIFY_COMMAND:
            ItemCliSendBookAction(context->item);
            break;
        case BOOK_NOTIFY_REMOVE:
            ASSERTMSG(page != PAGE_INDEX_TOC, "pageIndex != PAGE_INDEX_TOC");
            ASSERTMSG(page < context->pageCount, "pageIndex < context->bookDef.pageCount");
            // The item client counts pages from 0 without the contents, so index 3 goes out as 2.
            // The asserts above also keep page - 1 from wrapping.
            ItemCliSendBookRemovePage(context->item, page - 1, -1, 0xFFFFFFFF);
            break;
        case BOOK_NOTIFY_INSERT: {
            ASSERTMSG(page != PAGE_INDEX_TOC, "pageIndex != PAGE_INDEX_TOC");
            ASSERTMSG(page < context->pageCount, "pageIndex < context->bookDef.pageCount");
            // With no matching page item carried, the request ends here and nothing is sent.
            if (const uint32_t pageItem = BookFindPageItem(page))
                ItemCliSendBookAddPage(context->item, pageItem, page - 1);
            break;
        }
        default:
            break;
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t view = FrameGetChild(m_frameId, VIEW))
            FramePlaceInMargins(view, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
    }
    // Without a view the window asks for no space.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const uint32_t view = FrameGetChild(m_frameId, VIEW);
        *msg->desired =
            view ? FrameMeasure(view, {msg->availWidth, msg->availHeight}) : FramePoint{0, 0};
    }

    // With toggle set this is a request to open, and repeating it for the same item closes the
    // book. Without it, it refreshes the open book after an item change.
    void Open(uint32_t item, bool toggle, uint32_t sound) {
        BookContext* context = BookGetContext();
        // The view must exist too: an item whose book could not be shown is tried again instead of
        // closed.
        if (toggle && context->item == item && FrameGetChild(m_frameId, VIEW)) {
            Close();
            return;
        }
        // The sound comes before the fill, so it plays even if the book cannot be shown. Closing
        // by toggle returns earlier and plays nothing.
        PlayOnCharacter(sound);
        if (!BookContextFill(item))
            return;
        const FrameProc proc = BOOK_PROCS[context->type];
        const uint32_t msgId = toggle ? BOOK_VIEW_MSG_OPEN : BOOK_VIEW_MSG_REFRESH;
        uint32_t view = FrameGetChild(m_frameId, VIEW);
        // A view of the right class is kept and only told to refresh. Another book type needs
        // another proc, so the old view is destroyed first, as both use the child code VIEW.
        if (!view || !FrameHasClass(view, proc)) {
            if (view)
                FrameDestroy(view);
            view = FrameCreate(m_frameId, VIEW_STYLE, VIEW, proc, 0, nullptr);
        }
        if (view)
            FrameSendMsg(view, msgId, nullptr, nullptr);
    }
    // The layout of words depends on the event: the item is words[1] when it is unplaced but
    // words[0] when it is changed, and for the other two events words[0] is a sound file or a
    // preference flag.
    void OnEvent(uint32_t msgId, const uint32_t* words) {
        const BookContext* context = BookGetContext();
        if (!words || !context)
            return;
        switch (msgId) {
        case ITEM_EVENT_PLACED:
            // Any item placed may be a page that this book lacks, so the view reloads whatever the
            // item is.
            Reload();
            break;
        case ITEM_EVENT_UNPLACED:
            // An item of 0 means that no book is loaded and must not match an event's id.
            if (context->item && words[1] == context->item)
                Close();
            else
                Reload();
            break;
        case ITEM_EVENT_VALUE_309:
            PlayOnCharacter(words[0]);
            Close();
            break;
        case ITEM_EVENT_ITEM_CHANGED:
            if (context->item && words[0] == context->item)
                Open(context->item, false, 0);
            break;
        case PREF_MSG_FLAG_CHANGED:
            if (words[0] == BOOK_PREF_FLAG_NO_CLOSE_KEY)
                UpdateCloseKey();
            break;
        default:
            break;
        }
    }

private:
    // Takes no flag value, so the preference must already be stored when its event arrives.
    void UpdateCloseKey() { UiSetCloseKey(m_frameId, true, true); }
    // Unlike Open, this does not fill the context again; the view works from the one already
    // loaded.
    void Reload() {
        if (const uint32_t view = FrameGetChild(m_frameId, VIEW))
            FrameSendMsg(view, BOOK_VIEW_MSG_RELOAD, nullptr, nullptr);
    }
    // Closing ends the window: the view, the art and the context go with it.
    void Close() { FrameDestroy(m_frameId); }
};

} // namespace

uint32_t BookWindowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance slot is empty before creation, so messages that arrive then find no window and
    // are answered without effect.
    auto* window =
        hdr->param && *hdr->param ? static_cast<BookWindow*>(UiCtlInstanceGet(hdr)) : nullptr;
    switch (hdr->msgId) {
    case BOOK_MSG_OPEN:
        if (window && arg) {
            // The first word is the item, the second the sound file to play.
            const auto* words = static_cast<const uint32_t*>(arg);
            window->Open(words[0], true, words[1]);
        }
        return 1;
    case ITEM_EVENT_PLACED:
    case ITEM_EVENT_UNPLACED:
    case ITEM_EVENT_VALUE_309:
    case ITEM_EVENT_ITEM_CHANGED:
    case PREF_MSG_FLAG_CHANGED:
        if (window)
            window->OnEvent(hdr->msgId, static_cast<const uint32_t*>(arg));
        return 1;
    default:
        // Everything else, creation, keys and layout included, reaches the overridden methods
        // through the shared instance proc.
        return UiCtlInstanceProc<BookWindow>(hdr, arg, out);
    }
}
