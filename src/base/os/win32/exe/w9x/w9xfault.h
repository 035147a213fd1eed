// Fault injection for the crash-safety tests of the file layer. Every write, flush and
// truncation the worker file layer makes on disk goes through the three operations below, so
// a test can cut the power after the k-th write (that write lands, every later write, flush
// and truncation is dropped yet reported done, as a process that died would never learn
// otherwise), or make the k-th write or flush fail with an error of its choice. Counting
// starts at 1 with each W9xFaultSet and covers queued and synchronous operations of every
// file. Without a plan the operations go straight to the disk.
#pragma once

#include <cerrno>
#include <cstdint>

enum W9xFaultMode {
    W9X_FAULT_NONE,
    W9X_FAULT_STOP_AFTER_WRITE, // writes after the k-th, and every flush after it, are dropped
    W9X_FAULT_FAIL_WRITE,       // the k-th write fails with the given error
    W9X_FAULT_FAIL_FLUSH,       // the k-th flush fails with the given error
};

// clang-format off

void     W9xFaultSet(W9xFaultMode mode, uint32_t k, int error = EIO); // counts restart
void     W9xFaultClear();                                         // back to the plain disk
uint32_t W9xFaultWriteCount(); // writes seen since the plan was set, dropped ones included
uint32_t W9xFaultFlushCount(); // flushes seen since the plan was set
bool     W9xFaultTripped();    // the planned fault has happened

// The disk operations of the worker file layer (w9xfile); false with errno set.
bool W9xDiskWrite(int file, uint64_t offset, const void* data, uint32_t bytes);
bool W9xDiskFlush(int file);
bool W9xDiskTruncate(int file, uint64_t size);

// clang-format on
