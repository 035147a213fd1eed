// File-server connection protocol. Packets up to 1460 bytes are decoded where they were
// received; longer ones (up to 32772) are gathered in one buffer kept per connection.
#include "net/filecli/fcconn.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"

#include <algorithm>

namespace {

constexpr unsigned HEADER_BYTES = 4;
constexpr unsigned SMALL_PACKET_MAX = 1460; // one TCP segment
constexpr unsigned PACKET_MAX = 32772;
constexpr unsigned SERVER_TYPES = 16;
constexpr uint8_t FIRST_SEQUENCE = 0xF1;
constexpr unsigned TARGET_MS[2] = {10000, 500};
constexpr unsigned STREAK_TO_CHANGE = 4;
constexpr unsigned FILE_FIRST_ALLOC = 16384;

struct PacketRule {
    unsigned minLength; // 0: the type is not accepted
    bool currentOnly;
};

// Indexed by the server packet type.
constexpr PacketRule SERVER_RULES[SERVER_TYPES] = {
    {0, false}, {8, false}, {32, false}, {0, false}, {0, false}, {20, true}, {5, true},  {0, false},
    {0, false}, {4, true},  {0, false},  {0, false}, {0, false}, {0, false}, {0, false}, {8, true},
};

} // namespace

void FcWriteHello(uint8_t out[FC_HELLO_BYTES]) {
    out[0] = 1; // the file-server protocol
    StoreU32(out + 1, 0);
    StoreU32(out + 5, 0x001000F1u);
    StoreU32(out + 9, 1); // the product number
    StoreU32(out + 13, 0);
    StoreU32(out + 17, 0);
}

void CFcConn::Connected(unsigned nowMs) {
    m_out.SetCount(0);
    m_msgFill = m_msgEnd = 0;
    m_fileData.Clear();
    m_fileActive = false;
    m_fileReceived = m_unacked = 0;
    m_clientSeq = m_serverSeq = FIRST_SEQUENCE;
    m_bumpTime = nowMs;
    m_fastStreak = m_slowStreak = 0;
    m_windowSent = m_window[0] = 0x4000;
    m_window[1] = FC_WINDOW_MIN;
}

bool CFcConn::OnData(const uint8_t* data, unsigned bytes, bool isCurrent, unsigned nowMs,
                     IFcConnHandler* handler, unsigned* consumed) {
    unsigned offset = 0;
    bool keep = true;
    while (keep) {
        if (m_msgEnd) {
            const unsigned take = std::min(m_msgEnd - m_msgFill, bytes - offset);
            std::copy(data + offset, data + offset + take, m_msgAlloc.Ptr() + m_msgFill);
            m_msgFill += take;
            offset += take;
            if (m_msgFill < m_msgEnd)
                break;
            const unsigned length = m_msgEnd;
            m_msgFill = m_msgEnd = 0;
            keep = Dispatch(m_msgAlloc.Ptr(), length, isCurrent, nowMs, handler);
            continue;
        }
        if (bytes - offset < HEADER_BYTES)
            break;
        const uint8_t* packet = data + offset;
        const unsigned length = LoadU16(packet + 2);
        if (!CheckSequence(packet[0], nowMs) || length < HEADER_BYTES || length > PACKET_MAX) {
            keep = false;
            break;
        }
        if (length > SMALL_PACKET_MAX) {
            if (!m_msgAlloc.Count())
                m_msgAlloc.SetCount(PACKET_MAX);
            m_msgEnd = length;
            continue;
        }
        if (bytes - offset < length)
            break;
        offset += length;
        keep = Dispatch(packet, length, isCurrent, nowMs, handler);
    }
    *consumed = offset;
    return keep;
}

// A server echoes the client's sequence byte; each new echo times one turnaround.
bool CFcConn::CheckSequence(uint8_t sequence, unsigned nowMs) {
    if (sequence == m_serverSeq)
        return true;
    if (sequence != uint8_t(m_serverSeq + 1))
        return false;
    m_serverSeq = sequence;
    Turnaround(nowMs - m_bumpTime);
    return true;
}

void CFcConn::Turnaround(unsigned elapsedMs) {
    const unsigned target = TARGET_MS[m_mode];
    unsigned& window = m_window[m_mode];
    const unsigned before = window;
    if (elapsedMs >= 2 * target) {
        if (m_fastStreak)
            m_fastStreak = m_slowStreak = 0;
        else if (++m_slowStreak >= STREAK_TO_CHANGE)
            window = std::max(window / 2, FC_WINDOW_MIN);
    } else if (elapsedMs > target) {
        m_fastStreak = m_slowStreak = 0;
    } else {
        if (m_slowStreak)
            m_fastStreak = m_slowStreak = 0;
        else if (++m_fastStreak >= STREAK_TO_CHANGE)
            window = std::min(window * 2, FC_WINDOW_MAX);
    }
    if (window == before)
        return;
    m_fastStreak = m_slowStreak = 0;
    SendWindowIfChanged();
}

