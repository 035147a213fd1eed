// The affine row product itself, inline for callers that chain products on matrices of
// their own; every caller gets the same operations in the same order, so the same bits.
#pragma once

#include <cstring>

// Four floats the compiler keeps in one vector register.
typedef float GrRow4 __attribute__((vector_size(16)));

// One row of a.b for the affine product: b's rows scaled and summed, four columns at once,
// in the order the written-out sums take. The translation comes in as a fourth term; adding
// -0 to the other columns changes no bit of them.
inline GrRow4 GrMulRow(const float a[4], const GrRow4& b0, const GrRow4& b1, const GrRow4& b2) {
    const GrRow4 last = {-0.0f, -0.0f, -0.0f, a[3]};
    return a[0] * b0 + a[1] * b1 + a[2] * b2 + last;
}

// The three rows of a.b, where b is given by its rows; out may be a or hold b's rows.
inline void GrMulRows(float out[3][4], const float a[3][4], const float b0[4], const float b1[4],
                      const float b2[4]) {
    GrRow4 right[3], product[3];
    std::memcpy(&right[0], b0, sizeof(GrRow4));
    std::memcpy(&right[1], b1, sizeof(GrRow4));
    std::memcpy(&right[2], b2, sizeof(GrRow4));
    for (int r = 0; r < 3; ++r)
        product[r] = GrMulRow(a[r], right[0], right[1], right[2]);
    std::memcpy(out, product, sizeof product);
}
