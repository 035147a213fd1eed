// The outside music library is not built yet: it is absent (state 0), so music comes from
// files.
#include "engine/sound/sndint.h"

int32_t SndArtistryGetState() {
    return 0;
}

