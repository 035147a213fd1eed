// The gadget client: the world's agents that are not characters. It keeps the gadget types
// the server describes, makes the object behind every gadget agent (agent definition 2) and
// passes the server's gadget messages on to the gadget's view, to map props and to the
// interface. Its state is per event context (slot PROP_SLOT_GADGET); it sends nothing.
//
// The rule a reader must know: everything here comes from the server, so a type index past
// the table, an animation past its table, an unknown team or agent is logged and changes
// nothing; the type table survives a lost connection.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "hv/const/constcolor.h"
#include "net/msg/msgapi.h"

constexpr uint32_t GADGET_TYPE_NO_VIEW = 1;     // type flag: the gadget has no agent view
constexpr uint32_t GADGET_FLAG_OPEN = 1;        // message 276: plays the opening sequence
constexpr uint32_t GADGET_FLAG_MARKED = 1 << 5; // message 276: the view's mark state
constexpr uint32_t GADGET_TYPE_INDEXES = 65536; // server type indices stay below
constexpr uint32_t GADGET_ANIMATIONS = 26;
constexpr uint32_t GADGET_NAME_CHARS = 32;
constexpr uint32_t GADGET_TEXT_CHARS = 122;
constexpr uint32_t GADGET_RECV_ROWS = 15;
constexpr uint32_t UI_MSG_GADGET_TEXT = 0x100000A2; // GadgetCliTextEvent

enum GadgetCliSrv : uint32_t {
    GADGET_SRV_TYPE = 262,
    GADGET_SRV_TYPE_NO_VIEW = 263,
    GADGET_SRV_TEXT = 264,
    GADGET_SRV_DIALOG_BUTTON = 265,
    GADGET_SRV_DIALOG_APPEND = 266,
    GADGET_SRV_DIALOG = 267,
    GADGET_SRV_LAUNCH = 268,
    GADGET_SRV_PROP_ANIM = 269,
    GADGET_SRV_PROP_TEAM = 270,
    GADGET_SRV_PROP_TEAM_TINT = 271,
    GADGET_SRV_PROP_BITS = 272,
    GADGET_SRV_COLOR = 273,
    GADGET_SRV_NAME = 274,
    GADGET_SRV_TEAM = 275,
    GADGET_SRV_FLAGS = 276,
};

// Map prop sight states (message 272).
constexpr uint32_t GADGET_PROP_SIGHT_BLOCKED = 1;
constexpr uint32_t GADGET_PROP_SIGHT_CLEAR = 2;
// Map prop animation modes (message 269): bit 0 and bit 1 of the message's mode bits.
constexpr uint32_t GADGET_PROP_ANIM_MODE_BIT0 = 3;
constexpr uint32_t GADGET_PROP_ANIM_MODE_BIT1 = 4;

struct GadgetCliType {
    uint32_t modelFileId = 0;
    uint32_t typeFlags = 0; // GADGET_TYPE_NO_VIEW
    uint32_t scale = 0;     // percent; 100 natural size
    std::u16string name;    // empty: none
};

struct GadgetCliTextEvent {
    uint32_t zero;
    uint32_t value;
    const char16_t* text;
};

// What the gadget client asks of the agent world, the agent view, map props, the mission
// and textures, as one table: the engine's by default, a recording one in the tests.
using GadgetCliTintProc = void (*)(HandleRec* texture, uint32_t teamToken, bool useCape);
struct GadgetCliWorld {
    bool (*getDef)(uint32_t agent, uint32_t* agentDef, void** object);
    void (*createView)(uint32_t agent, uint32_t typeIndex);
    void (*destroyView)(uint32_t agent);
    void (*launch)(uint32_t agent);
    void (*open)(uint32_t agent, uint32_t flags);
    void (*close)(uint32_t agent, uint32_t flags);
    void (*setColor)(uint32_t agent, uint32_t colour);
    void (*setMarked)(uint32_t agent, uint32_t on);
    void (*setTeam)(uint32_t agent, uint32_t teamToken);
    bool (*isGameMap)();
    bool (*validateTeam)(uint32_t teamToken); // only asked on a game map
    void (*propPlayAnim)(uint32_t prop, uint32_t hash, uint32_t mode);
    void (*propResetColor)(uint32_t prop, uint32_t layer);
    void (*propSetTint)(uint32_t prop, const ConstColorAdjust& tint);
    void (*propSetTintCallback)(uint32_t prop, bool on, GadgetCliTintProc proc);
    void (*propSetObstacle)(uint32_t prop, uint32_t obstacle, bool blocked);
    void (*propSetSight)(uint32_t prop, uint32_t state);
    uint32_t (*getTeamParty)(uint32_t teamToken);
    uint32_t (*getPartyTeamValue)(uint32_t party);
    const uint32_t* (*getPartyGuildCape)(uint32_t party);
    void (*drawCape)(HandleRec* texture, const uint32_t* cape, uint32_t teamValue);
    void (*adjustTexture)(HandleRec* texture, const ConstColorAdjust& tint);
};

// clang-format off
void     GadgetCliRegisterChannel();                     // the 15 received rows on channel 0
const MsgSendEntry* GadgetCliSendDescs(unsigned* count); // none
const MsgSendEntry* GadgetCliRecvDescs(unsigned* count);
void     GadgetCliRegisterSlot();                        // start-up: slot 14 runs GadgetCliCreate
void     GadgetCliCreate();                              // the context and the agent factories
const GadgetCliType* GadgetCliGetType(uint32_t typeIndex); // null past the table
uint32_t GadgetCliGetTypeCount();
const char16_t* GadgetCliGetName(uint32_t agent);        // own name, else the type's; null: none
uint32_t GadgetCliGetFlags(uint32_t agent);              // the last 276; 0 for no gadget
// The factories of agent definitions 2 (a gadget object) and 3 (no object).
void     GadgetCliFactory(uint32_t agent, uint32_t classId, uint32_t zero, AgentNotifyProc* notify,
                          void** client, float radii[3], uint32_t masks[3]);
void     GadgetCliFactoryNone(uint32_t agent, uint32_t classId, uint32_t zero,
                              AgentNotifyProc* notify, void** client, float radii[3],
                              uint32_t masks[3]);
void     GadgetCliOnNotify(const AgentNotifyRecord* record);
// A map prop's team-texture tint: the team's guild cape when asked and there is one, else
// its colour's tint. Nothing for an unknown team or off a game map.
void     GadgetCliTeamTint(HandleRec* texture, uint32_t teamToken, bool useCape);

// Tests.
void     GadgetCliSetWorldForTest(const GadgetCliWorld* world);  // null: the engine's
void     GadgetCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
// clang-format on

// Other callers' names for the same operations.
inline const GadgetCliType* GadgetCliGetRecord(uint32_t typeIndex) {
    return GadgetCliGetType(typeIndex);
}
inline const GadgetCliType* GadgetCliGetData(uint32_t typeIndex) {
    return GadgetCliGetType(typeIndex);
}
