// The item client. Not built yet: no item is known, so a lost game connection leaves
// nothing to forget.
#pragma once

void ItemCliReset();
