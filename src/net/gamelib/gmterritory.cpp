// Territories 0..6 and their groups, the languages each offers, the per-account content
// adjustment and the password length rule.
#include "base/os/win32/exe/errdump/errapi.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr int TERRITORIES = 7;
constexpr int s_territoryGroup[TERRITORIES] = {0, 0, 0, 0, 0, 6, 7};
constexpr int s_languagesTerritory2[] = {0, 2, 3, 4, 5, 9, 10};
constexpr int s_languagesDefault[] = {0};
constexpr unsigned PASSWORD_MIN_CHARS = 7;

} // namespace

void GmContentAdjust(uint32_t contentA[2], uint32_t contentB[2], uint32_t accountType) {
    ASSERT(contentA && contentB);
    if (!(contentA[1] & (1u << 30)))
        return;
    if (accountType == 10 || accountType == 12) {
        contentA[0] |= 0x2D;
        return;
    }
    contentA[0] |= 0x3F;
    contentB[0] |= 0x20000;
    contentB[1] |= 1;
}

int GmTerritoryIsCompatible(int territory, int other) {
    if (territory < 0 || territory >= TERRITORIES)
        return 0;
    if (other == TERRITORY_ANY)
        return territory != 5 && territory != 6;
    if (other < 0 || other >= TERRITORIES)
        return 0;
    return s_territoryGroup[territory] == s_territoryGroup[other];
}

const int* GmLanguageGetList(int territory, unsigned* countOut) {
    ASSERT(countOut);
    if (territory == 2) {
        *countOut = sizeof(s_languagesTerritory2) / sizeof(int);
        return s_languagesTerritory2;
    }
    *countOut = 1;
    return s_languagesDefault;
}

int GmLanguageValidate(int territory, int language) {
    unsigned count;
    const int* list = GmLanguageGetList(territory, &count);
    for (unsigned i = 0; i < count; ++i) {
        if (list[i] == language)
            return language;
    }
    return 0;
}

int GmPasswordIsValid(const char16_t* password) {
    ASSERT(password);
    unsigned chars = 0;
    while (chars < PASSWORD_MIN_CHARS && password[chars])
        ++chars;
    return chars >= PASSWORD_MIN_CHARS;
}
