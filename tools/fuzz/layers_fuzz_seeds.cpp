// Writes the seeds of the Locations, Light, Collision, Shore, Sound, Zones and Occluders fuzz
// targets from the map builder. Usage: layers_fuzz_seeds <corpus root>
#include "base/rtl/bytearray.h"
#include "engine/map/occluders/occapi.h"
#include "env_fuzz.h"
#include "fuzz_util.h"
#include "mapgen.h"
#include "mapgenzones.h"

#include <string>

namespace {

// A stored Zones body behind the target's selector (stored) and model-name count bytes.
mapgen::Bytes ZonesSeed() {
    mapgen::ZoneLayerDesc grass;
    grass.spacing = 40;
    // The three lists run in parallel, one entry per model, and the weights climb to 1: 0.5 and 1
    // here for two models, a lone 1 for the bush layer.
    grass.cumWeights = {0.5f, 1};
    grass.modelFlags = {0, 1};
    grass.models = {u"grass.mdl", u"fern.mdl"};
    mapgen::ZoneLayerDesc bushes;
    bushes.fadeClass = 2;
    bushes.scale = 0.2f;
    bushes.pattern = 1;
    bushes.cumWeights = {1};
    bushes.modelFlags = {0};
    bushes.models = {u"bush.mdl"};
    mapgen::ZonesDesc d;
    mapgen::ZoneDefDesc def;
    def.layers = {grass, bushes};
    d.defs = {def};
    d.cover = {{0, 1}, {2, 15}};
    mapgen::ZoneDesc square;
    square.outline = {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}};
    mapgen::ZoneDesc notch;
    notch.seed = 7;
    notch.heightCode = mapgen::ZoneHeightCode(120);
    // The third point, (1300, 1300), pulls the right side inwards from x 1600, so this outline is
    // concave, while the first zone is a convex square.
    notch.outline = {{1000, 1000}, {1600, 1000}, {1300, 1300}, {1600, 1600}, {1000, 1600}};
    d.zones = {square, notch};
    // 0 selects the stored form and 3 counts the model names above: grass, fern and bush. Adding
    // or removing a model means changing the 3.
    mapgen::Bytes seed = {0, 3};
    const std::vector<uint8_t> body = mapgen::WriteStoredZones(d);
    seed.insert(seed.end(), body.begin(), body.end());
    return seed;
}

// An Occluders body: head, the list of two four-point records, the end tag.
mapgen::Bytes OccludersSeed() {
    TArray<uint8_t> b;
    ArrayPutU32(&b, OCCLUDERS_MAGIC);
    ArrayPutU32(&b, OCCLUDERS_VERSION);
    ArrayPutU8(&b, uint8_t(OCCLUDERS_TAG_LIST));
    ArrayPutU8(&b, 2);
    ArrayPutU8(&b, 0);
    const float squares[2][2] = {{0, 0}, {400, -300}};
    for (uint32_t i = 0; i < 2; ++i) {
        ArrayPutU8(&b, 4);
        ArrayPutU32(&b, 10 + i);
        const float x = squares[i][0], y = squares[i][1];
        // The corners go round an upright rectangle at one y: the first two points get z 0 and the
        // last two -200. For the first record that gives (-50, 0, 0), (50, 0, 0), (50, 0, -200),
        // (-50, 0, -200).
        const float corners[4][2] = {{x - 50, y}, {x + 50, y}, {x + 50, y}, {x - 50, y}};
        for (uint32_t k = 0; k < 4; ++k) {
            ArrayPutF32(&b, corners[k][0]);
            ArrayPutF32(&b, corners[k][1]);
            ArrayPutF32(&b, k < 2 ? 0.0f : -200.0f);
        }
    }
    ArrayPutU8(&b, uint8_t(OCCLUDERS_TAG_END));
    return mapgen::Bytes(b.Ptr(), b.Ptr() + b.Count());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string root = argv[1];
    mapgen::LayersDesc l;
    l.locationLists[0] = {{100, 200, 64, 32768}};
    l.locationLists[1] = {{-5, 6, 0, 0}, {7, -8, 128, 65535}};
    l.lights = {{10, 20, -300, 50, 900, {255, 128, 0}, 200}, {0, 0, 0, 0, 1, {1, 2, 3}, 0}};
    // A triangle, an empty polygon and one with two points, so the seed holds short point lists
    // beside a full one.
    l.polygons = {{{0, 0, 0}, {100, 0, 1}, {100, 100, 2}}, {}, {{5, 5, 3}, {6, 6, 0}}};
    l.shore = {{false, 4, 0.75f, 0.5f, {{-1000, -1000}, {-900, -950}, {-800, -980}}, 1},
               {true, 0, 1, 0, {{0, 0}, {3500, 0}, {3500, 3500}, {0, 4000}}, 2}};
    l.soundNames = {u"waves", u"coast"};
    l.defaultAmbient = 0;
    l.defaultZone = 1;
    l.emitters = {{0, 1, -900, -900, 100, 600, 300}, {1, 0xFFFF, 0, 0, 50, 50, 50}};
    // The -1 adds no selector here; ZonesSeed has already put its own leading bytes in front of
    // the body.
    auto write = [&](const char* target, const mapgen::Bytes& bytes) {
        return FuzzSeedWrite(root, target, "built", bytes.data(), bytes.size(), -1);
    };
    // Each later write runs only if the ones before it succeeded, so the first failure leaves the
    // remaining targets without a new seed and makes the exit code 1.
    bool ok = write("locations", mapgen::LocationsBody(l));
    ok = ok && write("light", mapgen::LightBody(l));
    ok = ok && write("collision", mapgen::CollisionBody(l));
    ok = ok && write("shore", EnvFuzzJoin({u"a", u"b"}, mapgen::ShoreBody(l)));
    ok = ok && write("sound", EnvFuzzJoin(l.soundNames, mapgen::SoundBody(l)));
    ok = ok && write("map_zones", ZonesSeed());
    ok = ok && write("occluders_body", OccludersSeed());
    return ok ? 0 : 1;
}
