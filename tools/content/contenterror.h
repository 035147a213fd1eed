// Short English for every text the error dialogs can show: the server's code texts, the
// bans, the regions and the portal's refusals.
#pragma once

#include <cstdint>
#include <map>
#include <string>

const std::map<uint32_t, std::u16string>& ContentErrorTexts(); // by string id
