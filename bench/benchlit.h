// The vertex shader the benchmarks run: one directional light and fog, as the shader
// generator writes them. World-view-projection in c0-c3, world in c4-c6, light direction c7,
// light colour c8, ambient c9, fog c10 (end, 1 / range), material c11. An instruction reads
// one constant at most, so the ambient goes through r4 on its way to the mad.
#pragma once

inline const char* const LIT_SHADER = R"(vs_1_1
dcl_position v0
dcl_normal v3
dcl_texcoord v7
m4x4 oPos, v0, c0
m3x3 r0.xyz, v3, c4
dp3 r1.x, r0, -c7
max r1.x, r1.x, c9.w
mov r4, c9
mad r2, c8, r1.x, r4
mul oD0, r2, c11
mov oT0.xy, v7
dp4 r3.z, v0, c2
sub r3.z, c10.x, r3.z
mul oFog, r3.z, c10.y
)";
