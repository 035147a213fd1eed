#include "hv/mission/cli/mscliapi.h"

uint32_t MissionCliGetGameType(uint32_t mission, uint32_t flag) {
    (void)mission;
    (void)flag;
    return GAME_TYPES;
}

uint32_t MissionCliGetDistrictLanguage() {
    return MISSION_LANGUAGES;
}

bool MissionCliIsAltContentTerritory() {
    return false;
}
