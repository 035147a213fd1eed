// The agent view: how agents are shown in the world. Not built yet: only the in-world
// interface level and the shadow-quality preference that the interface sets are kept,
// since no agent view exists to draw either.
#pragma once

#include <cstdint>

constexpr uint32_t AV_PREF_SHADOW_QUALITY = 0; // 0-4

// clang-format off
void     AvHideInterfaceBegin();                      // nests; pairs with AvHideInterfaceEnd
void     AvMapStart();                                // a map was created; no views to start yet
void     AvMapRelease();                              // the map goes; no views to release yet
void     AvHideInterfaceEnd();
bool     AvIsInterfaceHidden();                       // some Begin is still open
uint32_t AvGetPref(uint32_t pref);
void     AvSetPref(uint32_t pref, uint32_t value);

// Views of character agents. No agent view exists yet: every agent is one without a view,
// so these change nothing and announce nothing (avchar.cpp).
void     AvCreateMonsterView(uint32_t agent, uint32_t classId);
void     AvCreatePlayerView(uint32_t agent, uint32_t classId, uint32_t player);
void     AvDestroyView(uint32_t agent);
void     AvSetAllegiance(uint32_t agent, uint32_t allegiance); // kinds 1-6
void     AvSetFocusAgent(uint32_t agent);
void     AvResetCharData(uint32_t agent);             // drops data kept for an agent without a view

// The server's direct display messages; no view exists to show them yet (avchar.cpp).
void     AvCharPlayFile(uint32_t agent, const char16_t* path, uint32_t flags);
void     AvCharOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                           uint32_t a, uint32_t b);
void     AvGadgetOnEffect163(uint32_t agent, const float position[2], uint32_t plane, float value,
                             uint32_t a, uint32_t b);
void     AvCharOnAnimate166(uint32_t agent, uint32_t a, uint32_t b);
void     AvGadgetOnAnimate166(uint32_t agent, uint32_t a, uint32_t b);
void     AvCharOnMsg53(uint32_t agent, float a, float b);
void     AvCharOnMsg71(uint32_t agent, uint32_t value);
void     AvCharOnMsg91(uint32_t agent, uint32_t value);
// A mannequin's look: values a and b, five words, five u16 and five byte values.
void     AvOnMsg134(uint32_t mannequin, uint32_t a, uint32_t b, const uint32_t words[5],
                    const uint32_t halves[5], const uint32_t bytes[5]);
void     AvOnMsg135(uint32_t mannequin);
void     AvOnMsg136(uint32_t mannequin, const float position[2], uint32_t plane, uint32_t a,
                    uint32_t b);
void     AvOnMsg160(const float position[2], uint32_t plane, uint32_t agent, uint32_t a,
                    uint32_t b, uint32_t c);

// Views of items lying in the world. No agent view exists yet: none is made, so these show
// and keep nothing (avitem.cpp).
void     AvItemViewCreate(uint32_t agent, uint32_t item);
void     AvItemViewSetAssignee(uint32_t agent, uint32_t assignee);
void     AvItemViewRefresh(uint32_t agent);
void     AvItemViewRelease(uint32_t agent);
void     AvCharSetClassBytes(uint32_t agent, uint32_t first, uint32_t second);
bool     AvTestModeFlag();                            // bit 0 of the view's mode flags
void     AvCharUpdatePartyMark(uint32_t agent);       // the agent's party mark follows its party
void     AvCharUpdateAllPartyMarks();
// Runs the function after the view's pending actions; with no view queue yet, at once.
void     AvQueueCallback(void (*function)());

