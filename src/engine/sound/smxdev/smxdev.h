// The SMX output device: plays the layer's sounds through the SMX library. Every SMX call
// is made under one recursive lock, because the decode thread drives the device too. A
// sound and its duplicates share one SMX sound; each has its own channel.
#pragma once

#include "engine/sound/snddev.h"

#include <cstdint>

// clang-format off
SndDevice* SmxDevGet();                   // the one device object
void*      SmxDevSystem();                // the SMX system while initialised, else null
int32_t    SmxDevLost();                  // the lost flag (the output died)
uint32_t   SmxDevCreationBufferBytes();   // 1,411,200: 8 s of 16-bit stereo at 44.1 kHz
void       SmxDevForgetReport();          // tests: the next init reports the device again
// clang-format on
