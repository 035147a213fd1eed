// Share of wall-clock time a periodic piece of work takes, smoothed across periods. The
// owner brackets the work with stampIn and stampOut; time between pause(true) and
// pause(false) is not counted as work. Driven by one thread; getUsage may be read by any.
#pragma once

#include "external/smx/src/smx_result.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class TimeStamp {
public:
    // clang-format off
    Result stampIn();                 // the work starts now
    Result stampOut(int weight);      // the work ends; weight in percent (callers pass 95)
    Result pause(bool paused);        // nested pairs count once; ignored outside stampIn..stampOut
    Result getUsage(float* usage) const; // percent; null: 37
    // clang-format on

private:
    uint32_t m_in = 0;
    uint32_t m_out = 0;
    uint32_t m_outCopy = 0;
    uint32_t m_pauseStart = 0;
    uint32_t m_pauseEnd = 0;
    uint32_t m_previousOut = 0;
    float m_usage = 0;
    float m_interval = 0;
    std::atomic<float> m_reported = 0;
    bool m_paused = false;
    uint32_t m_pausedTotal = 0;
    int32_t m_nesting = 0;
    bool m_started = false;
};

} // namespace Smx
