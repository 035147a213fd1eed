// The profiler: a small TCP server, one per process, that streams the DSP graph and the
// mixer's CPU use to viewers that subscribe to them. It has no thread: the system update
// drives it. It listens on 127.0.0.1 only, and a request that announces less than a header
// or more than a connection's buffer ends that connection.
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class SystemI;

constexpr unsigned PROFILE_DEFAULT_PORT = 9264;
constexpr uint32_t PROFILE_HEADER_BYTES = 12;    // size, time, type, subtype, two zero bytes
constexpr uint32_t PROFILE_BUFFER_BYTES = 16384; // a connection's first buffer, and the growth step
constexpr uint32_t PROFILE_PASS_MS = 50;         // the least time between two passes
constexpr int PROFILE_SUBSCRIPTIONS = 32;
constexpr uint8_t PROFILE_TYPE_SUBSCRIBE = 0;
constexpr uint8_t PROFILE_TYPE_DSP = 1;
constexpr uint8_t PROFILE_TYPE_CPU = 3;
constexpr uint32_t PROFILE_SUBSCRIBE_BYTES = 18;
constexpr uint32_t PROFILE_DSP_ITEM_BYTES = 45; // identity, name[32], inputs, active, depth
constexpr uint32_t PROFILE_CPU_BYTES = 24;

// A producer of packets, run by the profiler's pass every interval ms (0: every pass).
struct ProfileModule {
    Result (*init)(ProfileModule* module);
    Result (*release)(ProfileModule* module);
    Result (*update)(ProfileModule* module, SystemI* system, uint32_t elapsedMs);
    uint32_t interval;
    uint32_t accumulated;
    void* data;
};

// clang-format off
Result   ProfileInit(unsigned port);                          // 0: the default port; nothing when it runs
Result   ProfileRelease();                                    // only when the last system closes
Result   ProfileUpdate(SystemI* system, uint32_t elapsedMs);  // 77 without a profiler
Result   ProfileAddModule(ProfileModule* module);
Result   ProfileRemoveModule(ProfileModule* module);
// packet holds size bytes with its header written; its time field is set here.
Result   ProfileSend(uint8_t* packet, uint32_t size);
Result   ProfileDspCreate();
Result   ProfileDspRelease();
Result   ProfileCpuCreate();
Result   ProfileCpuRelease();
unsigned ProfilePort();                                       // the port it listens on, 0 without one
unsigned ProfileConnectionCount();                            // viewers it holds
// clang-format on

} // namespace Smx
