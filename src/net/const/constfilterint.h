// Inside the chat filter: the word tree the generator builds from tools/filtergen.
#pragma once

#include <cstdint>

constexpr unsigned CONST_FILTER_NODE_BYTES = 10; // char, first child, child count, 3 actions, 0
constexpr unsigned CONST_FILTER_LEVELS = 3;

extern const unsigned CONST_FILTER_NODE_COUNT;
extern const unsigned CONST_FILTER_ROOT_COUNT;
extern const uint8_t CONST_FILTER_NODES[];

char16_t ConstFilterNormalize(char16_t c); // the form the tree is matched in
