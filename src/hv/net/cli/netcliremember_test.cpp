#include "hv/net/cli/netcliremember.h"

#include "base/rtl/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(NetCliRemember, AddressIsForgottenAfterTwelveHours) {
    uint8_t address[NETCLI_ADDRESS_BYTES];
    for (unsigned i = 0; i < NETCLI_ADDRESS_BYTES; ++i)
        address[i] = uint8_t(0x30 + i);
    const uint32_t written = 700000000;
    uint8_t record[NETCLI_REMEMBERED_BYTES];
    NetCliWriteRemembered(address, written, record);
    EXPECT_EQ(LoadU32(record + 24), written) << "the time follows the 24-byte address";
    const struct {
        const char* what;
        unsigned bytes;
        uint32_t now;
        bool used;
    } cases[] = {
        {"just written", NETCLI_REMEMBERED_BYTES, written, true},
        {"43,199 s old", NETCLI_REMEMBERED_BYTES, written + 43199, true},
        {"43,200 s old", NETCLI_REMEMBERED_BYTES, written + 43200, false},
        {"written in the future", NETCLI_REMEMBERED_BYTES, written - 1, false},
        {"short record", NETCLI_REMEMBERED_BYTES - 1, written, false},
    };
    for (const auto& c : cases) {
        uint8_t read[NETCLI_ADDRESS_BYTES] = {};
        EXPECT_EQ(NetCliReadRemembered(c.bytes, record, c.now, read), c.used) << c.what;
        if (c.used) {
            EXPECT_EQ(Bytes(read, read + 24), Bytes(address, address + 24)) << c.what;
        }
    }
}

bool MakeId(uint8_t id[NETCLI_MACHINE_ID_BYTES]) {
    for (unsigned i = 0; i < NETCLI_MACHINE_ID_BYTES; ++i)
        id[i] = uint8_t(0xA0 + i);
    return true;
}

bool NoId(uint8_t*) {
    return false;
}

Bytes MakeIdBytes() {
    uint8_t id[NETCLI_MACHINE_ID_BYTES];
    MakeId(id);
    return Bytes(id, id + NETCLI_MACHINE_ID_BYTES);
}

TEST(NetCliRemember, MachineIdIsReusedOnTheSameComputer) {
    Bytes stored(NETCLI_MACHINE_RECORD_BYTES, 0x11);
    const uint32_t hash = 0xCAFE;
    auto storedWith = [&](uint32_t uses, uint32_t nameHash) {
        Bytes record = stored;
        StoreU32(record.data() + 16, uses);
        StoreU32(record.data() + 20, nameHash);
        return record;
    };
    const Bytes fresh = MakeIdBytes();
    const struct {
        const char* what;
        Bytes record;
        bool (*make)(uint8_t*);
        bool reused;
        bool written;
        uint32_t writtenUses;
    } cases[] = {
        {"same computer", storedWith(0, hash), MakeId, true, false, 0},
        {"renamed, used three times", storedWith(3, 0xBEEF), MakeId, true, false, 0},
        {"renamed, used twice", storedWith(2, 0xBEEF), MakeId, false, true, 3},
        {"no record", {}, MakeId, false, true, 1},
        {"short record", Bytes(20, 0x11), MakeId, false, true, 1},
        {"no id can be made", {}, NoId, false, false, 0},
    };
    for (const auto& c : cases) {
        uint8_t id[NETCLI_MACHINE_ID_BYTES];
        uint8_t record[NETCLI_MACHINE_RECORD_BYTES] = {};
        bool write = true;
        NetCliChooseMachineId(unsigned(c.record.size()), c.record.data(), hash, c.make, id, record,
                              &write);
        EXPECT_EQ(write, c.written) << c.what;
        const Bytes expectedId = c.reused         ? Bytes(c.record.begin(), c.record.begin() + 16)
                                 : c.make == NoId ? Bytes(16, 0)
                                                  : fresh;
        EXPECT_EQ(Bytes(id, id + 16), expectedId) << c.what;
        if (c.written) {
            EXPECT_EQ(Bytes(record, record + 16), fresh) << c.what;
            EXPECT_EQ(LoadU32(record + 16), c.writtenUses) << c.what << ": use count";
            EXPECT_EQ(LoadU32(record + 20), hash) << c.what << ": this computer's hash";
        }
    }
}

} // namespace
