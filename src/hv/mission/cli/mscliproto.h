// The mission client's channel-0 messages: ids, and the record offsets of every field the
// client writes or reads, named once beside the descriptors in mscliproto.cpp.
#pragma once

#include <cstdint>

// Sent.
enum : uint32_t {
    MISSION_CLI_ALT_CONTENT_DONE = 135,
    MISSION_CLI_MAP_FAILED = 138,
    MISSION_CLI_MAP_LOADED = 142,
    MISSION_CLI_LANGUAGES = 143,
};

// Received.
enum : uint32_t {
    MISSION_SRV_MAP_CHANGE = 404,
    MISSION_SRV_LOAD = 408,
    MISSION_SRV_LOAD_MAP = 419,
    MISSION_SRV_TRANSFER = 420,
    MISSION_SRV_DISTRICT = 431,
};

// Record sizes and offsets of what is sent.
constexpr unsigned MISSION_MSG_EMPTY_BYTES = 4;
constexpr unsigned MISSION_MAP_LOADED_ID = 4; // 16 bytes
constexpr unsigned MISSION_MSG_MAP_LOADED_BYTES = 20;
constexpr unsigned MISSION_LANGUAGES_TEXT = 4;
constexpr unsigned MISSION_LANGUAGES_SECOND = 8;
constexpr unsigned MISSION_MSG_LANGUAGES_BYTES = 12;

// 404: map change.
enum : unsigned {
    MAP_CHANGE_FILE = 4,
    MAP_CHANGE_POSITION = 8, // two floats
    MAP_CHANGE_PLANE = 16,
    MAP_CHANGE_FACING = 20,
    MAP_CHANGE_VALUE = 24,
    MAP_CHANGE_TIME = 28, // 8 bytes
    MAP_CHANGE_BYTES = 36,
};

// 408: load; 419 starts with the same fields.
enum : unsigned {
    LOAD_PLAYER = 4,
    LOAD_MISSION = 8,
    LOAD_MAP = 12,
    LOAD_DISTRICT = 16,
    LOAD_LANGUAGE = 20,
    LOAD_OBSERVER = 24,
    LOAD_BYTES = 28,
};

// 419: load with a map.
enum : unsigned {
    LOAD_MAP_FILE = 28,
    LOAD_MAP_POSITION = 32, // two floats
    LOAD_MAP_PLANE = 40,
    LOAD_MAP_FACING = 44,
    LOAD_MAP_VALUE = 48,
    LOAD_MAP_NAME = 52, // 20 characters
    LOAD_MAP_TIME = 92, // 8 bytes
    LOAD_MAP_BYTES = 100,
};

// 420: transfer.
enum : unsigned {
    TRANSFER_ADDRESS = 4, // 24 bytes
    TRANSFER_SERVER = 28,
    TRANSFER_LANGUAGE = 32, // signed byte
    TRANSFER_MISSION = 36,
    TRANSFER_RESUMABLE = 40,
    TRANSFER_VALUE = 44,
    TRANSFER_BYTES = 48,
};

// 431: district.
constexpr unsigned DISTRICT_NUMBER = 4;
constexpr unsigned DISTRICT_BYTES = 8;
