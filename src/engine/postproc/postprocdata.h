// The material data of the post-processing passes: one "OMAT" block per pass, each with one
// technique "high" of one pass (a vertex and a pixel program of shader model 2). The blocks
// are generated at build time by tools/postprocgen into a source table.
#pragma once

#include <cstdint>

enum EPostProcPass : uint32_t {
    POSTPROC_PASS_COPY,
    POSTPROC_PASS_BRIGHT,
    POSTPROC_PASS_BLUR_H,
    POSTPROC_PASS_BLUR_V,
    POSTPROC_PASS_MOTION_BLUR,
    POSTPROC_PASS_COMBINE_ADD,
    POSTPROC_PASS_COMBINE_SCREEN,
    POSTPROC_PASS_COMBINE_SATURATION,
    POSTPROC_PASS_COMBINE_TINT,
    POSTPROC_PASS_COMBINE_DISTORT,
    POSTPROC_PASSES
};

// The pass's block and its size; the bytes live as long as the program.
const uint8_t* PostProcGetPassData(uint32_t pass, uint32_t* bytes);
