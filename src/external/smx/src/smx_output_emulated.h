// Emulated voices: silent voices that keep a virtual channel's position moving with time,
// looping and ending as a real voice would, so that the channel can return to a real voice
// at the right sample. The system keeps as many as it has channels.
#pragma once

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_output.h"

namespace Smx {

class EmulatedChannel : public ChannelImpl {
public:
    // clang-format off
    Result init(int index, SystemI* system, Output* output, DSPI* groupUnit) override;
    Result setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) override;
    Result close() override;
    Result startSound() override;
    Result updateVirtual(uint32_t elapsed) override; // advances the position by elapsed ms
    Result stop(bool reset, bool update) override;
    Result stopInternal(bool reset, bool update) override;
    Result isVirtual(bool* isVirtual) const override;
    Result getDSPHead(DSPI** unit) override;
    // clang-format on

private:
    DSPI* groupUnit() const;

    DSPI* m_head = nullptr;
    DSPI* m_masterUnit = nullptr;
};

class OutputEmulated : public Output {
public:
    // clang-format off
    Result init(int count);      // 77 without a system, 42 out of memory
    Result release() override;   // the pool, the voices, then the object
    ChannelPool* pool() const { return m_pool; }
    // clang-format on

private:
    ChannelPool* m_pool = nullptr;
    EmulatedChannel* m_voices = nullptr;
    int m_count = 0;
};

} // namespace Smx
