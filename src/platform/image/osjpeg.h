// The platform's JPEG encoder, over libjpeg. It takes rows of 8-bit red, green, blue
// triples, or of 32-bit XRGB pixels, and hands the encoded file to a sink in pieces, the way an
// output stream would receive it. Nothing here allocates through the program heap; libjpeg keeps
// its own working memory for the length of one call.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t OS_JPEG_MAX_SIDE = 65500; // the largest side a baseline file can state

// Receives the next bytes of the encoded file, in order.
using OsJpegSinkProc = void (*)(void* context, const uint8_t* data, size_t bytes);

// Encodes width x height RGB pixels (rows stride bytes apart) at quality 1-100; false when
// a side is 0 or above OS_JPEG_MAX_SIDE, the quality is out of range or libjpeg fails.
bool OsJpegEncodeRgb(const uint8_t* rgb, uint32_t width, uint32_t height, size_t stride,
                     int quality, OsJpegSinkProc sink, void* context);
// The same file from 32-bit "XRGB" pixels stored little-endian (bytes blue, green, red,
// unused), rows stride bytes apart; the same refusals.
bool OsJpegEncodeXrgb(const uint8_t* xrgb, uint32_t width, uint32_t height, size_t stride,
                      int quality, OsJpegSinkProc sink, void* context);
