// Inside the input layer: the byte queue of window messages and the mouse state.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "platform/os/osinputqueue.h"

// Records of one size, fixed by the first write, in a growable byte array. The frame end
// cuts what was queued two frame ends ago or has been read, whichever is further.
class COsInputQueue {
public:
    COsInputQueue();

    void Write(const void* record, unsigned size, bool markClose); // appends a copy
    bool Read(void* record, unsigned size); // next record; false when none is left
    bool FrameEnd();                        // true when an unread close request was cut
    void Clear();                           // empty, record size kept

    unsigned Bytes() const { return m_data.Count(); }
    unsigned ReadPosition() const { return m_read; }
    int CloseMark() const { return m_closeMark; }

private:
    void Reset();

    TArray<uint8_t> m_data;
    unsigned m_read = 0;
    unsigned m_size = 0;
    int m_closeMark = -1;
    unsigned m_saved[2] = {0, 0};
    unsigned m_selector = 0;
};

struct OsInputMouse {
    uint32_t buttons = 0;   // bit n: engine button n is down
    bool tracking = false;  // a leave notification has been asked for
    bool relative = false;  // relative mouse mode
    OsPoint basis = {0, 0}; // where the pointer is put back after every move
    OsPoint saved = {0, 0}; // pointer position when relative mode began
};

// clang-format off
COsInputQueue&      OsInputGetQueue();       // the process-wide queue
const OsInputMouse& OsInputGetMouse();
void                OsInputReset();          // empties the queue and forgets the mouse state
bool                OsInputCenterCursor(OsPoint* basis); // pointer to the focus window's centre
// clang-format on
