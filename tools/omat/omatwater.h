// The water's material family: the programs of the reflecting techniques (vs 1.1 and ps 1.1)
// and the precompiled material made of the first pair. The first pass shows the reflection
// perturbed by the bump texture, darkened by the absorption colour through the Fresnel term,
// with the pattern laid over by its alpha; the second adds the sun's highlight. Registers
// follow the water's 25 constant names in order (constant k is register ck). The data also
// carries fixed-function layers for devices without pixel programs.
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

// Programs by the water's program number: first pass pixel and vertex, second pass pixel and
// vertex.
constexpr uint32_t OMAT_WATER_PROGRAMS = 4;
OmatProgram OmatWaterProgram(uint32_t which);
// Precompiled data of the first pass over the perturbation, reflection, Fresnel and pattern
// textures: 0 with the reflection in the first stage, 1 with the pattern there.
constexpr uint32_t OMAT_WATER_DATA = 2;
std::vector<uint8_t> OmatWaterShaderData(uint32_t which);
// The generated source of the family: the tables behind waterdata.h.
std::string OmatWaterSource();
