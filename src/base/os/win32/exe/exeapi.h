// The executable layer: heap, clocks, threads, timers, idle procedures and workers.
#pragma once

#include "base/os/win32/exe/exeheap.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/exetimer.h"
