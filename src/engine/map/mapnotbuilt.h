// Layers that are not built yet refuse their chunk's body, saying so once per layer, so no
// map is built from half of its chunks.
#pragma once

#include "base/rtl/log.h"

#include <atomic>

inline void MapReportNotBuilt(std::atomic<bool>* reported, const char* layer) {
    if (!reported->exchange(true))
        LogMsgA(2, "%s not built: its chunk is refused", layer);
}
