#include "hv/party/cli/pycliapi.h"

#include "base/rtl/log.h"

namespace {

bool Absent(const char* what) {
    LogMsgA(1, "Party client: %s not sent; the party channel is not available.", what);
    return false;
}

} // namespace

void PartyCliReset() {}

bool PartyCliSendDestGuid(const uint32_t*, uint8_t) {
    return Absent("travel by district key");
}

bool PartyCliSendDestMap(uint16_t, uint8_t, uint16_t, uint8_t, uint8_t) {
    return Absent("travel by mission");
}

bool PartyCliSendDestDefault(uint8_t) {
    return Absent("travel to the default destination");
}
