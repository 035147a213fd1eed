// Writes the seeds of the Locations, Light, Collision, Shore and Sound fuzz targets from the
// map builder. Usage: layers_fuzz_seeds <corpus root>
#include "env_fuzz.h"
#include "fuzz_util.h"
#include "mapgen.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string root = argv[1];
    mapgen::LayersDesc l;
    l.locationLists[0] = {{100, 200, 64, 32768}};
    l.locationLists[1] = {{-5, 6, 0, 0}, {7, -8, 128, 65535}};
    l.lights = {{10, 20, -300, 50, 900, {255, 128, 0}, 200}, {0, 0, 0, 0, 1, {1, 2, 3}, 0}};
    l.polygons = {{{0, 0, 0}, {100, 0, 1}, {100, 100, 2}}, {}, {{5, 5, 3}, {6, 6, 0}}};
    l.shore = {{false, 4, 0.75f, 0.5f, {{-1000, -1000}, {-900, -950}, {-800, -980}}, 1},
               {true, 0, 1, 0, {{0, 0}, {3500, 0}, {3500, 3500}, {0, 4000}}, 2}};
    l.soundNames = {u"waves", u"coast"};
    l.defaultAmbient = 0;
    l.defaultZone = 1;
    l.emitters = {{0, 1, -900, -900, 100, 600, 300}, {1, 0xFFFF, 0, 0, 50, 50, 50}};
    auto write = [&](const char* target, const mapgen::Bytes& bytes) {
        return FuzzSeedWrite(root, target, "built", bytes.data(), bytes.size(), -1);
    };
    bool ok = write("locations", mapgen::LocationsBody(l));
    ok = ok && write("light", mapgen::LightBody(l));
    ok = ok && write("collision", mapgen::CollisionBody(l));
    ok = ok && write("shore", EnvFuzzJoin({u"a", u"b"}, mapgen::ShoreBody(l)));
    ok = ok && write("sound", EnvFuzzJoin(l.soundNames, mapgen::SoundBody(l)));
    return ok ? 0 : 1;
}
