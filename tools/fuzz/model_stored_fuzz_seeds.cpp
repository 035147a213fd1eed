// Writes seeds for model_stored_fuzz (builder models in the stored form, one call and
// stepwise, with damaged variants) and model_delta_fuzz (code streams of each decoder).
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlgen.h"

namespace {

std::string Seed(uint8_t selector, const std::vector<uint8_t>& bytes) {
    std::string seed(1, char(selector));
    seed.append(bytes.begin(), bytes.end());
    return seed;
}

MdlgenModel Animated() {
    MdlgenModel m;
    m.bones.push_back(MdlgenBone{{0, 0, -10},
                                 0,
                                 {{0, {0, 0, 0, 0}}, {50000, {0, 5, 0, 0}}},
                                 {{0, {0, 0, 0, 1}}, {50000, {0, 0, 0.7071068f, 0.7071068f}}},
                                 {}});
    m.boxes.push_back(MdlgenBox{{-1, -1, -12}, {1, 1, -8}, 0, 1});
    m.cylinders.push_back({0, 20, 80, 0});
    m.collisions.push_back(MdlgenBox{});
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::vector<std::string> stored;
    for (const MdlgenModel& model : {MdlgenModel{}, Animated()}) {
        std::vector<MdlgenChunk> chunks = MdlgenStream0(model);
        stored.push_back(Seed(0, MdlgenContainer(2, chunks)));
        chunks.push_back({4003, {1, 2, 3}});
        chunks.push_back({4010, {4}});
        chunks.push_back(
            {3002, {2, 0, 0, 0, 1, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}});
        chunks.push_back({3007, {1, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}});
        stored.push_back(Seed(1, MdlgenContainer(5, chunks)));
        // Damaged: the geometry and class data cut short.
        for (MdlgenChunk& c : chunks)
            if (c.data.size() > 60)
                c.data.resize(c.data.size() - 7);
        stored.push_back(Seed(0, MdlgenContainer(2, chunks)));
    }
    std::vector<std::string> delta = {
        std::string("\x00\x05\x45\x41\x80\x80\x07", 7),
        std::string("\x0D\x45\x40\x40", 4),
        std::string("\x09\x45\x06", 3),
        std::string("\x06\x40\xC0\x80\x04\xC0\x80\x04\xC0\x80\x04", 11),
    };
    return FuzzSeedMain(argc, argv, "model_stored", "stored", stored) |
           FuzzSeedMain(argc, argv, "model_delta", "delta", delta);
}
