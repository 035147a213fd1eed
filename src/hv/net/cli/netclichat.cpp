// Chat-filter transfer assembly.
#include "hv/net/cli/netclichat.h"

#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"

namespace {

constexpr unsigned HEADER_BYTES = 8;
constexpr unsigned CHUNK_GROWTH = 256;
// A well-formed transfer never exceeds its header and a stored copy of the largest file.
constexpr unsigned TRANSFER_MAX_BYTES = HEADER_BYTES + NETCLI_CHATFILTER_MAX_BYTES;

} // namespace

void CNetCliChatFilterTransfer::AddChunk(const void* data, unsigned bytes) {
    if (m_oversized)
        return;
    if (bytes > TRANSFER_MAX_BYTES - m_buffer.Count()) {
        m_oversized = true;
        m_buffer.Clear();
        return;
    }
    m_buffer.SetGrowChunk(CHUNK_GROWTH);
    m_buffer.Append(static_cast<const uint8_t*>(data), bytes);
}

ENetCliChatFilterResult CNetCliChatFilterTransfer::Finish(TArray<uint8_t>* file, uint32_t* crc) {
    TArray<uint8_t> received(std::move(m_buffer));
    const bool oversized = m_oversized;
    m_oversized = false;
    file->SetCount(0);
    if (oversized || received.Count() < HEADER_BYTES)
        return NETCLI_CHATFILTER_DROPPED;
    const uint32_t outputBytes = LoadU32(received.Ptr());
    const uint32_t expectedCrc = LoadU32(received.Ptr() + 4);
    const unsigned compressedBytes = received.Count() - HEADER_BYTES;
    // The decoder cannot expand data longer than its output.
    if (outputBytes > NETCLI_CHATFILTER_MAX_BYTES || compressedBytes > outputBytes)
        return NETCLI_CHATFILTER_DROPPED;
    if (outputBytes) {
        file->SetCount(outputBytes);
        if (!CmpDecompress(file->Ptr(), outputBytes, received.Ptr() + HEADER_BYTES, compressedBytes,
                           nullptr, 0)) {
            file->SetCount(0);
            return NETCLI_CHATFILTER_DROPPED;
        }
    }
    const uint32_t outputCrc = outputBytes ? Crc32(0, file->Ptr(), outputBytes) : 0;
    if (outputCrc != expectedCrc) {
        file->SetCount(0);
        return NETCLI_CHATFILTER_DROPPED;
    }
    *crc = expectedCrc;
    return outputBytes ? NETCLI_CHATFILTER_WRITE : NETCLI_CHATFILTER_DELETE;
}
