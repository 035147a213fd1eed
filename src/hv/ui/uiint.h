// Inside the interface shell's start-up: the record copy and the device choice, apart so that
// tests can drive them on the recording back end.
#pragma once

#include <cstdint>

struct HandleRec;

// clang-format off
void UiLoginRecordKeep(const uint8_t* bytes);               // the copy, password held apart
int  UiCreateDevice(HandleRec** device, uint32_t reset);    // 1 when a mode could be set
bool UiHardwareWarns(uint32_t vendor, uint32_t device);     // may store the device in LastDevice
// clang-format on
