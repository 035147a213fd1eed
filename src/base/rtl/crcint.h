// The three ways Crc32 can run, exposed so the tests can hold each to the reference.
#pragma once

#include <cstddef>
#include <cstdint>

// Each takes and returns the working register (already inverted), not the public value.
uint32_t CrcByteTable(uint32_t crc, const uint8_t* p, size_t bytes); // one table, a byte a step
uint32_t CrcSliced(uint32_t crc, const uint8_t* p, size_t bytes); // sixteen tables, 16 bytes a step
bool CrcHasCarrylessMultiply();                                   // the processor can run CrcFolded
uint32_t CrcFolded(uint32_t crc, const uint8_t* p,
                   size_t bytes); // carry-less folding; needs the above
