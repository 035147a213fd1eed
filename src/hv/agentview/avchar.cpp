#include "hv/agentview/avapi.h"

// No character views exist yet: an agent's view is never made, so there is nothing to set,
// follow or drop, and no character data is kept.

void AvCreateMonsterView(uint32_t, uint32_t) {}

void AvCreatePlayerView(uint32_t, uint32_t, uint32_t) {}

void AvDestroyView(uint32_t) {}

void AvSetAllegiance(uint32_t, uint32_t) {}

void AvSetFocusAgent(uint32_t) {}

void AvResetCharData(uint32_t) {}

void AvCharUpdatePartyMark(uint32_t) {}

void AvCharUpdateAllPartyMarks() {}

void AvCharSetClassBytes(uint32_t, uint32_t, uint32_t) {}

bool AvTestModeFlag() {
    return false;
}

// Character data of agents without a view is not kept yet either: the pool, status and class
// byte setters have nothing to store into.

void AvCharRefreshAppearance(uint32_t) {}
void AvCharOnProp1(uint32_t) {}
void AvCharOnProp2(uint32_t) {}
void AvCharOnProp3(uint32_t) {}
void AvCharOnProp9(uint32_t) {}
void AvCharOnProp12(uint32_t) {}
void AvCharOnProp13(uint32_t) {}
void AvCharOnProp19(uint32_t) {}
void AvCharOnProp45(uint32_t) {}
void AvCharOnProp46(uint32_t) {}
void AvCharOnProp47(uint32_t) {}
void AvCharOnProp49(uint32_t) {}
void AvCharOnProp58(uint32_t) {}
void AvCharOnProp59(uint32_t) {}
void AvCharOnProp11(uint32_t, uint32_t) {}
void AvCharOnProp29(uint32_t, uint32_t) {}
void AvCharOnProp30(uint32_t, uint32_t) {}
void AvCharOnProp31(uint32_t, uint32_t) {}
void AvCharOnProp36(uint32_t, uint32_t) {}
void AvCharOnProp37(uint32_t, uint32_t) {}
void AvCharOnProp39(uint32_t, uint32_t) {}
void AvCharOnProp65(uint32_t, uint32_t) {}
void AvCharOnProp66(uint32_t, uint32_t) {}
void AvCharOnProp4(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp20(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp38(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp50(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp54(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp60(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp22(uint32_t, uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp22B(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp22C(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp22D(uint32_t, uint32_t, uint32_t) {}
void AvCharOnProp35(uint32_t, float) {}
void AvCharOnPropF16(uint32_t, uint32_t, float, uint32_t, uint32_t) {}
void AvCharOnPropF52(uint32_t, uint32_t, uint32_t, float, uint32_t, uint32_t) {}
void AvCharOnPropF61(uint32_t, float) {}
void AvCharOnPropF62(uint32_t, uint32_t, float) {}
void AvCharSetEffect(uint32_t, uint32_t, uint32_t) {}
void AvCharSetPool(uint32_t, uint32_t, float, float) {}
void AvCharSetPoolFraction(uint32_t, uint32_t, float) {}
void AvCharSetPoolRate(uint32_t, uint32_t, float) {}
void AvCharSetPoolMax(uint32_t, uint32_t, uint32_t) {}
void AvCharSetStatus(uint32_t, uint32_t) {}
void AvCharSetStatusAlt(uint32_t, uint32_t) {}
void AvCharSetEquipment(uint32_t, uint32_t, uint32_t) {}
void AvCharClearEquipment(uint32_t, uint32_t) {}
void AvCharSetMonsterClass(uint32_t, uint32_t) {}
void AvCharClearMonsterClass(uint32_t) {}

void AvQueueCallback(void (*function)()) {
    function();
}

// The server's direct display messages have no view to reach yet.
void AvCharPlayFile(uint32_t, const char16_t*, uint32_t) {}
void AvCharOnEffect163(uint32_t, const float[2], uint32_t, float, uint32_t, uint32_t) {}
void AvGadgetOnEffect163(uint32_t, const float[2], uint32_t, float, uint32_t, uint32_t) {}
void AvCharOnAnimate166(uint32_t, uint32_t, uint32_t) {}
void AvGadgetOnAnimate166(uint32_t, uint32_t, uint32_t) {}
void AvCharOnMsg53(uint32_t, float, float) {}
void AvCharOnMsg71(uint32_t, uint32_t) {}
void AvCharOnMsg91(uint32_t, uint32_t) {}
void AvOnMsg134(uint32_t, uint32_t, uint32_t, const uint32_t[5], const uint32_t[5],
                const uint32_t[5]) {}
void AvOnMsg135(uint32_t) {}
void AvOnMsg136(uint32_t, const float[2], uint32_t, uint32_t, uint32_t) {}
void AvOnMsg160(const float[2], uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
