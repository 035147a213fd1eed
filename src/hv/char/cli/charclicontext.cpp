#include "hv/char/cli/charcliapi.h"

// The client keeps nothing per connection yet.
void CharCliReset() {}
