// Tests' heap scan: every block the test binary takes through operator new is tracked, so a
// test can ask whether any block, live or being freed, holds a secret's text (a card number, a
// code).
#pragma once

#include <cstddef>

// A text to look for, as its bytes lie in memory (at most 64).
struct HeapSecret {
    const void* bytes;
    size_t count;
};

// Starts looking for the secrets (at most 4) in every block: each freed block is searched as
// it goes, before the allocator takes it back. Clears earlier findings.
void HeapScanArm(const HeapSecret* secrets, size_t count);
// Stops looking at freed blocks.
void HeapScanDisarm();
// Blocks freed while armed that still held the secret.
size_t HeapScanFreedHits();
// The largest such freed block's size (0 if none), a hint for finding the copy.
size_t HeapScanFreedHitSize();
// Live blocks holding the secret now.
size_t HeapScanLiveHits();
