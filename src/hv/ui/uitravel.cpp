#include "hv/ui/uitravel.h"

#include "base/rtl/log.h"

namespace {

int Refuse() {
    LogMsgA(1, "Travel refused: travel to the game world is not available.");
    return 0;
}

} // namespace

int UiGameTravel(uint32_t, const UiTravelDestination*, uint32_t) {
    return Refuse();
}

int UiGameTravelAgain(uint32_t) {
    return Refuse();
}

int UiGameEnterWorld(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, const uint8_t*) {
    return Refuse();
}

int UiGameReportSummary(uint32_t, uint32_t, uint32_t) {
    return 0;
}
