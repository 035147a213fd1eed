// libFuzzer target for a whole sound-script file as the archive hands it over: the chunk
// container, its string table and its code. A container is refused or gives a code object;
// a code object's script then runs a few times without faulting or asking for a wait
// beyond the longest. The input is the file.
#include <cstdint>
#include <vector>

#include "base/services/riff.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndscript.h"
#include "fuzz_util.h"

namespace {

constexpr int RUNS = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000)
        return 0;
    // Exactly the file's bytes, so a read past the file is a read past the allocation.
    std::vector<uint8_t> file(data, data + size);
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    if (!riff)
        return 0;
    HSndScriptCode code = SndScriptCodeCreate(nullptr, riff);
    HandleClose(riff);
    if (!code)
        return 0;
    SndVector origin = {0, 0, 0};
    HSndScriptContext context = SndScriptContextCreate(code, &origin, 0, 0);
    for (int i = 0; context && i < RUNS; ++i) {
        if (SndScriptRun(context) > SND_SCRIPT_MAX_WAIT)
            FuzzFail("snd_container_fuzz", "a run asked for a wait beyond the longest");
    }
    if (context)
        HandleClose(context);
    HandleClose(code);
    SndShutdown(); // frees what the scripts set
    return 0;
}
