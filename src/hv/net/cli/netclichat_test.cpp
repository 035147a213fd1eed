#include "hv/net/cli/netclichat.h"

#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WordList(unsigned bytes) {
    Bytes list;
    for (unsigned i = 0; list.size() < bytes; ++i) {
        const std::string word = "word" + std::to_string(i % 50) + "\r\n";
        list.insert(list.end(), word.begin(), word.end());
    }
    list.resize(bytes);
    return list;
}

// {uncompressed bytes, CRC-32, data}; stored copies when compress is false.
Bytes Transfer(const Bytes& file, bool compress, uint32_t crcFlip = 0) {
    Bytes data(file.size());
    uint32_t dataBytes = uint32_t(file.size());
    if (compress)
        CmpCompress(data.data(), &dataBytes, file.data(), uint32_t(file.size()), nullptr, 0, 0);
    else
        data = file;
    data.resize(dataBytes);
    Bytes transfer(8);
    StoreU32(transfer.data(), uint32_t(file.size()));
    StoreU32(transfer.data() + 4, Crc32(0, file.data(), file.size()) ^ crcFlip);
    transfer.insert(transfer.end(), data.begin(), data.end());
    return transfer;
}

ENetCliChatFilterResult Send(CNetCliChatFilterTransfer* transfer, const Bytes& bytes,
                             TArray<uint8_t>* file, uint32_t* crc) {
    for (size_t at = 0; at < bytes.size(); at += 4096) // message 23 carries up to 4096
        transfer->AddChunk(bytes.data() + at, unsigned(std::min<size_t>(4096, bytes.size() - at)));
    return transfer->Finish(file, crc);
}

TEST(NetCliChatFilter, TransfersAreCheckedBeforeTheFileChanges) {
    const Bytes list = WordList(20000);
    const Bytes largest = WordList(NETCLI_CHATFILTER_MAX_BYTES);
    Bytes oversized = Transfer(largest, false);
    oversized.push_back(0); // one byte past a stored copy of the largest file
    Bytes tooBig = Transfer(WordList(NETCLI_CHATFILTER_MAX_BYTES + 1), true);
    Bytes longerThanOutput = Transfer(WordList(10), false);
    longerThanOutput.push_back(0);
    const Bytes emptyList = Transfer({}, false);
    const struct {
        const char* what;
        Bytes bytes;
        ENetCliChatFilterResult result;
        const Bytes* file;
    } cases[] = {
        {"compressed word list", Transfer(list, true), NETCLI_CHATFILTER_WRITE, &list},
        {"stored copy of the largest list", Transfer(largest, false), NETCLI_CHATFILTER_WRITE,
         &largest},
        {"0x8001 uncompressed bytes", tooBig, NETCLI_CHATFILTER_DROPPED, nullptr},
        {"more bytes than the largest transfer", oversized, NETCLI_CHATFILTER_DROPPED, nullptr},
        {"data longer than its output", longerThanOutput, NETCLI_CHATFILTER_DROPPED, nullptr},
        {"CRC mismatch", Transfer(list, true, 1), NETCLI_CHATFILTER_DROPPED, nullptr},
        {"shorter than the header", Bytes(7), NETCLI_CHATFILTER_DROPPED, nullptr},
        {"empty list deletes the file", emptyList, NETCLI_CHATFILTER_DELETE, nullptr},
        {"empty list with a wrong CRC", Transfer({}, false, 1), NETCLI_CHATFILTER_DROPPED, nullptr},
    };
    CNetCliChatFilterTransfer transfer; // one transfer object serves them all in turn
    for (const auto& c : cases) {
        TArray<uint8_t> file;
        uint32_t crc = 0xDEAD;
        EXPECT_EQ(Send(&transfer, c.bytes, &file, &crc), c.result) << c.what;
        if (c.result == NETCLI_CHATFILTER_DROPPED) {
            EXPECT_EQ(crc, 0xDEADu) << c.what << ": a dropped transfer sets no checksum";
            continue;
        }
        EXPECT_EQ(crc, LoadU32(c.bytes.data() + 4)) << c.what;
        const Bytes expected = c.file ? *c.file : Bytes();
        EXPECT_EQ(Bytes(file.begin(), file.end()), expected) << c.what;
    }
}

} // namespace
