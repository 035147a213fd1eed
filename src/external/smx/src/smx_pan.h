// Speaker matrices: eight speaker levels (FL, FR, C, LFE, BL, BR, SL, SR) become a level
// matrix with one row per speaker of the speaker mode and one column per input channel.
#pragma once

namespace Smx {

constexpr int SPEAKER_LEVELS = 8;
constexpr int MATRIX_MAX_COLUMNS = 16;

// Rows of a speaker mode's matrix (mode 0 and unknown modes: 0).
int SpeakerModeRows(int speakerMode);
// The matrix row of a speaker id (FL 0 .. SR 7) in a speaker mode, -1 when it has none.
int SpeakerRow(int speakerMode, int id);

// Fills matrix[row × inputs + column] (8 × 16 floats of room) and sets *columns to inputs.
// For 3, 5 or 7 inputs, 8 inputs in mode 7 and above 8 in mode 1 nothing is built: the
// matrix is left as it was and the answer is false.
bool SpeakerMatrixBuild(const float* levels, int speakerMode, int inputs, int specialMapping,
                        float* matrix, int* columns);

} // namespace Smx
