// The cinematic client. Not built yet: no cinematic plays, so a lost game connection
// leaves nothing to forget.
#pragma once

void CineCliReset();
