// Writes the seeds of the Props chunk and Sight body fuzz targets: a stored Props body of the
// map builder (selector 0), its expansion over the fake model layer (selector 3: expanded,
// with path data), and the Sight body expanded from those props with box solids.
// Usage: props_fuzz_seeds <corpus root>
#include "base/rtl/bytes.h"
#include "engine/map/props/propstest.h"
#include "engine/map/sight/sightint.h"
#include "fuzz_util.h"
#include "mapgen.h"

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    propstest::FakeModels fake;
    fake.collision[u"a.mdl"].points = {propstest::ModelPoint(0, 0, 0, 1, PROP_POINT_KEEP),
                                       propstest::ModelPoint(-50, -50, 0, 1, 0, 1, 0),
                                       propstest::ModelPoint(50, -50, 0, 1),
                                       propstest::ModelPoint(0, 50, 0, 1, PROP_POINT_END)};
    mapgen::PropsDesc desc;
    desc.names = {u"a.mdl", u"b.mdl", u"c.tex"};
    for (int i = 0; i < 3; ++i) {
        mapgen::StoredProp prop;
        prop.name = uint16_t(i % 2);
        prop.position[0] = 300.0f * float(i);
        prop.angles[2] = uint8_t(40 * i);
        prop.outline = {{0, 0}, {20, 0}, {20, 20}};
        desc.props.push_back(prop);
    }
    desc.keys = {{1, 0}, {2, 2}};
    desc.textures = true;
    desc.texturePairs = {{1, 2}};
    const mapgen::Bytes stored = mapgen::PropsBody(desc);
    const std::u16string names = propstest::Names(desc.names);
    TArray<uint8_t> expanded;
    bool ok = PropsBloat(uint32_t(stored.size()), stored.data(), names.c_str(), nullptr, &expanded);
    const float area[4] = {-6144, -6144, 6144, 6144}, origin[3] = {0, 0, 0}, half[3] = {40, 60, 50};
    fake.solids[u"a.mdl"] = {propstest::Box(origin, half)};
    fake.solids[u"b.mdl"] = {propstest::Box(origin, half, 0x10), propstest::Box(half, half)};
    Props* props = PropsImport(area, expanded.Count(), expanded.Ptr(), names.c_str(), 0);
    ok &= props != nullptr;
    std::vector<uint8_t> head;
    propstest::PutU32(&head, SIGHT_MAGIC);
    propstest::PutU32(&head, SIGHT_VERSION);
    head.push_back(255);
    TArray<uint8_t> sight;
    ok &= props &&
          SightBloat(area, 0, uint32_t(head.size()), head.data(), props, nullptr, nullptr, &sight);
    if (props)
        PropsDestroy(props);
    ok &= FuzzSeedWrite(argv[1], "sight_body", "props", sight.Ptr(), sight.Count(), -1);
    ok &= FuzzSeedWrite(argv[1], "props_chunk", "stored", stored.data(), stored.size(), 0);
    ok &= FuzzSeedWrite(argv[1], "props_chunk", "expanded", expanded.Ptr(), expanded.Count(), 3);
    return ok ? 0 : 1;
}
