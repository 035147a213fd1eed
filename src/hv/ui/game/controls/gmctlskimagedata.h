// The skill image's compiled material data (written by the build from tools/omat): textures
// icon and border art, and for the desaturated form the grey texture as a third.
#pragma once

#include <cstdint>

const uint8_t* GmCtlSkillImageShaderData(bool desaturated, uint32_t* bytes);
