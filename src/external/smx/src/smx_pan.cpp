#include "external/smx/src/smx_pan.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace Smx {

namespace {

enum { FL, FR, C, LFE, BL, BR, SL, SR };

// A non-zero entry of one row: input channel and gain.
struct Entry {
    int input;
    float gain;
};

} // namespace

int SpeakerModeRows(int speakerMode) {
    switch (speakerMode) {
    case 1:
        return 1;
    case 2:
    case 7:
        return 2;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 0;
    }
}

int SpeakerRow(int speakerMode, int id) {
    static const int rows[8][8] = {
        {-1, -1, -1, -1, -1, -1, -1, -1}, {0, -1, -1, -1, -1, -1, -1, -1},
        {0, 1, -1, -1, -1, -1, -1, -1},   {0, 1, -1, -1, 2, 3, -1, -1},
        {0, 1, 2, -1, 3, 4, -1, -1},      {0, 1, 2, 3, 4, 5, -1, -1},
        {0, 1, 2, 3, 4, 5, 6, 7},         {0, 1, -1, -1, -1, -1, -1, -1},
    };
    if (speakerMode < 0 || speakerMode > 7 || id < 0 || id > 7)
        return -1;
    return rows[speakerMode][id];
}

bool SpeakerMatrixBuild(const float* l, int mode, int n, int special, float* m, int* columns) {
    const int rows = SpeakerModeRows(mode);
    if (!rows || n < 1 || n > MATRIX_MAX_COLUMNS)
        return false;
    const bool builds = (mode == 1) ? (n <= 8 && n != 3 && n != 5 && n != 7)
                                    : (special != 0 || n > 8 ||
                                       (n != 3 && n != 5 && n != 7 && !(mode == 7 && n == 8)));
    if (!builds)
        return false;
    std::memset(m, 0, sizeof(float) * size_t(rows) * size_t(n));
    auto at = [&](int row, int input) -> float& { return m[row * n + input]; };
    auto sq = [](float x) { return x * x; };
    *columns = n;
    const float left2 = std::sqrt(sq(l[FL]) + sq(l[C]) / 2 + sq(l[BL]) / 4);
    const float right2 = std::sqrt(sq(l[FR]) + sq(l[C]) / 2 + sq(l[BR]) / 4);
    if (mode != 1 && special == 1) {
        for (int i = 0; i < n; ++i) {
            if (mode == 2 || mode == 3 || mode == 7)
                at(0, i) = at(1, i) = 0.707f * l[C];
            else
                at(2, i) = l[C];
        }
        return true;
    }
    if (mode != 1 && (special == 2 || n > 8)) {
        for (int i = 0; i < n; ++i)
            at(i & 1, i) = (i & 1) ? l[FR] : l[FL];
        return true;
    }
    if (n == 1) {
        switch (mode) {
        case 1:
            at(0, 0) = left2;
            break;
        case 2:
            at(0, 0) = left2;
            at(1, 0) = right2;
            break;
        case 3: {
            const float v[] = {l[FL] + l[C], l[FR] + l[C], l[BL], l[BR]};
            for (int r = 0; r < 4; ++r)
                at(r, 0) = v[r];
            break;
        }
        case 4: {
            const float v[] = {l[FL], l[FR], l[C], l[BL], l[BR]};
            for (int r = 0; r < 5; ++r)
                at(r, 0) = v[r];
            break;
        }
        case 5:
        case 6:
            for (int r = 0; r < rows; ++r)
                at(r, 0) = l[r];
            break;
        case 7:
            at(0, 0) = sq(l[FL]) + 0.707f * sq(l[C]) - 0.872f * sq(l[BL]) - 0.49f * sq(l[BR]);
            at(1, 0) = sq(l[FR]) + 0.707f * sq(l[C]) + 0.49f * sq(l[BL]) + 0.872f * sq(l[BR]);
            break;
        }
        return true;
    }
    if (n == 2) {
        switch (mode) {
        case 1:
            at(0, 0) = left2;
            break;
        case 2:
            at(0, 0) = left2;
            at(1, 1) = right2;
            break;
        case 3:
            at(0, 0) = l[FL];
            at(1, 1) = l[FR];
            at(2, 0) = l[BL];
            at(3, 1) = l[BR];
            break;
        case 7:
            at(0, 0) = sq(l[FL]) + 0.707f * sq(l[C]) - 0.872f * sq(l[BL]);
            at(0, 1) = 0.707f * sq(l[C]) - 0.49f * sq(l[BR]);
            at(1, 0) = 0.707f * sq(l[C]) + 0.49f * sq(l[BL]);
            at(1, 1) = sq(l[FR]) + 0.707f * sq(l[C]) + 0.872f * sq(l[BR]);
            break;
        default: { // modes 4, 5 and 6 share their front and centre rows
            at(0, 0) = l[FL];
            at(1, 1) = l[FR];
            at(2, 0) = at(2, 1) = l[C] / 2;
            int row = 3;
            if (mode != 4) {
                at(3, 0) = at(3, 1) = l[LFE] / 2;
                row = 4;
            }
            at(row, 0) = l[BL];
            at(row + 1, 1) = l[BR];
            if (mode == 6) {
                at(6, 0) = l[SL];
                at(7, 1) = l[SR];
            }
            break;
        }
        }
        return true;
    }
    if (mode == 1) {
        if (n == 4) {
            at(0, 0) = l[FL];
            at(0, 2) = l[BL] / 2;
        } else {
            for (int i = 0; i < n; ++i)
                at(0, i) = l[i];
        }
        return true;
    }
    if (mode == 2) {
        if (n == 4) {
            at(0, 0) = l[FL];
            at(0, 2) = l[BL] / 2;
            at(1, 1) = l[FR];
            at(1, 3) = l[BR] / 2;
            return true;
        }
        at(0, 0) = l[FL];
        at(1, 1) = l[FR];
        at(0, 2) = at(1, 2) = l[C] / 2;
        at(0, 3) = at(1, 3) = l[LFE] / 2;
        at(0, 4) = l[BL] / 2;
        at(1, 5) = l[BR] / 2;
        if (n == 8) {
            at(0, 6) = 0.75f * l[SL];
            at(1, 7) = 0.75f * l[SR];
        }
        return true;
    }
    // Four, six and eight inputs in modes 3 to 7: one table row per speaker row.
    auto put = [&](int row, std::initializer_list<Entry> entries) {
        for (const Entry& e : entries)
            at(row, e.input) = e.gain;
    };
    switch (mode * 10 + n) {
    case 34:
        put(0, {{0, l[FL]}});
        put(1, {{1, l[FR]}});
        put(2, {{2, l[BL] / 2}});
        put(3, {{3, l[BR] / 2}});
        break;
    case 36:
    case 38:
        put(0, {{0, l[FL]}, {2, l[C] / 2}, {3, l[LFE] / 4}});
        put(1, {{1, l[FR]}, {2, l[C] / 2}, {3, l[LFE] / 4}});
        put(2, {{4, l[BL]}});
        put(3, {{3, l[LFE] / 4}, {5, l[BR]}});
        if (n == 8) {
            put(0, {{6, l[SL] / 2}});
            put(1, {{7, l[SR] / 2}});
            put(2, {{6, l[SL] / 2}});
            put(3, {{7, l[SR] / 2}});
        }
        break;
    case 44:
        put(0, {{0, l[FL]}});
        put(1, {{1, l[FR]}});
        put(2, {{0, l[C] / 2}, {1, l[C] / 2}});
        put(3, {{2, l[BL]}});
        put(4, {{3, l[BR]}});
        break;
    case 46:
    case 48:
        put(0, {{0, l[FL]}});
        put(1, {{1, l[FR]}});
        put(2, {{2, l[C]}});
        put(3, {{4, l[BL]}});
        put(4, {{5, l[BR]}});
        if (n == 8) {
            put(0, {{6, l[SL] / 2}});
            put(1, {{7, l[SR] / 2}});
            put(3, {{6, l[SL] / 2}});
            put(4, {{7, l[SR] / 2}});
        }
        break;
    case 54:
    case 64:
        put(0, {{0, l[FL]}});
        put(1, {{1, l[FR]}});
        put(2, {{0, l[C] / 2}, {1, l[C] / 2}});
        put(3, {{0, l[LFE] / 2}, {1, l[LFE] / 2}});
        if (mode == 5) {
            put(4, {{2, l[BL]}});
            put(5, {{3, l[BR]}});
        } else {
            put(4, {{2, l[BL] / 2}});
            put(5, {{3, l[BR] / 2}});
            put(6, {{2, l[SL] / 2}});
            put(7, {{3, l[SR] / 2}});
        }
        break;
    case 56:
    case 58:
    case 66:
        for (int r = 0; r < 6; ++r)
            at(r, r) = l[r];
        if (mode == 5 && n == 8) {
            put(0, {{6, l[SL] / 2}});
            put(1, {{7, l[SR] / 2}});
            put(4, {{6, l[SL] / 2}});
            put(5, {{7, l[SR] / 2}});
        }
        if (mode == 6) {
            put(6, {{0, l[SL] / 2}, {4, l[SL] / 2}});
            put(7, {{1, l[SR] / 2}, {5, l[SR] / 2}});
        }
        break;
    case 68:
        for (int r = 0; r < 8; ++r)
            at(r, r) = l[r];
        break;
    case 74:
        put(0, {{0, sq(l[FL])}, {2, sq(l[BL]) / 2}});
        put(1, {{1, sq(l[FR])}, {3, sq(l[BR]) / 2}});
        break;
    case 76:
        put(0, {{0, sq(l[FL])}, {2, sq(l[C]) / 2}, {3, l[LFE] / 2}, {4, sq(l[BL])}});
        put(1, {{1, sq(l[FR])}, {2, sq(l[C]) / 2}, {3, l[LFE] / 2}, {5, sq(l[BR])}});
        break;
    default:
        return false;
    }
    return true;
}

} // namespace Smx