bool CFcConn::Dispatch(const uint8_t* packet, unsigned length, bool isCurrent, unsigned nowMs,
                       IFcConnHandler* handler) {
    const uint8_t type = packet[1];
    if (type >= SERVER_TYPES)
        return false;
    const PacketRule& rule = SERVER_RULES[type];
    if (!rule.minLength || length < rule.minLength || (rule.currentOnly && !isCurrent))
        return false;
    switch (type) {
    case FC_PKT_SERVER_INFO: {
        const uint32_t programId = LoadU32(packet + 28);
        handler->OnServerInfo(programId ? programId : LoadU32(packet + 12), LoadU32(packet + 8));
        return true;
    }
    case FC_PKT_FILE_HEADER:
        return OnFileHeader(packet);
    case FC_PKT_FILE_DATA:
        return OnFileData(packet, length, nowMs, handler);
    case FC_PKT_CANCELLED:
        handler->OnCancelled(LoadU32(packet + 4));
        return true;
    default:
        return true; // accepted and ignored
    }
}

// A file whose compressed size exceeds its output size cannot be expanded: it is refused
// here, before its data is gathered, rather than where it would be decompressed.
bool CFcConn::OnFileHeader(const uint8_t* packet) {
    if (m_fileActive) {
        m_fileActive = false;
        m_fileData.Clear();
        return false;
    }
    const FcFileHeader header = {LoadU32(packet + 4), LoadU32(packet + 8), LoadU32(packet + 12),
                                 LoadU32(packet + 16)};
    if (!header.outputBytes || header.outputBytes > FC_MAX_FILE_BYTES || !header.compressedBytes ||
        header.compressedBytes > FC_MAX_FILE_BYTES || header.compressedBytes > header.outputBytes)
        return false;
    m_file = header;
    m_fileActive = true;
    m_fileReceived = 0;
    m_fileData.SetCount(0);
    return true;
}

bool CFcConn::OnFileData(const uint8_t* packet, unsigned length, unsigned nowMs,
                         IFcConnHandler* handler) {
    const unsigned body = length - HEADER_BYTES;
    if (!m_fileActive || !body || body > m_file.compressedBytes - m_fileReceived)
        return false;
    // The declared size is only a claim: storage grows with the bytes that came, doubling so
    // that a large file costs few moves, and never past the declared size.
    const unsigned needed = m_fileReceived + body;
    if (needed > m_fileData.Allocated())
        m_fileData.SetAlloc(
            std::min(std::max({needed, 2 * m_fileData.Allocated(), FILE_FIRST_ALLOC}),
                     m_file.compressedBytes));
    m_fileData.Append(packet + HEADER_BYTES, body);
    m_fileReceived += body;
    m_unacked += body;
    m_totalReceived += body;
    const bool complete = m_fileReceived == m_file.compressedBytes;
    if (complete) {
        m_fileActive = false;
        TArray<uint8_t> data(std::move(m_fileData));
        if (!handler->OnFileReceived(m_file, &data))
            return false;
    }
    if (complete && !m_busy) {
        SendAck();
    } else if (m_unacked >= m_window[m_mode]) {
        BumpSequence(nowMs);
        SendAck();
    }
    return true;
}

void CFcConn::BumpSequence(unsigned nowMs) {
    if (m_clientSeq != m_serverSeq)
        return;
    ++m_clientSeq;
    m_bumpTime = nowMs;
}

void CFcConn::PutHeader(uint8_t type, uint16_t length) {
    uint8_t* header = m_out.Grow(HEADER_BYTES);
    header[0] = m_clientSeq;
    header[1] = type;
    StoreU16(header + 2, length);
}

void CFcConn::SendAck() {
    PutHeader(FC_PKT_ACK, 8);
    StoreU32(m_out.Grow(4), m_unacked);
    m_unacked = 0;
}

void CFcConn::SendRequest(unsigned count, const FcRequestPair pairs[], unsigned nowMs) {
    ASSERT(count && count <= FC_MAX_REQUEST_FILES);
    BumpSequence(nowMs);
    if (m_unacked)
        SendAck();
    PutHeader(FC_PKT_REQUEST, uint16_t(HEADER_BYTES + 8 * count));
    for (unsigned i = 0; i < count; ++i) {
        uint8_t* pair = m_out.Grow(8);
        StoreU32(pair, pairs[i].fileId);
        StoreU32(pair + 4, pairs[i].haveFileId);
    }
}

void CFcConn::SendCancel() {
    PutHeader(FC_PKT_CANCEL, HEADER_BYTES);
}

void CFcConn::SendKeepAlive() {
    PutHeader(FC_PKT_KEEPALIVE, HEADER_BYTES);
}

void CFcConn::SetMode(unsigned mode) {
    ASSERT(mode < 2);
    m_mode = mode;
    SendWindowIfChanged();
}

void CFcConn::SendWindowIfChanged() {
    const unsigned window = m_window[m_mode];
    if (window == m_windowSent)
        return;
    PutHeader(FC_PKT_WINDOW, 12);
    uint8_t* body = m_out.Grow(8);
    StoreU32(body, 4);
    StoreU32(body + 4, window);
    m_windowSent = window;
}
