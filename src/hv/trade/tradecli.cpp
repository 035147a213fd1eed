/*
 * Holds no state, so a reset is an empty call.
 */
#include "hv/trade/tradeapi.h"

void TradeCliReset() {}
