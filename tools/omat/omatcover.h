// The ground cover's material family: a ps 1.1 pixel program that shades the atlas tile with
// the terrain's light map beneath it (the light map keeps the shade colour in colour and how
// much of it shows in alpha, as the ground's own programs read it), and vs 1.1 vertex programs
// that place the cluster's world-space vertices, hand the atlas coordinates on, make the light
// map's coordinates from the position through texture transform 1, and pass the model colour
// (the cluster's fade) as the vertex colour. The waving program first sways every vertex by its
// height above the cluster's ground, with the phase moved along the map by each plant's position
// (coordinate set 2). The sine comes from the "znConst" polynomial: vs 1.1 has no sine.
// The precompiled materials are the same programs in one pass over the atlas and the light map,
// in two variants: the second shows the lit cover twice as bright, as the terrain's does.
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

// Programs by the ground cover's program number: pixel, waving vertex, still vertex.
constexpr uint32_t OMAT_COVER_PROGRAMS = 3;
OmatProgram OmatCoverProgram(uint32_t which);
// The precompiled material of variant 0 or 1, waving or still: two textures (atlas, light map)
// and one texture transform (the light map's).
std::vector<uint8_t> OmatCoverShaderData(uint32_t variant, bool waving);
// The generated source of the family: the tables behind zonecoverdata.h.
std::string OmatCoverSource();
