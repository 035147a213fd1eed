// libFuzzer target for Props chunk bodies over a fake model layer. The first byte picks the
// form: even, a stored body whose expansion must import again; odd, an expanded body imported
// (bit 1: with its path data) and then culled, drawn and asked for its collision data.
#include "engine/map/props/propstest.h"
#include "fuzz_util.h"

namespace {

const float AREA[4] = {-6144, -6144, 6144, 6144};

void Exercise(Props* props) {
    const float eye[3] = {0, -2000, -1500}, target[3] = {0, 0, 0};
    PropsUpdate(props, eye, target, 5000);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0.02f, 1, &models, nullptr);
    TArray<PropCollisionPoint> points;
    TArray<float> portals;
    PropsGetCollisionData(props, &points, &portals);
    uint32_t regions = 0;
    PropsGetRegionProps(props, &regions);
    PropsFindByKey(props, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    propstest::FakeModels fake;
    fake.cylinders[u"a.mdl"] = {20, 100, 0};
    fake.collision[u"a.mdl"].points = {propstest::ModelPoint(0, 0, 0, 1, PROP_POINT_KEEP),
                                       propstest::ModelPoint(-50, -50, 0, 1, 0, 1, 0),
                                       propstest::ModelPoint(50, -50, 0, 1),
                                       propstest::ModelPoint(0, 50, 0, 1, PROP_POINT_END)};
    fake.collision[u"a.mdl"].bounds = {propstest::Bound(0, 80)};
    fake.collision[u"b.mdl"] = {};
    const std::u16string names = propstest::Names({u"a.mdl", u"b.mdl", u"c.tex"});
    const uint8_t form = data[0];
    ++data;
    --size;
    if (!(form & 1)) {
        TArray<uint8_t> expanded;
        if (!PropsBloat(uint32_t(size), data, names.c_str(), nullptr, &expanded))
            return 0;
        Props* props = PropsImport(AREA, expanded.Count(), expanded.Ptr(), names.c_str(), 1);
        if (!props)
            FuzzFail("props_chunk_fuzz", "an expansion that does not import");
        Exercise(props);
        PropsDestroy(props);
        return 0;
    }
    Props* props = PropsImport(AREA, uint32_t(size), data, names.c_str(), (form >> 1) & 1);
    if (!props)
        return 0;
    Exercise(props);
    PropsDestroy(props);
    return 0;
}
