// Writes the seed corpus of dx9_shader_fuzz: a program record and a chunk with one sampler
// block, one pixel program and one technique of one pass. Usage: dx9_shader_fuzz_seeds <root>
#include "base/rtl/bytes.h"
#include "fuzz_util.h"

#include <cstdint>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    size_t Put(uint32_t v) {
        b.resize(b.size() + 4);
        StoreU32(&b[b.size() - 4], v);
        return b.size() - 4;
    }
    void Rel(size_t field, size_t target) {
        StoreU32(&b[field], static_cast<uint32_t>(static_cast<int64_t>(target) - field));
    }
};

// Header, tokens (ps_1_1, end), one constant word and its name.
std::vector<uint8_t> Program() {
    Bytes r;
    for (int i = 0; i < 7; ++i)
        r.Put(0);
    StoreU32(&r.b[8], 2);
    r.Rel(12, r.b.size());
    r.Put(0xFFFF0101);
    r.Put(0x0000FFFF);
    StoreU32(&r.b[16], 1);
    r.Rel(20, r.b.size());
    r.Put(1u << 16 | 2);
    r.Rel(24, r.b.size());
    size_t slot = r.Put(0);
    r.Rel(slot, r.b.size());
    for (char c : {'t', 'i', 'n', 't', '\0', '\0', '\0', '\0'})
        r.b.push_back(static_cast<uint8_t>(c));
    StoreU32(&r.b[4], static_cast<uint32_t>(r.b.size() - 8));
    return r.b;
}

std::vector<uint8_t> Chunk() {
    Bytes c;
    for (int i = 0; i < 8; ++i)
        c.Put(0);
    StoreU32(&c.b[0], 0x53395844);
    StoreU32(&c.b[8], 1);
    c.Rel(12, c.b.size());
    size_t slot = c.Put(0);
    c.Rel(slot, c.b.size());
    size_t block = c.Put(0);
    c.Put(2);
    size_t field = c.Put(0);
    c.Rel(field, c.b.size());
    c.Put(0x2);
    c.Put(3);
    (void)block;
    StoreU32(&c.b[16], 1);
    c.Rel(20, c.b.size());
    slot = c.Put(0);
    c.Rel(slot, c.b.size());
    std::vector<uint8_t> program = Program();
    c.b.insert(c.b.end(), program.begin(), program.end());
    StoreU32(&c.b[24], 1);
    c.Rel(28, c.b.size());
    slot = c.Put(0);
    size_t tech = c.b.size();
    c.Rel(slot, tech);
    for (int i = 0; i < 7; ++i)
        c.Put(0);
    StoreU32(&c.b[tech], 0x48434554);
    StoreU32(&c.b[tech + 4], 20);
    StoreU32(&c.b[tech + 16], 1);
    c.Rel(tech + 8, c.b.size());
    c.Put('h');
    c.Rel(tech + 20, c.b.size());
    slot = c.Put(0);
    size_t pass = c.b.size();
    c.Rel(slot, pass);
    for (int i = 0; i < 13; ++i)
        c.Put(0);
    StoreU32(&c.b[pass], 0x53534150);
    StoreU32(&c.b[pass + 4], 44);
    StoreU32(&c.b[pass + 8], 3);
    c.Rel(pass + 12, c.b.size());
    c.Put(1u << 19);
    c.Put(0);
    c.Put(5);
    StoreU32(&c.b[pass + 16], 1);
    c.Rel(pass + 20, c.b.size());
    c.Put(0);
    StoreU32(&c.b[pass + 28], 1);
    StoreU32(&c.b[pass + 32], 1);
    c.Rel(pass + 36, c.b.size());
    c.Put(0x100);
    c.Rel(pass + 40, c.b.size());
    c.Put(0xFFFFFFFF);
    StoreU32(&c.b[4], static_cast<uint32_t>(c.b.size() - 8));
    return c.b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    std::vector<uint8_t> program = Program(), chunk = Chunk();
    bool ok = FuzzSeedWrite(argv[1], "dx9_shader", "program", program.data(), program.size(), 0) &&
              FuzzSeedWrite(argv[1], "dx9_shader", "chunk", chunk.data(), chunk.size(), 1);
    return ok ? 0 : 1;
}
