// The agents' interface under the name some callers include.
#pragma once

#include "engine/agent/agapi.h"
