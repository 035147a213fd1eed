// Mission manifests: the lists of content files a map needs, which the game server sends and
// the downloader fetches, and the cache in archive file 5 of the manifests already seen.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#include "base/rtl/array.h"
#include "hv/const/constmission.h"

constexpr uint32_t MANIFEST_TYPES = 4; // 4: none
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr uint32_t MISSION_MANIFEST_FILE_ID = 5;
constexpr uint32_t MISSION_MANIFEST_RIFF_TYPE = 4;
constexpr unsigned MISSION_MANIFEST_KNOWN_BYTES = 112;
constexpr uint32_t MISSION_MANIFEST_CACHE_CHANGED = 0x2;
constexpr uint32_t MISSION_MANIFEST_CACHE_LOADED = 0x4;
// A known set older than this (100 ns units: 24 hours) is dropped when the cache loads.
constexpr uint64_t MISSION_MANIFEST_CACHE_AGE = 864000000000ull;

// The cache file's chunks: {time, mission count}, the known set, the versions.
constexpr unsigned MANIFEST_CHUNK_HEADER_BYTES = 12;
constexpr unsigned MANIFEST_CHUNK_VERSIONS_BYTES = 4 * MISSIONS;

struct MissionManifestCache {
    uint32_t versions[MISSIONS];
    uint32_t flags;
    uint64_t time; // file time of the known set
    uint8_t known[MISSION_MANIFEST_KNOWN_BYTES];
};

struct MissionManifestState {
    std::vector<uint8_t> lists[2]; // phase 0: composite ids, phase 1: file ids
    uint32_t phase = MANIFEST_PHASE_NONE;
    uint32_t mission = MISSIONS;
    uint32_t version = 0;
    uint32_t type = MANIFEST_TYPES; // of the download running
    uint32_t notifyArgument = 0;
    std::deque<uint32_t> missing;
    std::unordered_set<uint32_t> skillFiles;
    std::vector<uint32_t> skillFileList;
    MissionManifestCache cache = {};
};

// clang-format off
// The ids of a list: a u16 count, the first id as u32, then steps; a list cut short ends at
// its last whole id (logged). Appends to ids.
void     MissionManifestDecodeIds(const uint8_t* bytes, uint32_t count, std::vector<uint32_t>* ids);
void     MissionManifestCacheLoad(MissionManifestCache* cache); // when not loaded
void     MissionManifestCacheSave(MissionManifestCache* cache); // when loaded and changed
void     MissionManifestCacheSet(MissionManifestCache* cache, uint32_t mission, uint32_t version);
// The composites' files an outpost manifest adds: every composite record's, and the listed
// composites' items'. The composite module installs them; null: none.
using MissionCliCompositeAllFilesProc = void (*)(TArray<uint32_t>* files);
using MissionCliCompositeFilesProc = void (*)(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
void     MissionCliSetCompositeFiles(MissionCliCompositeAllFilesProc all, MissionCliCompositeFilesProc listed);
// Tests: what takes a manifest's files instead of the downloader; null: the downloader.
using MissionManifestRequestProc = uint32_t (*)(unsigned count, const uint32_t* ids, uint32_t flags);
void     MissionManifestSetRequestForTest(MissionManifestRequestProc request);
// clang-format on
