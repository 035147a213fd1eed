// Image files: the own texture container, DDS, BMP, PCX and DCX, PSD and TGA readers and
// writers, and the JPEG and raw writers. Every file is hostile: a probe answers 0 for any
// file it does not accept whole (lengths, offsets, dimensions, palettes, runs), and a read
// answers 0, having touched nothing outside the given levels, when the file or its arguments
// disagree with what the probe accepts. Readers take the format, dims and level count their
// probe reported and fill level chains of that shape (ImgMemAlloc); writers append a whole
// file to the byte array and answer 0 for formats and level counts they cannot store.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// Largest image a reader accepts: its full chain, counted at 32 bits per pixel for a paletted
// format (so that the direct-colour copy fits too), must not exceed this many bytes.
constexpr uint64_t IMG_FILE_MAX_IMAGE_BYTES = 0x40000000;

constexpr uint32_t IMG_OTEX_SIGNATURE = 0x5845544F; // "OTEX"
constexpr uint32_t IMG_OTTX_SIGNATURE = 0x5854544F; // "OTTX"

// Kinds answered by ImgDdsProbe.
constexpr unsigned IMG_DDS_KIND_2D = 0;
constexpr unsigned IMG_DDS_KIND_VOLUME = 1; // read as its first slice, a 2-D texture
constexpr unsigned IMG_DDS_KIND_CUBE = 2;

// Largest level 0 ImgOtexBuildMips rebuilds (4096 x 4096): its working chain and the
// scaling and re-encoding time stay bounded whatever size a download claims.
constexpr uint64_t IMG_OTEX_MAX_REBUILD_PIXELS = 4096 * 4096;

constexpr unsigned IMG_DCX_MAX_PAGES = 1024;
constexpr int IMG_JPEG_QUALITY = 95;

// Job of ImgOtexBuildMips done one step per call; opaque to the caller.
struct ImgOtexJob;

// true when a reader may allocate this image: non-zero dims within IMG_FILE_MAX_IMAGE_BYTES.
bool ImgFileDimsAllowed(unsigned format, Coord2u dims);

// Own texture container ("OTEX", "OTTX").
uint32_t ImgOtexProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                      unsigned* levels);
uint32_t ImgOtexRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                     unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
// Container of the block-format levels with the given signature; 0 for other formats, a side
// of 65536 or more, or no levels.
uint32_t ImgOtexWrite(const uint8_t* const* levelBits, unsigned format, Coord2u dims,
                      unsigned levels, uint32_t signature, TArray<uint8_t>* fileData);
uint32_t ImgOtexWriteOtex(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                          Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
uint32_t ImgOtexWriteOttx(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                          Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
// Rewrites a container as "OTEX" with its full mip chain into fileData. With a job pointer one
// step per call, answering 1 until the last; without, all at once. 0 when unreadable.
uint32_t ImgOtexBuildMips(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* fileData,
                          ImgOtexJob** job);

// DDS.
uint32_t ImgDdsProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels, unsigned* kind);
// A cube map whose six faces of the probed levels all lie within the data.
uint32_t ImgDdsProbeCube(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                         unsigned* levels);
uint32_t ImgDdsRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgDdsReadCube(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                        unsigned levels, uint8_t** const* faces);
uint32_t ImgDdsWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);

// BMP, single level; "rle" uses RLE8 when that makes the file smaller.
uint32_t ImgBmpProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels);
uint32_t ImgBmpRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgBmpWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
uint32_t ImgBmpWriteRle(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                        Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);

// PCX (single level) and DCX (one PCX page per level).
uint32_t ImgPcxProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels);
uint32_t ImgPcxRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgPcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
uint32_t ImgDcxProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels);
uint32_t ImgDcxRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgDcxWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);

// PSD merged image, single level.
uint32_t ImgPsdProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels);
uint32_t ImgPsdRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgPsdWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);

// TGA, single level.
uint32_t ImgTgaProbe(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                     unsigned* levels);
uint32_t ImgTgaRead(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                    unsigned levels, uint8_t* const* levelBits, uint32_t* palette);
uint32_t ImgTgaWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);

// JPEG of one "XRGB 8888" level at IMG_JPEG_QUALITY; raw level-0 bytes of any unpaletted
// format (the array becomes exactly that long).
uint32_t ImgJpegWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                      Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
uint32_t ImgRawWrite(const uint8_t* const* levelBits, const uint32_t* palette, unsigned format,
                     Coord2u dims, unsigned levels, TArray<uint8_t>* fileData);
