// The post-processing passes as material data: each pass's formulas written as a vertex and
// a pixel program, wrapped with its header and its one technique "high" by the material data
// writer.
#pragma once

#include <cstdint>
#include <vector>

// The "OMAT" block of a pass (EPostProcPass of engine/postproc/postprocdata.h).
std::vector<uint8_t> PpPassData(uint32_t pass);
