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

namespace {

// The matrix being built: a row of input gains per speaker.
struct Matrix {
    float* m;
    int n;
    float& operator()(int row, int input) const { return m[row * n + input]; }
    void Put(int row, std::initializer_list<Entry> entries) const {
        for (const Entry& e : entries)
            (*this)(row, e.input) = e.gain;
    }
};

float Sq(float x) {
    return x * x;
}

// The gains of the front pair when everything folds into it.
float Left2(const float* l) {
    return std::sqrt(Sq(l[FL]) + Sq(l[C]) / 2 + Sq(l[BL]) / 4);
}

float Right2(const float* l) {
    return std::sqrt(Sq(l[FR]) + Sq(l[C]) / 2 + Sq(l[BR]) / 4);
}

// Whether the mode has a matrix for n inputs with the special mapping.
bool MatrixBuilds(int mode, int n, int special) {
    if (mode == 1)
        return n <= 8 && n != 3 && n != 5 && n != 7;
    return special != 0 || n > 8 || (n != 3 && n != 5 && n != 7 && !(mode == 7 && n == 8));
}

// Special mapping 1: every input to the centre, or to both front speakers where there is none.
void CentreOnly(const Matrix& at, const float* l, int mode, int n) {
    for (int i = 0; i < n; ++i) {
        if (mode == 2 || mode == 3 || mode == 7)
            at(0, i) = at(1, i) = 0.707f * l[C];
        else
            at(2, i) = l[C];
    }
}

// Special mapping 2 and more than eight inputs: the inputs alternate over the front pair.
void Alternating(const Matrix& at, const float* l, int n) {
    for (int i = 0; i < n; ++i)
        at(i & 1, i) = (i & 1) ? l[FR] : l[FL];
}

// One input spread over the mode's speakers.
void MonoInput(const Matrix& at, const float* l, int mode, int rows) {
    switch (mode) {
    case 1:
        at(0, 0) = Left2(l);
        break;
    case 2:
        at(0, 0) = Left2(l);
        at(1, 0) = Right2(l);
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
        at(0, 0) = Sq(l[FL]) + 0.707f * Sq(l[C]) - 0.872f * Sq(l[BL]) - 0.49f * Sq(l[BR]);
        at(1, 0) = Sq(l[FR]) + 0.707f * Sq(l[C]) + 0.49f * Sq(l[BL]) + 0.872f * Sq(l[BR]);
        break;
    }
}

// A stereo pair, its sides kept apart on the mode's speakers.
void StereoInput(const Matrix& at, const float* l, int mode) {
    switch (mode) {
    case 1:
        at(0, 0) = Left2(l);
        break;
    case 2:
        at(0, 0) = Left2(l);
        at(1, 1) = Right2(l);
        break;
    case 3:
        at(0, 0) = l[FL];
        at(1, 1) = l[FR];
        at(2, 0) = l[BL];
        at(3, 1) = l[BR];
        break;
    case 7:
        at(0, 0) = Sq(l[FL]) + 0.707f * Sq(l[C]) - 0.872f * Sq(l[BL]);
        at(0, 1) = 0.707f * Sq(l[C]) - 0.49f * Sq(l[BR]);
        at(1, 0) = 0.707f * Sq(l[C]) + 0.49f * Sq(l[BL]);
        at(1, 1) = Sq(l[FR]) + 0.707f * Sq(l[C]) + 0.872f * Sq(l[BR]);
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
}

// Four or more inputs folded into the mono speaker.
void FoldToMono(const Matrix& at, const float* l, int n) {
    if (n == 4) {
        at(0, 0) = l[FL];
        at(0, 2) = l[BL] / 2;
        return;
    }
    for (int i = 0; i < n; ++i)
        at(0, i) = l[i];
}

// Four or more inputs folded into the front pair.
void FoldToStereo(const Matrix& at, const float* l, int n) {
    if (n == 4) {
        at(0, 0) = l[FL];
        at(0, 2) = l[BL] / 2;
        at(1, 1) = l[FR];
        at(1, 3) = l[BR] / 2;
        return;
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
}

// Four, six and eight inputs in modes 3 to 7: one table row per speaker row; false for a
// count the mode has no table for.
bool SurroundInputs(const Matrix& at, const float* l, int mode, int n) {
    switch (mode * 10 + n) {
    case 34:
        at.Put(0, {{0, l[FL]}});
        at.Put(1, {{1, l[FR]}});
        at.Put(2, {{2, l[BL] / 2}});
        at.Put(3, {{3, l[BR] / 2}});
        break;
    case 36:
    case 38:
        at.Put(0, {{0, l[FL]}, {2, l[C] / 2}, {3, l[LFE] / 4}});
        at.Put(1, {{1, l[FR]}, {2, l[C] / 2}, {3, l[LFE] / 4}});
        at.Put(2, {{4, l[BL]}});
        at.Put(3, {{3, l[LFE] / 4}, {5, l[BR]}});
        if (n == 8) {
            at.Put(0, {{6, l[SL] / 2}});
            at.Put(1, {{7, l[SR] / 2}});
            at.Put(2, {{6, l[SL] / 2}});
            at.Put(3, {{7, l[SR] / 2}});
        }
        break;
    case 44:
        at.Put(0, {{0, l[FL]}});
        at.Put(1, {{1, l[FR]}});
        at.Put(2, {{0, l[C] / 2}, {1, l[C] / 2}});
        at.Put(3, {{2, l[BL]}});
        at.Put(4, {{3, l[BR]}});
        break;
    case 46:
    case 48:
        at.Put(0, {{0, l[FL]}});
        at.Put(1, {{1, l[FR]}});
        at.Put(2, {{2, l[C]}});
        at.Put(3, {{4, l[BL]}});
        at.Put(4, {{5, l[BR]}});
        if (n == 8) {
            at.Put(0, {{6, l[SL] / 2}});
            at.Put(1, {{7, l[SR] / 2}});
            at.Put(3, {{6, l[SL] / 2}});
            at.Put(4, {{7, l[SR] / 2}});
        }
        break;
    case 54:
    case 64:
        at.Put(0, {{0, l[FL]}});
        at.Put(1, {{1, l[FR]}});
        at.Put(2, {{0, l[C] / 2}, {1, l[C] / 2}});
        at.Put(3, {{0, l[LFE] / 2}, {1, l[LFE] / 2}});
        if (mode == 5) {
            at.Put(4, {{2, l[BL]}});
            at.Put(5, {{3, l[BR]}});
        } else {
            at.Put(4, {{2, l[BL] / 2}});
            at.Put(5, {{3, l[BR] / 2}});
            at.Put(6, {{2, l[SL] / 2}});
            at.Put(7, {{3, l[SR] / 2}});
        }
        break;
    case 56:
    case 58:
    case 66:
        for (int r = 0; r < 6; ++r)
            at(r, r) = l[r];
        if (mode == 5 && n == 8) {
            at.Put(0, {{6, l[SL] / 2}});
            at.Put(1, {{7, l[SR] / 2}});
            at.Put(4, {{6, l[SL] / 2}});
            at.Put(5, {{7, l[SR] / 2}});
        }
        if (mode == 6) {
            at.Put(6, {{0, l[SL] / 2}, {4, l[SL] / 2}});
            at.Put(7, {{1, l[SR] / 2}, {5, l[SR] / 2}});
        }
        break;
    case 68:
        for (int r = 0; r < 8; ++r)
            at(r, r) = l[r];
        break;
    case 74:
        at.Put(0, {{0, Sq(l[FL])}, {2, Sq(l[BL]) / 2}});
        at.Put(1, {{1, Sq(l[FR])}, {3, Sq(l[BR]) / 2}});
        break;
    case 76:
        at.Put(0, {{0, Sq(l[FL])}, {2, Sq(l[C]) / 2}, {3, l[LFE] / 2}, {4, Sq(l[BL])}});
        at.Put(1, {{1, Sq(l[FR])}, {2, Sq(l[C]) / 2}, {3, l[LFE] / 2}, {5, Sq(l[BR])}});
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

bool SpeakerMatrixBuild(const float* l, int mode, int n, int special, float* m, int* columns) {
    const int rows = SpeakerModeRows(mode);
    if (!rows || n < 1 || n > MATRIX_MAX_COLUMNS || !MatrixBuilds(mode, n, special))
        return false;
    std::memset(m, 0, sizeof(float) * size_t(rows) * size_t(n));
    *columns = n;
    const Matrix at = {m, n};
    if (mode != 1 && special == 1)
        CentreOnly(at, l, mode, n);
    else if (mode != 1 && (special == 2 || n > 8))
        Alternating(at, l, n);
    else if (n == 1)
        MonoInput(at, l, mode, rows);
    else if (n == 2)
        StereoInput(at, l, mode);
    else if (mode == 1)
        FoldToMono(at, l, n);
    else if (mode == 2)
        FoldToStereo(at, l, n);
    else
        return SurroundInputs(at, l, mode, n);
    return true;
}

} // namespace Smx
