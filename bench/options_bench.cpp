// The options dialog, headless (benchheadless.h: the frame system and the graphics core on a
// back end that only counts).
//
// Opening the dialog on each page: from the dialog's creation, as the options key makes it in
// the game (all five pages, the dialog class, its title and the form's rectangle), to its first
// drawn frame, milliseconds (goal under 100 ms). The page shown is the one shown last, so each
// page is made the last one before its figure.
//
// The key bindings page: building it (the 170 actions sorted by name, the bound-keys list
// of the first), and refilling the bound-keys list as another action is chosen: per second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "benchheadless.h"

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constkey.h"
#include "hv/pref/prefint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// As the root key class makes it in the game: no reduced style, the dialog's own flags (close
// box, sizing grips, title) and its title text; the form "UiOptions" places it.
constexpr uint32_t GAME_STYLE = 0x20;
constexpr uint32_t DIALOG_FLAGS = 89;
constexpr uint32_t TEXT_TITLE = 1345;
constexpr FramePoint FORM_POS = {212, 84};
constexpr FramePoint FORM_SIZE = {600, 600};
constexpr FramePoint KEYS_PAGE_SIZE = {700, 600};
constexpr uint32_t KEYS_PAGE_CODE = 3;
constexpr uint32_t DIALOG_CODE = 0;

// The preferences as a new account has them, without the files or the event context.
void DefaultPreferences() {
    PrefStateReset();
    PrefResetAccount();
    PrefResetCharacter();
    PrefGetState().initialized = 1;
}

uint32_t OpenDialog() {
    const uint32_t dialog = FrameCreate(0, GAME_STYLE, DIALOG_CODE, DlgOptionsProc, 0, u"Options");
    FrameAddClass(dialog, UiCtlDlgProc, DIALOG_FLAGS);
    FrameSetTitle(dialog, TextEncode(TEXT_TITLE));
    FrameSetRect(dialog, FORM_POS, FORM_SIZE);
    return dialog;
}

// Makes the page the one shown last, as a click on its tab does.
void MakeLastPage(int32_t page) {
    const uint32_t dialog = OpenDialog();
    const uint32_t pages = FrameGetChild(dialog, DLG_OPTIONS_PAGES);
    CtlPageSetCurrent(pages, page);
    FrameNotifyMsg n = {pages, DLG_OPTIONS_PAGES, CTL_PAGE_NOTIFY_CHANGED, uintptr_t(page), 0};
    IFrameSend(dialog, FRAME_MSG_CHILD_NOTIFY, &n, nullptr);
    FrameDestroy(dialog);
    BenchRenderStep();
}

void BM_OptionsDialogOpensOnPage(benchmark::State& state) {
    CBenchHeadless headless;
    DefaultPreferences();
    const int32_t page = int32_t(state.range(0));
    DlgOptionsResetForTest();
    MakeLastPage(page);
    if (DlgOptionsGetLastPage() != page) {
        state.SkipWithError("the page did not become the last one shown");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t dialog = OpenDialog();
        BenchRenderStep();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (CtlPageGetCurrent(FrameGetChild(dialog, DLG_OPTIONS_PAGES)) != page) {
            state.SkipWithError("the dialog opened on another page");
            break;
        }
        FrameDestroy(dialog);
        BenchRenderStep();
    }
    DlgOptionsResetForTest();
}
BENCHMARK(BM_OptionsDialogOpensOnPage)
    ->ArgName("page")
    ->DenseRange(DLG_OPTIONS_PAGE_GENERAL, DLG_OPTIONS_PAGE_LAYOUT)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

uint32_t OpenKeysPage() {
    const uint32_t page = FrameCreate(0, 0, KEYS_PAGE_CODE, DlgOptKeysProc, 0, nullptr);
    FrameSetRect(page, {0, 0}, KEYS_PAGE_SIZE);
    BenchRenderStep();
    return page;
}

void BM_KeyBindingsPageBuild(benchmark::State& state) {
    CBenchHeadless headless;
    DefaultPreferences();
    for (auto _ : state)
        FrameDestroy(OpenKeysPage());
    const uint32_t page = OpenKeysPage();
    const uint32_t list = CtlViewGetPage(FrameGetChild(page, DLG_OPTKEYS_ACTIONS));
    uint32_t actions = 0;
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
        actions += CtlFrameListGetItemFrameId(list, action) ? 1 : 0;
    FrameDestroy(page);
    state.counters["actions"] = actions;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeyBindingsPageBuild)->Unit(benchmark::kMillisecond);

void BM_KeyBindingsBoundKeysRefill(benchmark::State& state) {
    CBenchHeadless headless;
    DefaultPreferences();
    const uint32_t page = OpenKeysPage();
    const uint32_t view = FrameGetChild(page, DLG_OPTKEYS_ACTIONS);
    const uint32_t list = CtlViewGetPage(view);
    uint32_t action = CONST_KEY_FIRST;
    for (auto _ : state) {
        // Every action in turn, so each refill finds another action's keys.
        action = action + 1 < CONST_KEY_TERM ? action + 1 : CONST_KEY_FIRST;
        CtlFrameListSetSelection(list, action);
        FrameNotifyMsg n = {view, DLG_OPTKEYS_ACTIONS, CTL_FRAMELIST_NOTIFY_SELECTED, action, 0};
        IFrameSend(page, FRAME_MSG_CHILD_NOTIFY, &n, nullptr);
    }
    state.counters["refills_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    FrameDestroy(page);
}
BENCHMARK(BM_KeyBindingsBoundKeysRefill)->Unit(benchmark::kMicrosecond);

} // namespace