// The character view's handling of agent properties, pools, status and equipment.
void     AvCharRefreshAppearance(uint32_t agent);
void     AvCharOnProp1(uint32_t agent);
void     AvCharOnProp2(uint32_t agent);
void     AvCharOnProp3(uint32_t agent);
void     AvCharOnProp9(uint32_t agent);
void     AvCharOnProp12(uint32_t agent);
void     AvCharOnProp13(uint32_t agent);
void     AvCharOnProp19(uint32_t agent);
void     AvCharOnProp45(uint32_t agent);
void     AvCharOnProp46(uint32_t agent);
void     AvCharOnProp47(uint32_t agent);
void     AvCharOnProp49(uint32_t agent);
void     AvCharOnProp58(uint32_t agent);
void     AvCharOnProp59(uint32_t agent);
void     AvCharOnProp11(uint32_t agent, uint32_t value);
void     AvCharOnProp29(uint32_t agent, uint32_t value);
void     AvCharOnProp30(uint32_t agent, uint32_t value);
void     AvCharOnProp31(uint32_t agent, uint32_t value);
void     AvCharOnProp36(uint32_t agent, uint32_t value);
void     AvCharOnProp37(uint32_t agent, uint32_t value);
void     AvCharOnProp39(uint32_t agent, uint32_t value);
void     AvCharOnProp65(uint32_t agent, uint32_t value);
void     AvCharOnProp66(uint32_t agent, uint32_t value);
void     AvCharOnProp4(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp20(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp38(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp50(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp54(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp60(uint32_t agent, uint32_t source, uint32_t value);
void     AvCharOnProp22(uint32_t agent, uint32_t value, uint32_t pending1, uint32_t pending2);
void     AvCharOnProp22B(uint32_t agent, uint32_t value, uint32_t pending);
void     AvCharOnProp22C(uint32_t agent, uint32_t value, uint32_t pending);
void     AvCharOnProp22D(uint32_t agent, uint32_t value, uint32_t pending);
void     AvCharOnProp35(uint32_t agent, float value);
void     AvCharOnPropF16(uint32_t agent, uint32_t source, float value, uint32_t pending,
                         uint32_t index);
void     AvCharOnPropF52(uint32_t agent, uint32_t source, uint32_t flag, float value,
                         uint32_t pending, uint32_t index);
void     AvCharOnPropF61(uint32_t agent, float value);
void     AvCharOnPropF62(uint32_t agent, uint32_t zero, float value);
void     AvCharSetEffect(uint32_t agent, uint32_t effect, uint32_t on);
void     AvCharSetPool(uint32_t agent, uint32_t stat, float fraction, float rate);
void     AvCharSetPoolFraction(uint32_t agent, uint32_t stat, float fraction);
void     AvCharSetPoolRate(uint32_t agent, uint32_t stat, float rate);
void     AvCharSetPoolMax(uint32_t agent, uint32_t stat, uint32_t maximum);
void     AvCharSetStatus(uint32_t agent, uint32_t flags);
void     AvCharSetStatusAlt(uint32_t agent, uint32_t flags);
void     AvCharSetEquipment(uint32_t agent, uint32_t prop, uint32_t item);
void     AvCharClearEquipment(uint32_t agent, uint32_t prop);
void     AvCharSetMonsterClass(uint32_t agent, uint32_t classId);
void     AvCharClearMonsterClass(uint32_t agent);
// clang-format on

// Gadget views and cinematic orders. Not built yet: no gadget view exists, so the orders
// find none and do nothing.
// clang-format off
void     AvCreateGadgetView(uint32_t agent, uint32_t typeIndex);
void     AvDestroyGadgetView(uint32_t agent);
void     AvGadgetLaunch(uint32_t agent);
void     AvGadgetOpen(uint32_t agent, uint32_t flags);
void     AvGadgetClose(uint32_t agent, uint32_t flags);
void     AvGadgetSetColor(uint32_t agent, uint32_t colour);
void     AvGadgetSetMarked(uint32_t agent, uint32_t on);
void     AvGadgetSetTeam(uint32_t agent, uint32_t teamToken);
// clang-format on

// Selection and observation. No agent view exists yet: there is no manual target to keep
// and no marker to observe (avobserve.cpp).
// clang-format off
void     AvSetTarget(uint32_t agent);                 // 0 clears the manual target
uint32_t AvGetManualTarget();                         // 0: none
void     AvObserveMarker(uint32_t marker);            // the view follows a map marker
void     AvCharNoteStat0Gain(uint32_t agent, uint32_t delta);        // statistic 0 grew
void     AvCharNoteStatGain(uint32_t agent, uint32_t kind, uint32_t delta); // kinds 0-3
// clang-format on
