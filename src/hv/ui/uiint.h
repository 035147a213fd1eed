// Inside the interface shell: the record copy, the device choice and the skill icon rule, apart
// so that tests can drive them on the recording back end or on rows of their own.
#pragma once

#include <cstdint>

struct ConstSkillRow;

struct HandleRec;

// clang-format off
void UiLoginRecordKeep(const uint8_t* bytes);               // the copy, password held apart
int  UiCreateDevice(HandleRec** device, uint32_t reset);    // 1 when a mode could be set
bool UiHardwareWarns(uint32_t vendor, uint32_t device);     // may store the device in LastDevice
uint32_t UiSkillIconOf(const ConstSkillRow* row, bool altContent); // 0 without a row
// clang-format on
