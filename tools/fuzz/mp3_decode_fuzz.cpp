// libFuzzer target for the MP3 decoder: any bytes, opened and decoded frame by frame until
// the end, must never fault, never answer outside 1, 0 and -2, and never hand out more than
// one frame's PCM a call. Every kernel form runs, chosen by the first byte.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3kernel.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mp3_decode_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > 0x20000)
        return 0;
    static bool started = Mp3Startup() == 1;
    (void)started;
    const uint32_t forms[4] = {0, MP3_CPU_MMX | MP3_CPU_SSE, MP3_CPU_MMX | MP3_CPU_3DNOW,
                               MP3_CPU_MMX | MP3_CPU_3DNOW | MP3_CPU_SSE};
    Mp3SelectKernels(forms[input[0] & 3]);
    static auto mp = std::make_unique<Mp3Decoder>();
    Mp3Format format;
    if (!Mp3Open(mp.get(), input + 1, (uint32_t)(size - 1), &format))
        return 0;
    if (format.channels != 1 && format.channels != 2)
        Fail("a format with neither one nor two channels");
    static uint8_t pcm[MP3_MAX_FRAME_PCM];
    for (int call = 0; call < 2000; ++call) {
        uint8_t* dst = pcm;
        uint32_t room = (input[0] & 4) ? 2304 : sizeof pcm;
        const uint32_t before = room;
        const int answer = Mp3Decode(mp.get(), &dst, &room);
        if (answer != 1 && answer != 0 && answer != -2)
            Fail("an answer outside 1, 0 and -2");
        if (dst - pcm != (ptrdiff_t)(before - room) || before - room > MP3_MAX_FRAME_PCM)
            Fail("the write pointer and the room disagree");
        if (answer == 0)
            break;
    }
    return 0;
}
