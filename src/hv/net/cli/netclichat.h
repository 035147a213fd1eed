// The chat-filter transfer of the login connection: chunks of message 23 gather until an
// empty chunk ends the transfer, which then reads as {u32 uncompressed bytes, u32 CRC-32,
// compressed data}. The server's data is held to the filter file's limit as it arrives,
// so a transfer cannot grow without bound.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr unsigned NETCLI_CHATFILTER_MAX_BYTES = 0x8000;

enum ENetCliChatFilterResult {
    NETCLI_CHATFILTER_DROPPED, // corrupt or oversized: nothing changes
    NETCLI_CHATFILTER_WRITE,   // the file holds the new word list
    NETCLI_CHATFILTER_DELETE,  // the new list is empty: the file goes
};

class CNetCliChatFilterTransfer {
public:
    void AddChunk(const void* data, unsigned bytes); // an oversized transfer is spoiled
    // Ends the transfer and frees its buffer; *file and *crc are set for a write or delete.
    ENetCliChatFilterResult Finish(TArray<uint8_t>* file, uint32_t* crc);

private:
    TArray<uint8_t> m_buffer;
    bool m_oversized = false;
};
