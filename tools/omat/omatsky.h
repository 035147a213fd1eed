// The sky's material family: the programs of the two domes (vs 1.1 and ps 1.1) and the
// precompiled material data made of them, one and two layers each. The first dome shows a
// premultiplied ramp with scrolled clouds over it; the second dome shows the upper clouds
// faded into the haze colour towards the horizon. Two layers blend two environments' skies by
// "skyBlendWeights0".w. The data also carries fixed-function layers for devices without
// pixel programs.
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

// Programs by the sky's program number: first dome pixel (one layer, two layers), second
// dome pixel (one layer, two layers), second dome vertex, first dome vertex.
constexpr uint32_t OMAT_SKY_PROGRAMS = 6;
OmatProgram OmatSkyProgram(uint32_t which);
// Precompiled data: first dome one and two layers, second dome one and two layers.
constexpr uint32_t OMAT_SKY_SHADER_DATA = 4;
std::vector<uint8_t> OmatSkyShaderData(uint32_t which);
// The generated source of the family: the tables behind envskydata.h.
std::string OmatSkySource();
