#include "external/smx/src/smx_timestamp.h"

#include "external/smx/src/smx_os.h"

namespace Smx {

namespace {

uint32_t Now() {
    uint32_t now = 0;
    OsTimeGetMicroseconds(&now);
    return now;
}

} // namespace

Result TimeStamp::stampIn() {
    m_in = Now();
    m_started = true;
    return ResultOk;
}

Result TimeStamp::stampOut(int weight) {
    const float d = float(weight) * 0.01f;
    const uint32_t now = Now();
    m_out = now;
    m_outCopy = now;
    const uint32_t elapsed = now >= m_previousOut ? now - m_previousOut : 0;
    m_interval = float(elapsed) + d * m_interval;
    m_usage *= d;
    // Only a bracketed pass is work. A weight of 100 would divide by zero; pauses longer than
    // the work count as no work.
    const int64_t busy = int64_t(now) - int64_t(m_in) - int64_t(m_pausedTotal);
    if (m_started && now > m_in && d < 1.0f && m_interval > 0 && busy > 0)
        m_usage += 100.0f * float(busy) / ((1.0f - d) * m_interval);
    m_previousOut = now;
    m_pausedTotal = 0;
    m_nesting = 0;
    m_started = false;
    m_reported.store((1.0f - d) * m_usage, std::memory_order_relaxed);
    return ResultOk;
}

Result TimeStamp::pause(bool paused) {
    if (!m_started)
        return ResultOk;
    if (paused) {
        if (!m_nesting)
            m_pauseStart = Now();
        ++m_nesting;
    } else if (--m_nesting == 0) {
        m_pauseEnd = Now();
        if (m_pauseEnd > m_pauseStart)
            m_pausedTotal += m_pauseEnd - m_pauseStart;
    }
    m_paused = paused;
    return ResultOk;
}

Result TimeStamp::getUsage(float* usage) const {
    if (!usage)
        return ResultInvalidParam;
    *usage = m_reported.load(std::memory_order_relaxed);
    return ResultOk;
}

} // namespace Smx
