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

// Split boxes with tangents and bitangents, sounds in either record form, a cloth the
// expansion does not reduce, and an interface impostor (a type-5 file).
MdlgenModel Featured(bool shortSounds) {
    MdlgenModel m;
    m.tangents = m.bitangents = true;
    m.boxes = {MdlgenBox{{-1, -1, -1}, {1, 2, 3}, 0, 0, 3}};
    m.sequences = {{10, 0, 100}, {20, 0, 100}, {20, 100, 200}};
    m.soundPaths = {u"a.wav"};
    m.sounds = {{2, 5, 0, 1, {1, 2, 3}}, {3, 7, 0, 1, {0, 0, 0}}};
    m.soundKeys = {{0, 4}};
    m.shortSoundRecords = shortSounds;
    MdlgenCloth cloth;
    cloth.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    cloth.indices = {0, 1, 2, 0, 2, 3};
    m.cloths = {cloth};
    m.uiImpostor = {1, 2, 3, 4};
    m.uiImpostorMask = {5};
    return m;
}

void U32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A model whose geometry holds one cloth: a 3 x 3 grid locked along its first row.
std::vector<uint8_t> ClothModel() {
    MdlgenModel m;
    m.boxes.clear();
    std::vector<uint8_t> geometry = MdlgenStoredGeometry(m);
    geometry[8] |= 0x20;
    std::vector<uint8_t> cloth;
    U32(cloth, 0);
    U32(cloth, 0);
    U32(cloth, 0);
    cloth.push_back(0);
    U32(cloth, 0x3F800000);
    cloth.insert(cloth.end(), {3, 1, 0, 16, 0});
    U32(cloth, 54);
    cloth.insert(cloth.end(), {4, 0, 0, 0, 0});
    for (int i = 0; i < 4; ++i)
        U32(cloth, uint32_t(i));
    for (uint32_t v = 0; v < 16; ++v) {
        const float p[3] = {float(v % 4), float(v / 4), 0.1f * float(v % 3)};
        for (float f : p) {
            uint32_t u;
            __builtin_memcpy(&u, &f, 4);
            U32(cloth, u);
        }
    }
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const uint32_t a = y * 4 + x, c = a + 4;
            for (uint32_t i : {a, a + 1, c + 1, a, c + 1, c}) {
                cloth.push_back(uint8_t(i));
                cloth.push_back(0);
            }
        }
    U32(geometry, uint32_t(cloth.size()));
    U32(geometry, 1);
    geometry.insert(geometry.end(), cloth.begin(), cloth.end());
    std::vector<MdlgenChunk> chunks = MdlgenStream0(m);
    chunks[0].data = geometry;
    return MdlgenContainer(2, chunks);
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
    stored.push_back(Seed(0, ClothModel()));
    for (bool shortSounds : {false, true}) {
        const MdlgenModel m = Featured(shortSounds);
        stored.push_back(Seed(1, MdlgenContainer(MdlgenStoredType(m), MdlgenStream0(m))));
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
