// The trade client. Not built yet: no trade is open, so a lost game connection leaves
// nothing to forget.
#pragma once

void TradeCliReset();
