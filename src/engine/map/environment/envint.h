// The environment layer's record, shared by its parts (blend, sky, clouds, lights, fireworks).
#pragma once

#include "engine/map/environment/envchunk.h"
#include "engine/map/environment/envclouds.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envsky.h"

#include <string>
#include <vector>

struct EnvFireworks;
struct MapWater;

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
    EnvLightSet lights;
    EnvSky sky;
    EnvFireworks* fireworks = nullptr;
    EnvRecord savedGlobal; // the day look while fireworks run
    float rect[4] = {};
    bool waterNamesSent = false;
    bool windSent = false; // a steady wind is handed to the models once
};

// clang-format off
const EnvRecord& EnvRecordAt(const Environment* env, int32_t index); // -1: the global one
const char16_t* EnvNameOf(const Environment* env, uint16_t number);  // null for no name
// clang-format on
