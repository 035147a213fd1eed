#include "base/services/bitio.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

uint64_t BitMaskCreate(unsigned bitCount) {
    return (uint64_t(1) << bitCount) - 1;
}

} // namespace

void CBitReader::SetSource(const void* bytes, size_t length) {
    ASSERT(bytes || !length);
    m_eof = false;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_start = static_cast<const uint8_t*>(bytes);
    m_cursor = m_start;
    m_end = m_start + length;
}

void CBitReader::SetSource(const TArray<uint8_t>& array) {
    SetSource(array.Ptr(), array.Count());
}

uint32_t CBitReader::Read(unsigned bitCount) {
    ASSERT(bitCount <= 32);
    while (m_rackBitCount < bitCount) {
        if (m_cursor == m_end) {
            // The missing bits read as 0; whatever the rack held is handed out.
            m_eof = true;
            uint32_t value = uint32_t(m_rackData);
            m_rackData = 0;
            m_rackBitCount = 0;
            return value;
        }
        ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
        m_rackData |= uint64_t(*m_cursor++) << m_rackBitCount;
        m_rackBitCount += 8;
    }
    uint32_t value = uint32_t(m_rackData & BitMaskCreate(bitCount));
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return value;
}

void CBitWriter::SetTarget(TArray<uint8_t>* array) {
    m_targetArray = array;
    m_rackBitCount = 0;
    m_rackData = 0;
}

void CBitWriter::Write(uint32_t value, unsigned bitCount) {
    ASSERTMSG(bitCount <= 8 * sizeof(unsigned), "count <= 8 * sizeof(unsigned)");
    ASSERTMSG(!(value & ~BitMaskCreate(bitCount)), "!(value & ~MathBitMaskCreate(bitCount))");
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= uint64_t(value) << m_rackBitCount;
    m_rackBitCount += bitCount;
    for (; m_rackBitCount >= 8; m_rackBitCount -= 8, m_rackData >>= 8)
        m_targetArray->Add(uint8_t(m_rackData));
}

void CBitWriter::Flush() {
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount < 8);
    if (m_rackBitCount)
        m_targetArray->Add(uint8_t(m_rackData));
    m_rackBitCount = 0;
    m_rackData = 0;
}
