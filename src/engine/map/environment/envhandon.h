// The current environment's hand-on to the device (haze), the post-processing (bloom) and the
// models (wind), for the layer's update, set-up and tear-down.
#pragma once

#include "engine/map/environment/envchunk.h"

// clang-format off
void EnvHazeSet(const EnvRecord& e, float detailFactor);  // colour, near, far x the factor
void EnvHazeSetSecondary(const EnvRecord& e);             // the second range, negated
// The haze when its colour, range or the detail factor changed; the second range on its change.
void EnvHazeHandOn(const EnvRecord& old, const EnvRecord& next, float appliedFactor, float detailFactor);
void EnvBloomHandOn(const EnvRecord& next, float seconds); // stores the bloom, steps the post-processing
// The wind with its gust, when it gusts, changed or was never handed on; true when handed on.
bool EnvWindHandOn(const EnvRecord& old, const EnvRecord& next, float seconds, bool first, const float baseDir[3]);
void EnvHandOnOff();                                      // no haze, post-processing back to its start
// clang-format on
