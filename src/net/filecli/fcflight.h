// The requests sent to the current file server and not yet answered, in sending order,
// with cancel markers (file id 0) where a cancel went out. A file is accepted only while
// its request is in flight: a repeat or an unasked file is the server's fault, and the
// caller drops the connection as for any unrequested file.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr unsigned FC_MAX_IN_FLIGHT = 32;

class CFcInFlight {
public:
    unsigned Count() const { return m_count; } // requests, markers not counted
    bool Contains(uint32_t fileId) const;
    // Whether another request may join a batch of batchCount: at most 32 outstanding, and a
    // new batch only with room for a full one, so that packets stay full.
    bool MayIssue(unsigned batchCount) const;
    void Add(uint32_t fileId); // nonzero and not yet in flight
    void AddCancelMarker();
    bool Arrived(uint32_t fileId); // leaves the list; false when it was not in flight
    // The server dropped what followed fileId's request: those leave the list, up to the
    // next marker. A file not found before the first marker: everything up to that marker.
    void OnCancelled(uint32_t fileId, TArray<uint32_t>* released);
    void ReleaseAll(TArray<uint32_t>* released); // the server is gone; markers go too

private:
    void Release(unsigned first, unsigned end, TArray<uint32_t>* released);
    int Find(uint32_t fileId, unsigned end) const;

    TArray<uint32_t> m_ids;
    unsigned m_count = 0;
};
