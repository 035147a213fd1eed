// The bump-mapped footprints' precompiled material data, written at build time by tools/omat
// into a generated source: one texture (the print atlas, colour and depth in alpha), vertices
// of position, ground normal, tangent, binormal and one coordinate set. The vertex program
// reads the core's "grWorldViewProj" in c0..c3 and "grLightDirDir0" in c4.
#pragma once

#include <cstdint>

const uint8_t* AvFootShaderDataGet(uint32_t* bytes);
