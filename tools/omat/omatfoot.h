// The footprints' material family: bump-mapped prints by embossing. The vertex program turns
// the sun's direction into the print's frame (its tangent and binormal carry the ground's
// bump scale, so a smooth ground shifts nothing) and hands the print's coordinates twice, the
// second set moved towards the sun; the pixel program adds the difference of the print's
// depth (texture alpha) between the two to the print's colour, so the walls of a print facing
// the sun are lighter than those turned away. The pass blends by the print's alpha. Devices
// without pixel programs draw the one fixed-function layer of the plain prints instead, and a
// device that takes the vertex program but refuses the pixel one still draws the print's
// colour (the program's vertex colour is white).
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

// Programs by the footprints' program number: pixel, vertex.
constexpr uint32_t OMAT_FOOT_PROGRAMS = 2;
OmatProgram OmatFootProgram(uint32_t which);
// The precompiled material data: one texture (the print atlas), one pass.
std::vector<uint8_t> OmatFootShaderData();
// The generated source of the family: the table behind avfootdata.h.
std::string OmatFootSource();
