// The executable layer: heap, clocks, threads, timers, idle procedures and workers.
#pragma once

#include "base/os/win32/exe/exeheap.h"
