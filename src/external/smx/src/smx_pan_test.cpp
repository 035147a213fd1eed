#include "external/smx/src/smx_pan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Smx;

namespace {

constexpr float FL = 0.9f, FR = 0.8f, C = 0.7f, LFE = 0.6f, BL = 0.5f, BR = 0.4f, SL = 0.3f,
                SR = 0.2f;
const float LEVELS[8] = {FL, FR, C, LFE, BL, BR, SL, SR};

std::vector<float> Build(int mode, int inputs, int special, const float* levels = LEVELS) {
    std::vector<float> matrix(8 * 16, -1.0f);
    int columns = 0;
    if (!SpeakerMatrixBuild(levels, mode, inputs, special, matrix.data(), &columns))
        return {};
    EXPECT_EQ(columns, inputs);
    matrix.resize(size_t(SpeakerModeRows(mode) * inputs));
    return matrix;
}

} // namespace

TEST(SmxSpeakerMatrix, EachModeAndInputCount) {
    auto sq = [](float x) { return x * x; };
    const float left2 = std::sqrt(sq(FL) + sq(C) / 2 + sq(BL) / 4);
    const float right2 = std::sqrt(sq(FR) + sq(C) / 2 + sq(BR) / 4);
    struct Case {
        int mode, inputs, special;
        std::vector<float> rows; // row-major, one row per speaker of the mode
    };
    const Case cases[] = {
        {1, 1, 0, {left2}},
        {2, 1, 0, {left2, right2}},
        {3, 1, 0, {FL + C, FR + C, BL, BR}},
        {4, 1, 0, {FL, FR, C, BL, BR}},
        {6, 1, 0, {FL, FR, C, LFE, BL, BR, SL, SR}},
        {7,
         1,
         0,
         {sq(FL) + 0.707f * sq(C) - 0.872f * sq(BL) - 0.49f * sq(BR),
          sq(FR) + 0.707f * sq(C) + 0.49f * sq(BL) + 0.872f * sq(BR)}},
        {2, 2, 0, {left2, 0, 0, right2}},
        {5, 2, 0, {FL, 0, 0, FR, C / 2, C / 2, LFE / 2, LFE / 2, BL, 0, 0, BR}},
        {1, 4, 0, {FL, 0, BL / 2, 0}},
        {2, 6, 0, {FL, 0, C / 2, LFE / 2, BL / 2, 0, 0, FR, C / 2, LFE / 2, 0, BR / 2}},
        {3, 6, 0, {FL, 0, C / 2, LFE / 4, 0,  0, 0, FR, C / 2, LFE / 4, 0, 0,
                   0,  0, 0,     0,       BL, 0, 0, 0,  0,     LFE / 4, 0, BR}},
        {6, 6, 0, {FL, 0, 0, 0,  0,      0,   0, FR, 0,      0, 0, 0,      0,  0, C, 0,
                   0,  0, 0, 0,  0,      LFE, 0, 0,  0,      0, 0, 0,      BL, 0, 0, 0,
                   0,  0, 0, BR, SL / 2, 0,   0, 0,  SL / 2, 0, 0, SR / 2, 0,  0, 0, SR / 2}},
        {7, 4, 0, {sq(FL), 0, sq(BL) / 2, 0, 0, sq(FR), 0, sq(BR) / 2}},
        // Special mapping 1 puts every input on the centre; 2 splits even and odd inputs.
        {2, 2, 1, {0.707f * C, 0.707f * C, 0.707f * C, 0.707f * C}},
        {4, 1, 1, {0, 0, C, 0, 0}},
        {2, 4, 2, {FL, 0, FL, 0, 0, FR, 0, FR}},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = Build(c.mode, c.inputs, c.special);
        ASSERT_EQ(got.size(), c.rows.size()) << "mode " << c.mode << " inputs " << c.inputs;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], c.rows[i]) << "mode " << c.mode << " inputs " << c.inputs
                                               << " special " << c.special << " entry " << i;
    }
}

TEST(SmxSpeakerMatrix, SpecialSplitOfEightInputs) {
    const std::vector<float> got = Build(5, 8, 2);
    ASSERT_EQ(got.size(), 6u * 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got[size_t(i)], (i % 2 == 0) ? FL : 0.0f) << "left, input " << i;
        EXPECT_EQ(got[size_t(8 + i)], (i % 2 == 1) ? FR : 0.0f) << "right, input " << i;
        for (int row = 2; row < 6; ++row)
            EXPECT_EQ(got[size_t(row * 8 + i)], 0.0f);
    }
}

TEST(SmxSpeakerMatrix, CountsWithoutAMatrixLeaveItAlone) {
    const struct { int mode, inputs; } cases[] = {{2, 3}, {5, 5}, {6, 7}, {7, 8}, {1, 9}, {0, 1}};
    for (const auto& c : cases) {
        std::vector<float> matrix(8 * 16, 0.25f);
        int columns = -5;
        EXPECT_FALSE(SpeakerMatrixBuild(LEVELS, c.mode, c.inputs, 0, matrix.data(), &columns))
            << "mode " << c.mode << " inputs " << c.inputs;
        EXPECT_EQ(columns, -5);
        EXPECT_EQ(matrix, std::vector<float>(8 * 16, 0.25f)) << "an unbuilt matrix was written";
    }
}
