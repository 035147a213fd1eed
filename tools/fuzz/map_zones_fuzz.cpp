// libFuzzer target for Zones bodies, stored and expanded, with model names: any input expands
// or fails the expansion, and imports or fails the import, never an assertion; what imports
// populates and exports its zones.
//
// Input: a selector byte (bit 0: the body is expanded), a name count byte (names "m0" ...),
// then the body.
#include "engine/gr/img/imgapi.h"
#include "engine/map/zones/zonesint.h"
#include "fuzz_util.h"

#include <string>

namespace {

constexpr float FUZZ_MAP[4] = {-3072, -3072, 3072, 3072};

void Exercise(Zones* zones) {
    TArray<ZonePlacement> placed;
    ZonesGetPlacements(zones, 1, false, &placed);
    const float eye[3] = {100, -200, 0}, target[3] = {0, 0, 0};
    ZonesUpdate(zones, eye, target);
}

// The names of the body's models: an expanded body asks one per definition model.
std::u16string Names(uint32_t count) {
    std::u16string names;
    for (uint32_t i = 0; i < count; ++i) {
        for (char c : "m" + std::to_string(i))
            names += char16_t(c);
        names += u'\0';
    }
    names += u'\0';
    return names;
}

} // namespace

// Populating makes placeholder models, whose solid textures go through the image converters.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16))
        return 0;
    ZonesSetExpanding(true);
    const bool expanded = data[0] & 1;
    const std::u16string names = Names(data[1]);
    const uint8_t* body = data + 2;
    const uint32_t bytes = uint32_t(size - 2);
    if (expanded) {
        if (Zones* zones = ZonesImport(FUZZ_MAP, 0, bytes, body, names.c_str())) {
            Exercise(zones);
            ZonesDestroy(zones);
        }
        return 0;
    }
    TArray<uint8_t> out;
    if (!ZonesBloat(FUZZ_MAP, 0, bytes, body, &out))
        return 0;
    // Enough names for any expanded body: its definitions cannot hold more models than bytes.
    const std::u16string many = Names(out.Count() / 8 + 1);
    Zones* zones = ZonesImport(FUZZ_MAP, 0, out.Count(), out.Ptr(), many.c_str());
    if (zones) {
        Exercise(zones);
        ZonesDestroy(zones);
    }
    return 0;
}
