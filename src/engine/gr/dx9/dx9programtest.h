// Test helpers for program records: assembled tokens and records laid out as material data
// stores them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/bytes.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

struct Constant {
    uint32_t word;
    const char* name;
};

// A program record as material data stores it: header, tokens, constant words, the name
// offset table, then the names.
inline std::vector<uint8_t> Record(const std::vector<uint32_t>& tokens,
                                   const std::vector<Constant>& constants = {}) {
    std::vector<uint8_t> r(DX_PROGRAM_HEADER);
    auto rel = [&](size_t field, size_t target) {
        StoreU32(&r[field], static_cast<uint32_t>(static_cast<int64_t>(target) - field));
    };
    auto append32 = [&](uint32_t v) {
        r.resize(r.size() + 4);
        StoreU32(&r[r.size() - 4], v);
    };
    StoreU32(&r[DX_PROGRAM_TOKEN_COUNT], static_cast<uint32_t>(tokens.size()));
    rel(DX_PROGRAM_TOKENS, r.size());
    for (uint32_t t : tokens)
        append32(t);
    StoreU32(&r[DX_PROGRAM_CONST_COUNT], static_cast<uint32_t>(constants.size()));
    rel(DX_PROGRAM_CONST_WORDS, r.size());
    for (const Constant& c : constants)
        append32(c.word);
    size_t table = r.size();
    rel(DX_PROGRAM_CONST_NAMES, table);
    r.resize(r.size() + 4 * constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        rel(table + 4 * i, r.size());
        r.insert(r.end(), constants[i].name, constants[i].name + strlen(constants[i].name) + 1);
    }
    StoreU32(&r[DX_PROGRAM_SIZE], static_cast<uint32_t>(r.size() - 8));
    return r;
}

inline std::vector<uint32_t> Tokens(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3d9Assemble(text, &tokens, &error)) << error;
    return tokens;
}

} // namespace
