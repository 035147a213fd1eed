// Writes seeds for model_file_fuzz: builder models as loose files, and a collision container.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mdlgen.h"

int main(int argc, char** argv) {
    MdlgenModel plain;
    MdlgenModel two;
    two.bones.push_back(
        MdlgenBone{{0, 0, -10}, 0, {{0, {0, 0, 0, 0}}, {50000, {0, 5, 0, 0}}}, {}, {}});
    two.boxes.push_back(MdlgenBox{{-1, -1, -12}, {1, 1, -8}, 0, 1});
    two.cylinders.push_back({0, 20, 80, 0});
    std::vector<std::string> seeds;
    for (const MdlgenModel* model : {&plain, &two}) {
        std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(*model));
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> planes = {1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0};
    planes.resize(planes.size() + 16);
    std::vector<uint8_t> collision = MdlgenContainer(2, {{4011, planes}});
    seeds.emplace_back(collision.begin(), collision.end());
    return FuzzSeedMain(argc, argv, "model_file", "mdl", seeds);
}
