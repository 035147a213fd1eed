// libFuzzer target for the PCX and DCX readers (probe, then read; see img_fuzz.h). Input
// byte 0 chooses the reader (bit 0: DCX); the rest is the file.
#include "img_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1)
        return 0;
    if (input[0] & 1)
        ImgFuzzProbeRead("img_pcx_fuzz (DCX)", ImgDcxProbe, ImgDcxRead, input + 1, size - 1);
    else
        ImgFuzzProbeRead("img_pcx_fuzz", ImgPcxProbe, ImgPcxRead, input + 1, size - 1);
    return 0;
}
