// The impostor's material: the region of a texture sheet through texture transform 0, faded
// by the submodel colour's alpha ("grModelColor") and hazed like the world around it. The
// vertex program (vs 1.1) reads "grWorldViewProj", "grTexTrans0", "grWorld", "grWorldView",
// "grHazeColor", "grHazeHeight" and "grHazeParams"; the pixel program (ps 1.1) the colour.
// The data also carries one fixed-function layer for devices without pixel programs.
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t OMAT_IMPOSTOR_PROGRAMS = 2; // pixel, vertex
OmatProgram OmatImpostorProgram(uint32_t which);
std::vector<uint8_t> OmatImpostorShaderData(); // one technique, "medium"
// The generated source: ModelImpostorShaderData of the model module.
std::string OmatImpostorSource();
