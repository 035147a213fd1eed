// Writes the seeds of the agent message target: a create, moves, a rotation, time steps and a
// removal, as selector bytes and records. Usage: agent_fuzz_seeds <corpus root>
#include <bit>
#include <cstdint>
#include <vector>

#include "fuzz_util.h"

namespace {

struct Seed {
    std::vector<uint8_t> bytes;
    void Pick(unsigned index) { bytes.push_back(uint8_t(index)); } // 0 = message 30, ... 17 = 47
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    Seed s;
    s.Pick(2); // 32: agent 1 at (100, 100)
    const uint32_t create[28] = {1,
                                 0,
                                 1,
                                 1,
                                 std::bit_cast<uint32_t>(100.0f),
                                 std::bit_cast<uint32_t>(100.0f),
                                 0,
                                 std::bit_cast<uint32_t>(1.0f),
                                 0,
                                 1,
                                 std::bit_cast<uint32_t>(100.0f),
                                 std::bit_cast<uint32_t>(1.0f),
                                 std::bit_cast<uint32_t>(20.0f),
                                 0,
                                 std::bit_cast<uint32_t>(10.0f)};
    for (uint32_t v : create)
        s.U32(v);
    s.Pick(11); // 41: to (400, 300)
    s.U32(1);
    s.F32(400);
    s.F32(300);
    s.U32(0);
    s.U32(0);
    s.Pick(0); // 30: 500 ms
    s.U32(500);
    s.Pick(16); // 46: turn
    s.U32(1);
    s.F32(1.0f);
    s.F32(2.0f);
    s.Pick(3); // 33: remove
    s.U32(1);
    return FuzzSeedWrite(argv[1], "agent_msg", "walk", s.bytes.data(), s.bytes.size(), -1) ? 0 : 1;
}
