// libFuzzer target for Sound bodies with their name list: an imported layer mixes a few
// listener positions through a fake engine, and every name it interned is released.
#include "engine/map/sound/mapsndapi.h"
#include "env_fuzz.h"
#include "fuzz_util.h"

namespace {

HandleRec* Play(const char16_t*, uint32_t) {
    static uint8_t sound;
    return reinterpret_cast<HandleRec*>(&sound);
}
void Stop(HandleRec*, uint32_t) {}
void Volume(HandleRec*, float volume) {
    if (!(volume >= 0 && volume <= 1))
        FuzzFail("sound_fuzz", "a volume outside 0..1");
}
void Close(HandleRec*) {}
const MapSoundOps FAKE = {Play, Stop, Volume, Close};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MapSoundSetOps(&FAKE);
    const uint32_t names = MapSoundNameCount();
    const EnvFuzzInput in = EnvFuzzSplit(data, size);
    MapSound* sound =
        MapSoundImport(nullptr, uint32_t(in.bytes), in.bytes ? in.body : nullptr, in.names.c_str());
    if (sound) {
        const float places[3][3] = {{0, 0, 0}, {500, -300, 0}, {1e6f, 1e6f, 0}};
        for (const auto& p : places)
            MapSoundUpdate(sound, p);
        MapSoundEnable(sound, 0, 1);
        MapSoundUpdate(sound, places[0]);
        MapSoundDestroy(sound);
    }
    if (MapSoundNameCount() != names)
        FuzzFail("sound_fuzz", "an interned name was not released");
    return 0;
}
