/*
 * Empty bodies for a character's scripted orders: the parameters are unnamed, so no argument is
 * read and a sound handle is neither kept nor released here.
 */
#include "hv/agentview/avcharscript.h"

void AvCharSetLipSyncSound(uint32_t, HandleRec*) {}
void AvCharStopLipSyncSound(uint32_t) {}
void AvCharSetFadeTarget(uint32_t, float, uint32_t) {}
void AvCharSetEffectMode(uint32_t, uint32_t) {}
void AvCharPlayAnimation(uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharEndAnimation(uint32_t) {}
void AvCharPlaySequence(uint32_t, uint32_t, uint32_t) {}
void AvCharStopSequence(uint32_t, uint32_t) {}
void AvCharSetSequenceValue(uint32_t, uint32_t, float) {}
