// Cursor walks over sorted tables (internal to the constants module): a cursor of 0 starts
// with a search for the first row whose key is not below the asked one; each call then
// yields the next row of that key, until a row of another key ends the walk.
#pragma once

#include <cstdint>

// Index of the next row of key, advancing the cursor; count when the walk has ended.
template <class KeyAt>
unsigned ConstCursorNext(uint32_t key, unsigned* cursor, unsigned count, KeyAt keyAt) {
    if (*cursor == 0) {
        unsigned low = 0, high = count;
        while (low < high) {
            const unsigned mid = (low + high) / 2;
            if (keyAt(mid) < key)
                low = mid + 1;
            else
                high = mid;
        }
        *cursor = low;
    }
    if (*cursor >= count || keyAt(*cursor) != key)
        return count;
    return (*cursor)++;
}
