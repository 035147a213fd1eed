// The party client. Not built yet: no party is known, so a lost game connection leaves
// nothing to forget.
#pragma once

void PartyCliReset();
