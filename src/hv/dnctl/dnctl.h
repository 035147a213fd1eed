// The controls of the download windows that only draw: frame, glow, block image, shade,
// background pattern, progress bar and percent bar. They join an AlertWnd like the kit's own
// controls; value controls change through DnCtlSetValue, which marks the window dirty.
#pragma once

#include <cstdint>

#include "hv/alert/alertapi.h"
#include "hv/art/dnart.h"

constexpr uint32_t DN_PROGRESS_MAX = 4096;
constexpr uint32_t DN_PERCENT_MAX = 100;
constexpr uint32_t DN_PERCENT_TEXT_FORMAT = 37; // centred both ways, bold

// clang-format off
AlertCtl* DnCtlFrameCreate(uint32_t key, const OsRect& rect, uint32_t colour);       // 2-pixel outline
AlertCtl* DnCtlGlowCreate(uint32_t key, const OsRect& rect, uint32_t highlight, uint32_t upper,
                          uint32_t lower);                                           // value: sweep phase
AlertCtl* DnCtlImageCreate(uint32_t key, const OsRect& rect, const DnImage& image);  // opaque blocks, tiled
AlertCtl* DnCtlShadeCreate(uint32_t key, const OsRect& rect, const DnImage& image);  // surface x blocks, tiled
AlertCtl* DnCtlPatternCreate(uint32_t key, const OsRect& rect, const uint32_t* colours,
                             unsigned count);                                        // pixel x takes colour x mod count
AlertCtl* DnCtlChoiceCreate(uint32_t key, const OsRect& rect, uint32_t colour, uint32_t highlight,
                            uint32_t format, uint32_t flags, const char* text); // highlighted when focused, underlined when hovered
AlertCtl* DnCtlProgressCreate(uint32_t key, const OsRect& rect, uint32_t colour);     // value 0-4096
AlertCtl* DnCtlPercentCreate(uint32_t key, const OsRect& rect, uint32_t frame, uint32_t text); // value 0-100
void      DnCtlSetValue(AlertCtl* control, uint32_t value); // glow, progress and percent controls

// A rectangle of the given size centred in the area and moved inside the window.
OsRect    DnCtlCenter(const OsRect& area, int width, int height, int windowWidth, int windowHeight);
// The patch window's status lines: the phase (0 connecting, 2 downloading, 3 expanding,
// 4 done, 5 no server) with bytes so far and bytes per second, and the files left (-1: none shown).
void      DnCtlPhaseText(unsigned phase, uint32_t bytes, uint32_t rate, char* out, unsigned chars);
void      DnCtlFilesLeftText(int filesLeft, char* out, unsigned chars);
// clang-format on
