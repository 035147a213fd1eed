// The image library: pixel formats, level memory, the DXT block codec, palettes and channel
// precision; the algorithms, image files and converters come in through their own headers.
// Per-format registries are filled by ImgStartup, never by static initialisers: call it once
// before the first image operation (later calls do nothing).
#pragma once

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

#if __has_include("engine/gr/img/imgalgo.h")
#include "engine/gr/img/imgalgo.h"
#endif
#if __has_include("engine/gr/img/imgfile.h")
#include "engine/gr/img/imgfile.h"
#endif
#if __has_include("engine/gr/img/imgblit.h")
#include "engine/gr/img/imgblit.h"
#endif

void ImgStartup();         // checks the precision table, then fills every registry; idempotent
void ImgAlgoRegisterAll(); // adjusters, flips, mip reducers, unpackers (called by ImgStartup)
void ImgBlitRegisterAll(); // the blitter registry's converters (called by ImgStartup)
