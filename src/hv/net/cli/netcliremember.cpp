// Remembered login-server address and machine id records.
#include "hv/net/cli/netcliremember.h"

#include "base/rtl/bytes.h"

#include <algorithm>

namespace {

constexpr unsigned COUNT_OFFSET = 16;
constexpr unsigned HASH_OFFSET = 20;
constexpr uint32_t TRUSTED_USES = 2; // above this a stored id outlives a renamed computer

} // namespace

bool NetCliReadRemembered(unsigned bytes, const void* record, uint32_t nowSeconds,
                          uint8_t address[NETCLI_ADDRESS_BYTES]) {
    if (bytes != NETCLI_REMEMBERED_BYTES)
        return false;
    const uint8_t* fields = static_cast<const uint8_t*>(record);
    // A time in the future wraps to a great age and is forgotten too.
    if (nowSeconds - LoadU32(fields + NETCLI_ADDRESS_BYTES) >= NETCLI_REMEMBER_SECONDS)
        return false;
    std::copy(fields, fields + NETCLI_ADDRESS_BYTES, address);
    return true;
}

void NetCliWriteRemembered(const uint8_t address[NETCLI_ADDRESS_BYTES], uint32_t nowSeconds,
                           uint8_t record[NETCLI_REMEMBERED_BYTES]) {
    std::copy(address, address + NETCLI_ADDRESS_BYTES, record);
    StoreU32(record + NETCLI_ADDRESS_BYTES, nowSeconds);
}

void NetCliChooseMachineId(unsigned bytes, const void* stored, uint32_t nameHash,
                           bool (*makeId)(uint8_t id[NETCLI_MACHINE_ID_BYTES]),
                           uint8_t id[NETCLI_MACHINE_ID_BYTES],
                           uint8_t record[NETCLI_MACHINE_RECORD_BYTES], bool* write) {
    *write = false;
    uint32_t uses = 0;
    if (bytes == NETCLI_MACHINE_RECORD_BYTES) {
        const uint8_t* fields = static_cast<const uint8_t*>(stored);
        uses = LoadU32(fields + COUNT_OFFSET);
        if (LoadU32(fields + HASH_OFFSET) == nameHash || uses > TRUSTED_USES) {
            std::copy(fields, fields + NETCLI_MACHINE_ID_BYTES, id);
            return;
        }
    }
    if (!makeId(id)) {
        std::fill(id, id + NETCLI_MACHINE_ID_BYTES, uint8_t(0));
        return;
    }
    std::copy(id, id + NETCLI_MACHINE_ID_BYTES, record);
    StoreU32(record + COUNT_OFFSET, uses + 1);
    StoreU32(record + HASH_OFFSET, nameHash);
    *write = true;
}
