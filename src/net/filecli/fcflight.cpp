// In-flight requests of the file client.
#include "net/filecli/fcflight.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr uint32_t MARKER = 0;
constexpr unsigned BATCH_FILES = 16;

} // namespace

int CFcInFlight::Find(uint32_t fileId, unsigned end) const {
    for (unsigned i = 0; i < end; ++i) {
        if (m_ids[i] == fileId)
            return int(i);
    }
    return -1;
}

bool CFcInFlight::Contains(uint32_t fileId) const {
    return fileId != MARKER && Find(fileId, m_ids.Count()) >= 0;
}

bool CFcInFlight::MayIssue(unsigned batchCount) const {
    if (m_count >= FC_MAX_IN_FLIGHT)
        return false;
    return batchCount || FC_MAX_IN_FLIGHT - m_count >= BATCH_FILES;
}

void CFcInFlight::Add(uint32_t fileId) {
    ASSERT(fileId != MARKER);
    ASSERT(!Contains(fileId));
    m_ids.Add(fileId);
    ++m_count;
}

void CFcInFlight::AddCancelMarker() {
    m_ids.Add(MARKER);
}

bool CFcInFlight::Arrived(uint32_t fileId) {
    const int at = fileId == MARKER ? -1 : Find(fileId, m_ids.Count());
    if (at < 0)
        return false;
    m_ids.RemoveOrdered(unsigned(at));
    --m_count;
    return true;
}

void CFcInFlight::Release(unsigned first, unsigned end, TArray<uint32_t>* released) {
    for (unsigned i = first; i < end; ++i) {
        if (m_ids[i] == MARKER)
            continue;
        released->Add(m_ids[i]);
        --m_count;
    }
    for (unsigned i = end; i < m_ids.Count(); ++i)
        m_ids[first + i - end] = m_ids[i];
    m_ids.Shrink(m_ids.Count() - (end - first));
}

void CFcInFlight::OnCancelled(uint32_t fileId, TArray<uint32_t>* released) {
    const int firstMarker = Find(MARKER, m_ids.Count());
    const unsigned searchEnd = firstMarker < 0 ? m_ids.Count() : unsigned(firstMarker);
    const int named = fileId == MARKER ? -1 : Find(fileId, searchEnd);
    const unsigned first = named < 0 ? 0 : unsigned(named) + 1;
    unsigned end = first;
    while (end < m_ids.Count() && m_ids[end] != MARKER)
        ++end;
    if (end < m_ids.Count())
        ++end; // the marker goes with what it closed
    Release(first, end, released);
}

void CFcInFlight::ReleaseAll(TArray<uint32_t>* released) {
    Release(0, m_ids.Count(), released);
}
