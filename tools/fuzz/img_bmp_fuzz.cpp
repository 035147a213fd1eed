// libFuzzer target for the BMP reader (probe, then read; see img_fuzz.h).
#include "img_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    ImgFuzzProbeRead("img_bmp_fuzz", ImgBmpProbe, ImgBmpRead, input, size);
    return 0;
}
