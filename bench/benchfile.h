// Files the benchmarks write and check: the temporary folder and the SHA-256 of a file,
// which a render prints so that builds of every compiler can be compared.
#pragma once

#include "base/crypt/crypt.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string BenchTempDir() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base ? base : "/tmp");
}

// Lower-case hex of the digest of the whole file.
inline std::string BenchFileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    uint8_t digest[CRYPT_SHA256_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, unsigned(bytes.size()), bytes.data());
    std::string hex;
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    return hex;
}
