// libFuzzer target for the book reader under the item client's messages: the book window is
// open while the input plays a run of operations, each a selector byte and its bytes: a block
// of item messages (items described with any book number, page mask and codes, placed, moved,
// removed, book page texts, the open-book pair) fed through a keyed connection, opening any
// item as a book, clicks and drags on the view, page turns and drops of any item, and clock
// steps. Whatever the server sends, the window and its four views reach no assertion and touch
// no memory they do not own.
#include <cstdint>
#include <vector>

#include "engine/text/textapi.h"
#include "frame_fuzz.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookflip.h"
#include "msg_fuzz.h"

namespace {

void Messages(FuzzReader& in) {
    const size_t length = in.Byte();
    std::vector<uint8_t> wire;
    for (size_t i = 0; i < length && !in.Done(); ++i)
        wire.push_back(in.Byte());
    FuzzMsgFeed(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, wire.size() ? wire.size() : 1,
                "book_msgs_fuzz");
}

// Mostly the items the messages describe (small ids), now and then any id.
uint32_t Item(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0xF0 ? b % 16 : in.Word();
}

void Operate(FuzzReader& in, uint32_t parent, uint32_t* window) {
    if (!*window || !FrameIsValid(*window))
        *window = FrameCreate(parent, 0x20, 10, BookWindowProc, 0, u"Book");
    const uint32_t view = FrameGetChild(*window, 0);
    switch (in.Byte() % 8) {
    case 0:
    case 1:
        Messages(in);
        break;
    case 2: {
        const uint32_t record[2] = {Item(in), in.Byte() & 1 ? in.Word() : 0};
        FrameSendMsg(*window, BOOK_MSG_OPEN, record, nullptr);
        // The close-key preference may change while the book is open.
        if (in.Byte() & 1) {
            PrefGetState().flags[BOOK_PREF_FLAG_NO_CLOSE_KEY] ^= 1;
            const uint32_t flag[2] = {BOOK_PREF_FLAG_NO_CLOSE_KEY, 0};
            FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, flag, nullptr);
        }
        break;
    }
    case 3: { // a press, a move and a release anywhere on the view
        if (!view)
            break;
        FrameMouseMsg down = {
            in.Byte() % 3u, 0, float(in.Byte()) * 2, float(in.Byte()) * 2, 0, 1, 0};
        IFrameSend(view, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        FrameMouseMsg move = down;
        move.x = float(in.Byte()) * 2;
        IFrameSend(view, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
        if (in.Byte() & 1) {
            move.buttonState = 0;
            IFrameSend(view, FRAME_MSG_MOUSE_UP, &move, nullptr);
        }
        break;
    }
    case 4: { // a contents entry of the two-page book
        const BookContext* context = BookGetContext();
        if (view && context && context->pageCount && FrameHasClass(view, BookFlipProc))
            FrameSendMsg(view, BOOK_FLIP_MSG_GO,
                         reinterpret_cast<const void*>(uintptr_t(in.Byte() % context->pageCount)),
                         nullptr);
        break;
    }
    case 5: { // any item dragged over and dropped on the view
        if (!view)
            break;
        uint32_t item = Item(in), answer = 0;
        FrameDragMsg drag = {0, 0, in.Byte() % 8u, &item, reinterpret_cast<uintptr_t>(&answer),
                             0, 0};
        IFrameSend(view, FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        drag.accept = 0;
        IFrameSend(view, FRAME_MSG_DROP, &drag, nullptr);
        break;
    }
    case 6:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 8);
        break;
    default:
        FuzzFrameScene::Render(*window, float(in.Byte()) / 64);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        ItemCliRegisterChannel();
        return true;
    }();
    (void)registered;
    FuzzFrameScene scene;
    PrefStateReset();
    PrefGetState().initialized = 1;
    ItemCliReset();
    uint32_t window = 0;
    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, scene.Parent(), &window); });
    if (window && FrameIsValid(window))
        FrameDestroy(window);
    ItemCliReset();
    return 0;
}
