// Huffman code lists of ISO/IEC 11172-3 Annex B, typed as the standard prints them. Lists
// not yet typed answer null, and the tables that use them decode nothing.
#include "engine/sound/mp3/mp3int.h"

namespace {

constexpr Mp3HuffCode TABLE1[] = {
    {0, 0, "1"}, {0, 1, "001"}, {1, 0, "01"}, {1, 1, "000"}, {0, 0, nullptr},
};

constexpr Mp3HuffCode TABLE2[] = {
    {0, 0, "1"},     {0, 1, "010"},   {0, 2, "000001"}, {1, 0, "011"},    {1, 1, "001"},
    {1, 2, "00001"}, {2, 0, "00011"}, {2, 1, "00010"},  {2, 2, "000000"}, {0, 0, nullptr},
};

constexpr Mp3HuffCode TABLE3[] = {
    {0, 0, "11"},    {0, 1, "10"},    {0, 2, "000001"}, {1, 0, "001"},    {1, 1, "01"},
    {1, 2, "00001"}, {2, 0, "00011"}, {2, 1, "00010"},  {2, 2, "000000"}, {0, 0, nullptr},
};

// Count1 table A, by the value vwxy.
constexpr Mp3HuffCode TABLE_A[] = {
    {0x0, 0, "1"},     {0x1, 0, "0101"},   {0x2, 0, "0100"},   {0x3, 0, "00101"},
    {0x4, 0, "0110"},  {0x5, 0, "000101"}, {0x6, 0, "00100"},  {0x7, 0, "000100"},
    {0x8, 0, "0111"},  {0x9, 0, "00011"},  {0xA, 0, "00110"},  {0xB, 0, "000000"},
    {0xC, 0, "00111"}, {0xD, 0, "000010"}, {0xE, 0, "000011"}, {0xF, 0, "000001"},
    {0, 0, nullptr},
};

// Count1 table B: four bits, the value inverted.
constexpr Mp3HuffCode TABLE_B[] = {
    {0x0, 0, "1111"}, {0x1, 0, "1110"}, {0x2, 0, "1101"}, {0x3, 0, "1100"}, {0x4, 0, "1011"},
    {0x5, 0, "1010"}, {0x6, 0, "1001"}, {0x7, 0, "1000"}, {0x8, 0, "0111"}, {0x9, 0, "0110"},
    {0xA, 0, "0101"}, {0xB, 0, "0100"}, {0xC, 0, "0011"}, {0xD, 0, "0010"}, {0xE, 0, "0001"},
    {0xF, 0, "0000"}, {0, 0, nullptr},
};

} // namespace

const Mp3HuffCode* Mp3HuffmanList(uint32_t list) {
    switch (list) {
    case 1:
        return TABLE1;
    case 2:
        return TABLE2;
    case 3:
        return TABLE3;
    case 32:
        return TABLE_A;
    case 33:
        return TABLE_B;
    default:
        return nullptr;
    }
}
