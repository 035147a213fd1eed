// Test helpers for the compressor tests: reproducible data of several kinds and a writer of
// hand-made streams, most significant bit first in little-endian 32-bit words.
#pragma once

#include "base/rtl/compress/cmphuff.h"

#include <cstdint>
#include <cstring>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct CmpLcg {
    uint32_t x;
    uint32_t Next() {
        x = x * 1664525u + 1013904223u;
        return x >> 16;
    }
};

// Words from a small vocabulary, like the text files of the archive.
inline Bytes CmpMakeText(size_t bytes, uint32_t seed) {
    static const char* const words[] = {
        "the",    "archive", "stores", "every", "file",   "under", "its", "numeric", "id", "and",
        "writes", "changes", "back",   "crash", "safely", "of",    "a",   "to",      "in", "is"};
    CmpLcg random{seed};
    Bytes out;
    while (out.size() < bytes) {
        const char* word = words[random.Next() % 20];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(random.Next() % 8 == 0 ? '\n' : ' ');
    }
    out.resize(bytes);
    return out;
}

// 16-byte records: a running id, two coordinates, a type, a flag byte, hit points, padding.
inline Bytes CmpMakeRecords(size_t bytes, uint32_t seed) {
    CmpLcg random{seed};
    Bytes out;
    for (uint32_t id = 0; out.size() < bytes; ++id) {
        uint32_t x = random.Next() % 1000;
        uint32_t y = random.Next() % 1000;
        uint32_t type = random.Next() % 4;
        uint32_t hp = 100 + random.Next() % 50;
        const uint8_t record[16] = {uint8_t(id),
                                    uint8_t(id >> 8),
                                    uint8_t(id >> 16),
                                    uint8_t(id >> 24),
                                    uint8_t(x),
                                    uint8_t(x >> 8),
                                    uint8_t(y),
                                    uint8_t(y >> 8),
                                    uint8_t(type),
                                    0,
                                    uint8_t(hp),
                                    uint8_t(hp >> 8),
                                    0,
                                    0,
                                    0,
                                    0};
        out.insert(out.end(), record, record + 16);
    }
    out.resize(bytes);
    return out;
}

inline Bytes CmpMakeRandom(size_t bytes, uint32_t seed) {
    CmpLcg random{seed};
    Bytes out(bytes);
    for (uint8_t& byte : out)
        byte = uint8_t(random.Next());
    return out;
}

// Values 0-63 in which no three consecutive bytes repeat (a de Bruijn sequence of order 3),
// so every byte is a literal: one symbol per byte, which pins the block sizes.
inline Bytes CmpMakeLiterals(size_t bytes) {
    const unsigned k = 64;
    const unsigned n = 3;
    unsigned a[k * n] = {};
    Bytes out;
    auto step = [&](auto& self, unsigned t, unsigned p) -> void {
        if (t > n) {
            if (n % p == 0)
                out.insert(out.end(), a + 1, a + p + 1);
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (unsigned j = a[t - p] + 1; j < k; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    step(step, 1, 1);
    out.resize(bytes);
    return out;
}

// A later version of old: a third replaced by new text, and a changed byte every 997.
inline Bytes CmpMakeEdited(const Bytes& old, uint32_t seed) {
    CmpLcg random{seed};
    Bytes out(old.begin(), old.begin() + old.size() / 3);
    Bytes inserted = CmpMakeText(5000, seed);
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), old.begin() + old.size() / 3 + 3000, old.end());
    for (size_t i = 0; i < out.size(); i += 997)
        out[i] = uint8_t(random.Next());
    return out;
}

inline uint64_t CmpFnv64(const uint8_t* data, size_t bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

// Writes hand-made streams: fields, tables of given code lengths and the codes of symbols.
class CmpTestStream {
public:
    void Put(uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;)
            m_bits.push_back((value >> i) & 1);
    }
    void Pair(unsigned length, unsigned repeat) { // one entry of the code-length code
        static uint32_t codes[ICmp::PAIR_SYMBOLS];
        ICmp::HuffAssignCodes(ICmp::PairCodeLengths(), ICmp::PAIR_SYMBOLS, codes);
        unsigned pair = length + 32 * repeat;
        Put(codes[pair], ICmp::PairCodeLengths()[pair]);
    }
    void Table(const std::vector<uint8_t>& lengths) { // N = lengths.size(), runs of up to 8
        Put(unsigned(lengths.size()), 16);
        for (size_t s = lengths.size(); s > 0;) {
            unsigned run = 1;
            while (run < 8 && run < s && lengths[s - 1 - run] == lengths[s - 1])
                ++run;
            Pair(lengths[s - 1], run - 1);
            s -= run;
        }
    }
    void Symbol(const std::vector<uint8_t>& lengths, unsigned symbol) {
        std::vector<uint32_t> codes(lengths.size());
        ICmp::HuffAssignCodes(lengths.data(), unsigned(lengths.size()), codes.data());
        Put(codes[symbol], lengths[symbol]);
    }
    Bytes Words() const {
        Bytes out((m_bits.size() + 31) / 32 * 4);
        for (size_t i = 0; i < m_bits.size(); ++i) {
            size_t word = i / 32;
            unsigned bit = 31 - i % 32;
            out[4 * word + bit / 8] |= uint8_t(m_bits[i] << (bit % 8));
        }
        return out;
    }

private:
    std::vector<uint8_t> m_bits;
};

// Code lengths of count symbols, all 0 except the given (symbol, length) pairs.
inline std::vector<uint8_t> CmpLengths(unsigned count,
                                       std::initializer_list<std::pair<unsigned, uint8_t>> set) {
    std::vector<uint8_t> lengths(count, 0);
    for (const auto& [symbol, bits] : set)
        lengths[symbol] = bits;
    return lengths;
}
