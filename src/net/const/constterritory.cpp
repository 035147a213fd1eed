#include "net/const/constterritory.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr int32_t MULTI_LANGUAGE_TERRITORY = 2;
constexpr uint32_t MULTI_LANGUAGES[] = {0, 2, 3, 4, 5, 9, 10};
constexpr uint32_t SINGLE_LANGUAGE[] = {0};

int32_t Group(int32_t territory) {
    return territory < 5 ? 0 : territory;
}

} // namespace

bool TerritoryCanEnter(int32_t from, int32_t to) {
    if (from >= TERRITORIES)
        return false;
    if (to == TERRITORY_INTERNATIONAL)
        return from != 5 && from != 6;
    return to < TERRITORIES && Group(to) == Group(from);
}

const uint32_t* TerritoryGetLanguages(int32_t territory, uint32_t* count) {
    ASSERTMSG(count, "count");
    if (territory == MULTI_LANGUAGE_TERRITORY) {
        *count = sizeof(MULTI_LANGUAGES) / sizeof(MULTI_LANGUAGES[0]);
        return MULTI_LANGUAGES;
    }
    *count = 1;
    return SINGLE_LANGUAGE;
}

uint32_t TerritoryGetValidLanguage(int32_t territory, uint32_t language) {
    uint32_t count = 0;
    const uint32_t* languages = TerritoryGetLanguages(territory, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if (languages[i] == language)
            return language;
    }
    return 0;
}
