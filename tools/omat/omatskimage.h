// The skill image's materials: the icon's inner square under its border cell, plain or greyed.
// The ps 1.1 pixel program premultiplies the icon by its alpha, greys it for the desaturated
// form (a quarter of the colour plus three quarters of its luminance) and lays the border over
// it by the border's alpha; the alpha is the model colour's ("grModelColor"). The vs 1.1 vertex
// program places the unit square and hands both coordinate sets on (the icon's, the border
// cell's). Devices without pixel programs draw the layers: the icon blended by its alpha, for
// the desaturated form modulated by the third texture (a dark grey), then the border by its
// alpha.
#pragma once

#include "omatterrain.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t OMAT_SKILL_IMAGE_PROGRAMS = 3; // normal pixel, desaturated pixel, vertex
OmatProgram OmatSkillImageProgram(uint32_t which);
// Textures: icon, border art, and for the desaturated form the grey texture.
std::vector<uint8_t> OmatSkillImageShaderData(bool desaturated);
// The generated source: the two getters of gmctlskimagedata.h.
std::string OmatSkillImageSource();
