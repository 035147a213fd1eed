// Records the login connection keeps in archive file 2: the remembered login-server address
// (stream 2, 28 bytes) and the machine id (stream 1, 24 bytes). Both files are optional:
// a missing, short or stale record reads as none.
#pragma once

#include <cstdint>

constexpr unsigned NETCLI_ADDRESS_BYTES = 24;
constexpr unsigned NETCLI_REMEMBERED_BYTES = 28;
constexpr unsigned NETCLI_MACHINE_RECORD_BYTES = 24;
constexpr unsigned NETCLI_MACHINE_ID_BYTES = 16;
constexpr uint32_t NETCLI_REMEMBER_SECONDS = 43200; // an address older than this is forgotten

// The socket address of a record younger than NETCLI_REMEMBER_SECONDS; false for none.
bool NetCliReadRemembered(unsigned bytes, const void* record, uint32_t nowSeconds,
                          uint8_t address[NETCLI_ADDRESS_BYTES]);
void NetCliWriteRemembered(const uint8_t address[NETCLI_ADDRESS_BYTES], uint32_t nowSeconds,
                           uint8_t record[NETCLI_REMEMBERED_BYTES]);
// The machine id: the stored one when it was made on this computer (same name hash) or has
// been used more than twice; else a new one from makeId, to be written back (*write) with
// the use count raised and this computer's hash. No new id: 16 zero bytes, nothing written.
void NetCliChooseMachineId(unsigned bytes, const void* stored, uint32_t nameHash,
                           bool (*makeId)(uint8_t id[NETCLI_MACHINE_ID_BYTES]),
                           uint8_t id[NETCLI_MACHINE_ID_BYTES],
                           uint8_t record[NETCLI_MACHINE_RECORD_BYTES], bool* write);
