// libFuzzer target for the NPC interaction dialog: the input is a run of steps, each a selector
// byte and its bytes. Steps are the server's answer records (any icon kind, value and extra,
// with or without text), link lists of the dialog text (any anchor ids, texts or none), clicks
// on any answer or link button or on a bottom button, the web flow's end (launched or declined),
// ticks, and now and then a new dialog in place of the old one. Whatever comes, one
// conversation page sends at most one answer, and nothing reaches an assertion.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/dialog/gmnpc.h"
#include "hv/ui/uiroot.h"

namespace {

constexpr const char* TARGET = "gmnpc_fuzz";
constexpr uint32_t DIALOG_CODE = 25;

// Small numbers mostly, now and then any word.
uint32_t Number(FuzzReader& in, uint32_t below) {
    return in.Byte() < 0xE0 ? in.Byte() % below : in.Word();
}

// The page's (or the dialog's) children of a code.
std::vector<uint32_t> Children(uint32_t parent, uint32_t code) {
    std::vector<uint32_t> out;
    for (uint32_t child = FrameGetRelation(parent, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(parent, FRAME_REL_NEXT, child))
        if (FrameGetChildCode(child) == code)
            out.push_back(child);
    return out;
}

uint32_t Page(uint32_t dialog) {
    return CtlViewGetPage(FrameGetChild(dialog, GM_NPC_VIEW));
}

void Click(uint32_t button) {
    FrameMouseMsg down = {0, 0, 2, 2, 1, 1, 0};
    IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    if (!FrameIsValid(button))
        return;
    FrameMouseMsg up = {0, 0, 2, 2, 1, 0, 0};
    IFrameSend(button, FRAME_MSG_MOUSE_UP, &up, nullptr);
}

void Step(FuzzReader& in, uint32_t dialog, std::vector<std::u16string>* texts) {
    switch (in.Byte() % 8) {
    case 0:
    case 1: {
        const uint32_t kind = Number(in, 40);
        // Web answers mostly name pages the program knows; any extra otherwise.
        const uint32_t extra = in.Byte() & 1 ? Number(in, 8) : Number(in, 5000);
        texts->push_back(in.Text(12));
        const char16_t* text = in.Byte() % 8 ? texts->back().c_str() : nullptr;
        const CharCliDialogButtonEvent answer = {kind, text, Number(in, 200), extra};
        FrameBroadcastMsg(UI_MSG_CHAR_DIALOG_BUTTON, &answer, nullptr);
        return;
    }
    case 2: {
        std::vector<CtlTextMlAnchor> anchors(in.Byte() % 6);
        for (CtlTextMlAnchor& a : anchors) {
            texts->push_back(in.Text(6));
            a = {int32_t(Number(in, 140)), in.Byte() % 4 ? texts->back().c_str() : nullptr};
        }
        CtlTextMlAnchorList links = {anchors.empty() ? nullptr : anchors.data(),
                                     in.Byte() % 8 ? uint32_t(anchors.size()) : in.Byte() % 3u};
        if (!links.entries)
            links.count = 0;
        if (links.count > anchors.size())
            links.count = uint32_t(anchors.size());
        if (const uint32_t page = Page(dialog))
            if (const uint32_t text = FrameGetChild(page, GM_NPC_PAGE_TEXT))
                FrameNotify(text, 6, reinterpret_cast<uintptr_t>(&links), 0);
        return;
    }
    case 3:
    case 4: {
        const uint32_t page = Page(dialog);
        if (!page)
            return;
        std::vector<uint32_t> buttons = Children(page, GM_NPC_SERVER_ANSWER);
        const std::vector<uint32_t> links = Children(page, GM_NPC_LINK_ANSWER);
        buttons.insert(buttons.end(), links.begin(), links.end());
        if (!buttons.empty())
            Click(buttons[in.Byte() % buttons.size()]);
        return;
    }
    case 5: {
        const std::vector<uint32_t> bottoms = Children(dialog, GM_NPC_BOTTOM_BUTTON);
        if (!bottoms.empty())
            FrameNotify(bottoms[in.Byte() % bottoms.size()], 6, 0, 0);
        return;
    }
    case 6:
        FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_URL_LAUNCHED : UI_MSG_URL_DECLINED, nullptr,
                          nullptr);
        return;
    default:
        FuzzFrameScene::Tick(16 + in.Byte());
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader in{data, size};
    FuzzFrameScene scene;
    PrefStateReset();
    PrefGetState().initialized = 1;
    UrlSetLanguage(0); // web answers read their address in the program's language
    charclitest::TestCharLink link;
    // Answers go out only for a living controlled character.
    auto controlled = std::make_unique<CharCliChar>(30, CHAR_CLASS_PLAYER_BASE + 1);
    CharCliCtx().playerControlledChar = controlled.get();
    const std::u16string said = u"Hello there" + in.Text(8);
    GmNpcInteraction interaction = {in.Byte() & 1u, Number(in, 40), said.c_str()};
    std::vector<std::u16string> texts;
    texts.reserve(4096);
    // Each dialog holds one conversation page (no new dialog text comes): what it sent in all.
    uint32_t dialog = 0, sent = 0;
    for (int step = 0; step < 256 && !in.Done(); ++step) {
        if (!dialog || !FrameIsValid(dialog) || in.Byte() % 64 == 0) {
            if (dialog && FrameIsValid(dialog))
                FrameDestroy(dialog);
            dialog = FrameCreate(scene.Parent(), 0, DIALOG_CODE, GmNpcDialogProc,
                                 reinterpret_cast<uintptr_t>(&interaction), nullptr);
            if (!dialog)
                break;
            FrameSetRect(dialog, {10, 10}, {400, 300});
            sent = 0;
        }
        Step(in, dialog, &texts);
        sent += uint32_t(link.Sent(CHAR_CLI_DIALOG).size());
        if (sent > 1)
            FuzzFail(TARGET, "a conversation page sent two answers");
        if (texts.size() > 4000)
            break; // the records point into these
        TextRecycleBuffers();
    }
    if (dialog && FrameIsValid(dialog))
        FrameDestroy(dialog);
    CharCliCtx().playerControlledChar = nullptr;
    return 0;
}
