#include "hv/party/cli/pycliapi.h"

void PartyCliReset() {}
