// Archive file ids the program knows by itself: its own program file, and the content
// manifests that the downloader fetches ahead of need (0: the start-up content).
#pragma once

#include <cstdint>

constexpr uint32_t CONST_PROGRAM_FILE_ID = 381384;
constexpr unsigned CONST_MANIFESTS = 3;

// clang-format off
uint32_t        ConstManifestGetFileId();                            // this build's program file id
uint32_t        ConstProgramFileId();                                // the same
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count); // manifest 0-2; never null
// clang-format on
