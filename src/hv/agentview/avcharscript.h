// The cut-scene client's names for the scripted orders of a character's view: animations,
// model sequences, fades, appearance effects and the lip-synced voice. Each is the agent
// view's forward of the same role; what the character view shows is its own.
#pragma once

#include <cstdint>

#include "hv/agentview/avapi.h"

inline void AvCharSetLipSyncSound(uint32_t agent, HandleRec* sound) { // the caller keeps the handle
    AvCharScriptSound(agent, sound);
}
inline void AvCharStopLipSyncSound(uint32_t agent) {
    AvCharScriptEnd(agent);
}
inline void AvCharSetFadeTarget(uint32_t agent, float value, uint32_t ms) { // 0 ms: at once
    AvCharScriptD(agent, value, ms);
}
inline void AvCharSetEffectMode(uint32_t agent, uint32_t flag) {
    AvCharRefreshSlots(agent, flag);
}
inline void AvCharPlayAnimation(uint32_t agent, uint32_t animation, uint32_t loop,
                                uint32_t offset) {
    AvCharAnimate(agent, animation, loop, offset);
}
inline void AvCharEndAnimation(uint32_t agent) {
    AvCharAnimateStop(agent);
}
inline void AvCharPlaySequence(uint32_t agent, uint32_t sequence, uint32_t flag) {
    AvCharScriptA(agent, sequence, flag);
}
inline void AvCharStopSequence(uint32_t agent, uint32_t sequence) {
    AvCharScriptB(agent, sequence);
}
inline void AvCharSetSequenceValue(uint32_t agent, uint32_t sequence, float value) {
    AvCharScriptC(agent, sequence, value);
}
