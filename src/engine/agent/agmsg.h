// Decoded records of the agent messages: 4-byte slots after the 32-bit id, two-word fields
// in 8 bytes. The offsets are where the handlers read each field.
#pragma once

#include <cstdint>

// Create (32).
constexpr unsigned CREATE_AGENT = 4;
constexpr unsigned CREATE_CLIENT_VALUE = 8;
constexpr unsigned CREATE_DEF = 12;
constexpr unsigned CREATE_FLAGS = 16;
constexpr unsigned CREATE_POSITION = 20;
constexpr unsigned CREATE_PLANE = 28;
constexpr unsigned CREATE_FACING = 32;
constexpr unsigned CREATE_FACING_MODE = 40;
constexpr unsigned CREATE_MAX_SPEED = 44;
constexpr unsigned CREATE_MOVE_SPEED = 48;
constexpr unsigned CREATE_BOUNDING_RADIUS = 52;
constexpr unsigned CREATE_TEAM_TOKEN = 56;
constexpr unsigned CREATE_TEAM_RADIUS = 60;
constexpr unsigned CREATE_STOP_MOVEMENT = 64;
constexpr unsigned CREATE_STOP_ROTATION = 68;
constexpr unsigned CREATE_TIME_POINT = 72;
constexpr unsigned CREATE_AVOID_COUNT = 76;
constexpr unsigned CREATE_VELOCITY = 80;
constexpr unsigned CREATE_TARGET = 88;
constexpr unsigned CREATE_TARGET_PLANE = 96;
constexpr unsigned CREATE_TARGET_AGENT = 100;
constexpr unsigned CREATE_SEGMENT = 104;
constexpr unsigned CREATE_SEGMENT_PLANE = 112;
constexpr unsigned CREATE_BYTES = 116;

// Every other message starts with the agent (or the time for 30 and 31) at 4.
constexpr unsigned MSG_AGENT = 4;
constexpr unsigned MSG_FIRST = 8;              // the first field after the agent
constexpr unsigned MSG_MOVE_TARGET_PLANE = 16; // 41, 42 after the target's x, y
constexpr unsigned MSG_MOVE_PLANE = 20;
constexpr unsigned MSG_MOVE_TARGET_AGENT = 24;
constexpr unsigned MSG_FACING_MODE = 16; // 37 after the direction
constexpr unsigned MSG_SPEED_MODE = 12;  // 43 after the move speed
constexpr unsigned MSG_TELEPORT_PLANE = 16;
constexpr unsigned MSG_ROTATE_RATE = 12;

// The handler of a received message id, or null.
using AgentMsgHandler = int (*)(const uint8_t* record, void* user);
AgentMsgHandler AgentMsgHandlerFor(uint32_t id);
