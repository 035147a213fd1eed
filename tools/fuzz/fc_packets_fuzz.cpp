// libFuzzer target for what a file server sends: the connection's receive walk with the
// files it reassembles and expands, the dependency table, and a saved download stream with
// its expansion. Whatever arrives, each answers or refuses; a file handed on keeps to the
// sizes its header announced. Byte 0 picks the reader (0 the connection, 1 the table, 2
// the saved stream); for the connection byte 1 is the delivery size and bit 0 of byte 2 the
// "current connection" flag. The rest is the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "fuzz_util.h"
#include "net/filecli/fcconn.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcsaved.h"

namespace {

constexpr size_t HEADER = 3;

class Handler final : public IFcConnHandler {
public:
    void OnServerInfo(uint32_t, uint32_t) override {}
    bool OnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data) override {
        if (data->Count() != header.compressedBytes)
            FuzzFail("fc_packets_fuzz", "a file handed on with another size than announced");
        const FcFileSizes sizes = {header.checkValue, header.outputBytes, header.compressedBytes};
        TArray<uint8_t> out;
        if (FcSizesValid(sizes) &&
            FcDecompress(header.fileId, sizes, data->Ptr(), nullptr, 0, &out) &&
            out.Count() != header.outputBytes)
            FuzzFail("fc_packets_fuzz", "an expanded file of another size than announced");
        return true;
    }
    void OnCancelled(uint32_t) override {}
};

void Connection(const uint8_t* data, size_t size, size_t step, bool current) {
    CFcConn conn;
    conn.Connected(0);
    Handler handler;
    std::vector<uint8_t> pending;
    unsigned now = 0;
    for (size_t at = 0; at < size; at += step) {
        const size_t take = std::min(step, size - at);
        pending.insert(pending.end(), data + at, data + at + take);
        unsigned consumed = 0;
        // Exactly what is held, so a read past it is a read past the allocation.
        std::vector<uint8_t> delivery(pending);
        if (!conn.OnData(delivery.data(), unsigned(delivery.size()), current, now += 7, &handler,
                         &consumed))
            return;
        if (consumed > delivery.size())
            FuzzFail("fc_packets_fuzz", "consumed more than was delivered");
        pending.erase(pending.begin(), pending.begin() + consumed);
        conn.Output()->SetCount(0);
    }
}

void DependencyTable(const uint8_t* data, size_t size) {
    std::vector<uint8_t> table(data, data + size);
    if (FcDepLoad(unsigned(table.size()), table.data()) == FCDEP_OK) {
        TArray<FcDepPair> pairs;
        FcDepListAll(&pairs);
        FcDepExpandState* state = nullptr;
        FcDepExpand(&pairs, &state, false);
        FcDepFree(state);
    }
    FcDepClear();
    TArray<FcDepPair> parsed;
    FcDepParse(unsigned(table.size()), table.data(), &parsed);
}

void SavedStream(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    FcFileSizes sizes = {};
    unsigned dataBytes = 0;
    if (!FcSavedRead(unsigned(stream.size()), stream.data(), &sizes, &dataBytes))
        return;
    if (dataBytes + FC_SAVED_TRAILER_BYTES > stream.size())
        FuzzFail("fc_packets_fuzz", "a saved stream whose data runs past it");
    TArray<uint8_t> out;
    FcDecompress(1, sizes, stream.data(), nullptr, 0, &out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER)
        return 0;
    switch (data[0] % 3) {
    case 0:
        Connection(data + HEADER, size - HEADER, data[1] ? data[1] * 8u : 1u, data[2] & 1);
        break;
    case 1:
        DependencyTable(data + HEADER, size - HEADER);
        break;
    default:
        SavedStream(data + HEADER, size - HEADER);
        break;
    }
    return 0;
}
