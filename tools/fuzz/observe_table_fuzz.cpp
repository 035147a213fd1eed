// libFuzzer target for the observer window under the server's observe table: the window is open
// while the input plays a run of operations, each a selector byte and its bytes: observable
// games (412) with any fields, names and team counts, the list's ends (413), clock steps across
// the list timer and the card's minute, picks of any listed game, Observe, the list's double
// click, the end of an observe request and renders. Whatever the server sends, the window, its
// list, categories, entries and card reach no assertion and touch no memory they do not own.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

void Game(FuzzReader& in, FuzzGameLink& link, std::vector<std::u16string>* names) {
    const uint32_t key = in.Byte() % 32;
    std::vector<uintptr_t> slots = {MISSION_SRV_OBSERVE_GAME,
                                    key,
                                    in.Byte() < 0xF0 ? in.Byte() % 900u : in.Word() & 0xFFFF,
                                    in.Word() & 0xFFFF,
                                    in.Byte(),
                                    in.Byte(),
                                    in.Byte()};
    const uint32_t teams = in.Byte() % 3;
    slots.push_back(teams);
    for (uint32_t t = 0; t < teams; ++t) {
        for (int i = 0; i < 7; ++i)
            slots.push_back(in.Byte());
        slots.push_back(in.Word() & 0xFFFF);
        slots.push_back(in.Byte());
        names->push_back(in.Text(12));
        slots.push_back(uintptr_t(names->back().c_str()));
    }
    link.Inject(slots);
}

// A game of the list picked as a click on its entry would.
void Pick(FuzzReader& in, uint32_t window) {
    std::vector<uint32_t> keys;
    const uint32_t list = FrameGetChild(window, OB_SELECT_LIST);
    FrameSendMsg(list, OB_LIST_MSG_KEYS, reinterpret_cast<const void*>(uintptr_t(OB_KEYS_ALL)),
                 &keys);
    if (keys.empty())
        return;
    const uint32_t key = keys[in.Byte() % keys.size()];
    const uint32_t categories = CtlViewGetPage(FrameGetChild(list, OB_LIST_VIEW));
    uint32_t item = 0, code = 0;
    CtlFrameListFindItem(categories, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        const uint32_t entries = FrameGetChild(item, OB_CATEGORY_ENTRIES);
        if (CtlFrameListGetItemFrameId(entries, key) && CtlFrameListIsItemShown(entries, key)) {
            CtlFrameListSetSelection(entries, key);
            return;
        }
        const uint32_t at = code;
        item = 0;
        CtlFrameListFindItem(categories, CTL_FRAMELIST_AFTER, at, &item, &code);
    }
}

void Operate(FuzzReader& in, FuzzGameLink& link, uint32_t window,
             std::vector<std::u16string>* names) {
    switch (in.Byte() % 9) {
    case 0:
    case 1:
    case 2:
        Game(in, link, names);
        break;
    case 3:
        link.Inject({MISSION_SRV_OBSERVE_END});
        names->clear();
        break;
    case 4: // up to a little over a minute
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 256);
        break;
    case 5:
        Pick(in, window);
        break;
    case 6:
        if (in.Byte() & 1)
            CtlBtnClick(FrameGetChild(window, OB_SELECT_OBSERVE));
        else
            FrameNotify(FrameGetChild(window, OB_SELECT_LIST), OB_LIST_NOTIFY_ACTIVATE, 0, 0);
        break;
    case 7:
        FrameBroadcastMsg(OB_MSG_OBSERVE_DONE, nullptr, nullptr);
        break;
    default:
        FuzzFrameScene::Render(window, float(in.Byte()) / 64);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    FuzzGameLink link;
    ObRotationResetForTest();
    PrefStateReset(); // the windows read their preferences at their defaults
    PrefGetState().initialized = 1;
    const uint32_t window = FrameCreate(scene.Parent(), 0x20, 27, ObGameSelectProc, 0, nullptr);
    FrameSetRect(window, {100, 100}, {400, 500});
    FuzzFrameScene::Tick(16);

    std::vector<std::u16string> names; // the texts a batch of games points at
    names.reserve(1024);
    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, link, window, &names); });
    return 0;
}
