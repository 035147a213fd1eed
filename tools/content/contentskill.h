// The demo archive's English for the skill descriptions: every skill row's name and its two
// descriptions, the type, attribute and title lines and the texts they are put together with.
// The shell's own texts take precedence where an id is shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>

const std::map<uint32_t, std::u16string>& ContentSkillTexts(); // by string id
