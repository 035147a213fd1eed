// constgen: the bulk rows of the game's constant tables, emitted as C++ source. The rows
// the program must carry as they are stand in the output verbatim; the rest are drawn
// from one fixed seed, so the same seed always gives the same source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t CONSTGEN_SEED = 0x48616C76'6F726E31ull;

// The generated source files, in the order the build lists them.
enum class ConstGenPart : unsigned { Missions, Skills, Store, Items, World, Count };

// clang-format off
const char* ConstGenFileName(ConstGenPart part);               // file name in the output folder
std::string ConstGenEmit(ConstGenPart part, uint64_t seed);    // the whole source of one file
bool        ConstGenWriteAll(const std::string& folder, uint64_t seed, std::string* error);
// clang-format on
