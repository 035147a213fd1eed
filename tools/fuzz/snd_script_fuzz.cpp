// libFuzzer target for the sound-script interpreter: any code, run again and again, must end
// or wait without faulting, and a run never executes more than its budget. The input is the
// code chunk; the script has two file names. No sound device runs, so plays give handles
// without sounds.
#include "engine/sound/sndapi.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndscripttest.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int RUNS = 8;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "snd_script_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > 0x10000)
        return 0;
    std::string file =
        SndScriptFile({u"a.mp3", u"b.mp3"}, std::vector<uint8_t>(input, input + size));
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    if (!riff)
        Fail("the writer's container was refused");
    HSndScriptCode code = SndScriptCodeCreate(nullptr, riff);
    HandleClose(riff);
    SndVector origin = {0, 0, 0};
    HSndScriptContext context = SndScriptContextCreate(code, &origin, 0, 0);
    for (int i = 0; i < RUNS; ++i) {
        uint32_t wait = SndScriptRun(context);
        if (wait > SND_SCRIPT_MAX_WAIT)
            Fail("a run asked for a wait beyond the longest");
    }
    HandleClose(context);
    HandleClose(code);
    SndShutdown(); // frees what the scripts set
    return 0;
}
