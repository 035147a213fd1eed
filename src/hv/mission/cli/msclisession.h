// The mission client as the interface's session code names it, and its test seam.
#pragma once

#include "hv/mission/cli/mscliapi.h"

// Tests: a valid resume record for {key, server} read in place of archive file id 11 until
// cleared with a null key (the interface's tests run without an archive).
void MissionCliSetReconnectStandIn(const uint8_t key[16], const ExeAddr* server);
// Tests: the calling thread's context as a fresh start has it.
void MissionCliResetForTest();
