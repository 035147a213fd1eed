// The executable layer: heap, clocks, threads, timers, idle procedures and workers.
#pragma once

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
