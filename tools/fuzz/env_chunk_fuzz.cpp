// libFuzzer target for Environment chunk bodies with their name list: the import succeeds or
// refuses, and an imported layer goes through an update and its accessors.
#include "engine/map/environment/envapi.h"
#include "env_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const EnvFuzzInput in = EnvFuzzSplit(data, size);
    const float rect[4] = {-10000, -10000, 10000, 10000};
    Environment* env =
        EnvImport(rect, uint32_t(in.bytes), in.body, in.names.c_str(), nullptr, nullptr);
    if (!env)
        return 0;
    const float camera[3] = {100, -200, -300}, view[3] = {1, 0, 0};
    EnvUpdate(env, nullptr, 0.1f, camera, view);
    EnvLight light;
    EnvGetCurrentLight(env, &light);
    EnvFade(env, 0, 1, 1);
    EnvUpdate(env, nullptr, 0.1f, camera, view);
    EnvDestroy(env);
    return 0;
}
