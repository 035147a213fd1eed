// The environment layer's record, shared by its parts (blend, sky, clouds, lights, fireworks).
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/map/environment/envchunk.h"
#include "engine/map/environment/envclouds.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envsky.h"
#include "engine/services/partition.h"

#include <memory>
#include <string>
#include <vector>

struct EnvFireworks;
struct MapWater;

inline void EnvCloseHandle(HandleRec** handle) {
    HandleCloseIfOpen(*handle);
    *handle = nullptr;
}

// Which parts an environment record sets.
constexpr uint32_t ENV_FLAG_CLOUDS = 0x1, ENV_FLAG_SKY = 0x40, ENV_FLAG_WATER = 0x80;
constexpr uint32_t ENV_PARTITION_TILES = 16;
constexpr uint32_t ENV_VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr float ENV_QUERY_SIDE = 16.0f; // the square at the camera the partition is asked for

// A placed environment's place in the partition, over the square around its outer circle.
struct EnvPlacement {
    PartitionMember member;
    const EnvRecord* record;
};

struct Environment {
    EnvClouds clouds;
    EnvChunkData data;
    std::vector<std::u16string> names; // the chunk's name list; records hold numbers into it
    EnvRecord current;
    float appliedFactor = 1;
    uint32_t waterReflect = 0;
    float windDir[3] = {1, 0, 0};
    TArray<const EnvRecord*> taking; // reused by every update
    TArray<float> weights;
    EnvBlendResult blend; // reused by every update
    // The placed environments near the camera are found through the partition; a map too large
    // for one (refused, logged) weighs them all.
    Partition partition;
    bool partitioned = false;
    std::vector<std::unique_ptr<EnvPlacement>> placements;
    TArray<void*> gathered;
    std::vector<bool> templateOnly; // by placed index: a tag's template takes no part
    EnvLightSet lights;
    EnvSky sky;
    EnvFireworks* fireworks = nullptr;
    EnvRecord savedGlobal; // the day look while fireworks run
    float rect[4] = {};
    bool waterNamesSent = false;
    bool windSent = false; // a steady wind is handed to the models once
};

// clang-format off
void EnvPlaceAll(Environment* env, const float rect[4]); // the partition over the map
void EnvUnplaceAll(Environment* env);
// The placed environments taking part at the point with their weights, in file order.
void EnvCollect(Environment* env, const float point[2]);
void EnvCollectByScan(Environment* env, const float point[2]); // weighing every one
const EnvRecord& EnvRecordAt(const Environment* env, int32_t index); // -1: the global one
const char16_t* EnvNameOf(const Environment* env, uint16_t number);  // null for no name
// clang-format on
