// The district population counts the district selector shows, one record per {mission, word}
// asked about. The login server is asked at most once per 31 seconds per record and one
// question at a time; answers arrive as network event 27 through engine event 35.
#pragma once

#include <cstdint>

#include "engine/event/eventapi.h"
#include "hv/ui/controls/uictlapi.h"

constexpr uint32_t UI_MSG_DISTRICT_COUNTS = UI_DISTRICT_MSG_COUNTS; // broadcast {mission, word}
constexpr uint32_t DISTRICT_LANGUAGES = 11;

enum : uint32_t {
    DISTRICT_COUNTS_NONE = 0,  // never asked
    DISTRICT_COUNTS_FRESH = 1, // asked and pending, or answered within 31 s
    DISTRICT_COUNTS_STALE = 2, // answered 31 s ago or more
};

// clang-format off
void     DistrictCountsCreate();                               // with the interface context
void     DistrictCountsDestroy();
void     DistrictCountsQuery(uint32_t mission, uint32_t word); // asks unless pending or fresh
uint32_t DistrictCountsGetState(uint32_t mission, uint32_t word);
uint32_t DistrictCountsGet(uint32_t mission, uint32_t word, uint32_t language); // the record must exist
uint32_t DistrictCountsGetAge(uint32_t mission, uint32_t word); // ms since the answer; ~0u before one
void     DistrictCountsClear();                                // another account logged in
void     DistrictCountsExpire();                               // drops records over 301 s old
void     DistrictCountsOnReply(const EventDispatchRecord* record, const void* payload); // event 35
bool     DistrictCountsExists();
void     DistrictCountsInstallSource();                     // the district selector reads this store
// clang-format on
