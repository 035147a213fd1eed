// Agent pools and status.
#include "hv/char/cli/charcliint.h"

uint32_t CharCliAgentGetStatus(uint32_t agent) {
    const std::vector<CharCliAgentPools>& pools = CharCliCtx().agentPools;
    return agent < pools.size() ? pools[agent].flags : 0;
}
