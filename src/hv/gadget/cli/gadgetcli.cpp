/*
 * Decodes the game channel's gadget messages 262 to 276 and applies them to a type table, to
 * gadget agents, to map props or to dialog broadcasts. A row of the receive table leads to a
 * handler, which reads the fields in wire order, finds its target and acts through the replaceable
 * engine table or broadcast pointer. The types and the unfinished dialog text live in a context
 * made on first use. Gadget objects are made by the agent factory and deleted on the agent's
 * removal notice. The factory copies the type's flags, so a type has to be known before its agents
 * are created.
 */
#include "hv/gadget/cli/gadgetcliapi.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclirecvdescs.h"

namespace {

// One gadget agent's state, kept as the agent's client object. GadgetCliFactory allocates it and
// GadgetCliOnNotify deletes it.
struct GadgetCliGadget {
    uint32_t agent;
    // Copied from the type when the agent is created. A type message that comes later does not
    // change it, so the view made for the agent and the view removed match.
    uint32_t typeFlags;
    uint32_t typeIndex;
    uint32_t flags = 0; // the last 276
    // Set by message 274. While it is empty, the type's name is used.
    std::u16string name;
};

// Held in a property slot and reached through Ctx. The types are indexed by the server's type
// index, and indexes not yet described hold default entries.
struct GadgetCliContext {
    std::vector<GadgetCliType> types;
    std::u16string dialogText; // pieces of 266 until 267
    // Tells "no piece came" from "the pieces were empty": the first gives listeners a null text,
    // the second an empty string.
    bool hasDialogText = false;
};

// Sequence-name hashes by the animation number of message 269; entry 0 is none.
constexpr uint32_t ANIMATION_HASHES[GADGET_ANIMATIONS] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

constexpr uint32_t PROP_COLOR_LAYERS[] = {1, 2};
// The width of the mask in message 272; shifting a 32-bit word by 0 to 31 stays defined.
constexpr uint32_t PROP_BITS = 32;

// The engine's calls.
bool EngineGetDef(uint32_t agent, uint32_t* agentDef, void** object) {
    return AgentGetDef(agent, agentDef, object) != 0;
}

bool EngineIsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// Flattens the tint into the five floats MapPropSetTint takes, in this order.
void EngineSetTint(uint32_t prop, const ConstColorAdjust& tint) {
    const float values[5] = {tint.brightness, tint.scale, tint.hue, tint.saturation, tint.value};
    MapPropSetTint(prop, values);
}

uint32_t EngineTeamParty(uint32_t teamToken) {
    return MissionCliGetTeamParty(teamToken, 0);
}

void EngineDrawCape(HandleRec* texture, const uint32_t* cape, uint32_t teamValue) {
    CompositeDrawCape(texture, 0, cape, teamValue);
}

void EngineAdjust(HandleRec* texture, const ConstColorAdjust& tint) {
    GrTextureAdjust(texture, tint.brightness, tint.scale, tint.hue, tint.saturation, tint.value);
}

// Filled by position, so the entries have to stay in the order of GadgetCliWorld's fields. The
// wrappers above exist where an engine call's signature differs from the field's.
const GadgetCliWorld ENGINE = {
    EngineGetDef,
    AvCreateGadgetView,
    AvDestroyGadgetView,
    AvGadgetLaunch,
    AvGadgetOpen,
    AvGadgetClose,
    AvGadgetSetColor,
    AvGadgetSetMarked,
    AvGadgetSetTeam,
    EngineIsGameMap,
    MissionCliValidateTeam,
    MapPropPlayAnim,
    MapPropResetColor,
    EngineSetTint,
    MapPropSetTintCallback,
    MapPropSetObstacle,
    MapPropSetSight,
    EngineTeamParty,
    MissionCliGetPartyTeamValue,
    MissionCliGetPartyGuildCape,
    EngineDrawCape,
    EngineAdjust,
};

// Handlers reach the engine's agents, views and props through this table, so a test can put its
// own functions in their place.
const GadgetCliWorld* s_world = &ENGINE;
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

// What the gadget views read of the gadget table and names.
bool ViewType(uint32_t typeIndex, AvGadgetType* out) {
    // For an index past the table the result is false and *out is left as it was.
    const GadgetCliType* type = GadgetCliGetType(typeIndex);
    if (!type)
        return false;
    *out = {type->modelFileId, type->typeFlags, type->scale};
    return true;
}

constexpr AvGadgetServices VIEW_SERVICES = {ViewType, GadgetCliGetName};

// Besides making the context, this installs the view services and the two class factories, so
// gadget agents can be built once a context exists.
void* ContextCreate() {
    AvGadgetServicesInstall(&VIEW_SERVICES);
    AgentDefSetClassFactory(HV_AGENTDEF_GADGET, GadgetCliFactory);
    AgentDefSetClassFactory(HV_AGENTDEF_GADGET_NONE, GadgetCliFactoryNone);
    return new GadgetCliContext;
}

void ContextDestroy(void* context) {
    // The slot hands back a void pointer; the cast is needed for the type table and the text to be
    // destroyed.
    delete static_cast<GadgetCliContext*>(context);
}

// Returns the slot's context, or makes one and stores it if the slot is empty. Callers therefore
// need no null check.
GadgetCliContext& Ctx() {
    if (void* context = PropGet(PROP_SLOT_GADGET))
        return *static_cast<GadgetCliContext*>(context);
    GadgetCliRegisterSlot();
    void* context = ContextCreate();
    PropSet(PROP_SLOT_GADGET, context);
    return *static_cast<GadgetCliContext*>(context);
}

// The type record of a server index, the table grown to it; null for an index past the bound.
GadgetCliType* GrowType(uint32_t index, uint32_t msg) {
    // Checked before the table grows, so an index from the wire cannot make it larger than
    // GADGET_TYPE_INDEXES entries.
    if (index >= GADGET_TYPE_INDEXES) {
        LogMsgA(2, "Gadget message %u: type index %u past %u; ignored.", msg, index,
                GADGET_TYPE_INDEXES);
        return nullptr;
    }
    // With 3 entries, index 7 grows the table to 8 and leaves 3 to 6 at their defaults. Growth may
    // move the entries, so a pointer returned earlier must not be kept.
    std::vector<GadgetCliType>& types = Ctx().types;
    if (index >= types.size())
        types.resize(index + 1);
    return &types[index];
}

// The gadget object of a gadget agent; null for an agent the engine does not know or one of
// another definition.
GadgetCliGadget* FindGadget(uint32_t agent) {
    uint32_t agentDef = 0;
    void* object = nullptr;
    // The definition has to be compared before the cast: another kind of agent has a different
    // object behind the same pointer.
    if (!s_world->getDef(agent, &agentDef, &object) || agentDef != HV_AGENTDEF_GADGET)
        return nullptr;
    return static_cast<GadgetCliGadget*>(object);
}

// A gadget that has a view: its type did not say otherwise.
GadgetCliGadget* FindViewed(uint32_t agent) {
    // For the handlers that change a view. A gadget without one has nothing to show, so they treat
    // it like an unknown agent.
    GadgetCliGadget* gadget = FindGadget(agent);
    return gadget && !(gadget->typeFlags & GADGET_TYPE_NO_VIEW) ? gadget : nullptr;
}

// MissionCliValidateTeam belongs to a game map; anywhere else no team is valid.
bool TeamIsValid(uint32_t teamToken, const char* operation) {
    // The map test comes first, so validateTeam is not called outside a game map.
    if (s_world->isGameMap() && s_world->validateTeam(teamToken))
        return true;
    LogMsgA(2, "%s: team %08x unknown or not on a game map; ignored.", operation, teamToken);
    return false;
}

void Broadcast(uint32_t msg, const void* record) {
    s_broadcast(msg, record, nullptr);
}

int OnType(const uint8_t* record, void*) {
    // The reads follow the order of the fields in the message's description. Swapping two of them
    // would give each the other's value.
    netclidesc::Reader reader(record);
    const uint32_t index = reader.Word();
    const uint32_t fileId = reader.Word();
    const uint32_t flags = reader.Word();
    const uint32_t scale = reader.Word();
    const std::u16string name = reader.Text(GADGET_NAME_CHARS);
    GadgetCliType* type = GrowType(index, GADGET_SRV_TYPE);
    if (!type)
        return 1;
    type->modelFileId = fileId;
    type->typeFlags = flags;
    type->scale = scale;
    // An empty name keeps the one already known, while the other three fields are replaced every
    // time.
    if (!name.empty())
        type->name = name;
    return 1;
}

int OnTypeNoView(const uint8_t* record, void*) {
    // Replaces all the type's flags with this one, but leaves the file, scale and name as they
    // were. Gadgets already created keep their copied flags.
    if (GadgetCliType* type = GrowType(netclidesc::Reader(record).Word(), GADGET_SRV_TYPE_NO_VIEW))
        type->typeFlags = GADGET_TYPE_NO_VIEW;
    return 1;
}

int OnText(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t value = reader.Word();
    const std::u16string text = reader.Text(GADGET_TEXT_CHARS);
    // The text pointer is into the local string, so a listener that needs it later has to copy it.
    const GadgetCliTextEvent event = {0, value, text.c_str()};
    Broadcast(UI_MSG_GADGET_TEXT, &event);
    return 1;
}

int OnDialogButton(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t kind = reader.Word();
    const std::u16string text = reader.Text(GADGET_TEXT_CHARS);
    const uint32_t a = reader.Word();
    const uint32_t b = reader.Word();
    const CharCliDialogButtonEvent event = {kind, text.c_str(), a, b};
    Broadcast(UI_MSG_CHAR_DIALOG_BUTTON, &event);
    return 1;
}

// A dialog text may come in several pieces. They are joined here in order of arrival, and nothing
// is announced until message 267.
int OnDialogAppend(const uint8_t* record, void*) {
    GadgetCliContext& context = Ctx();
    context.dialogText += netclidesc::Reader(record).Text(GADGET_TEXT_CHARS);
    context.hasDialogText = true;
    return 1;
}

int OnDialog(const uint8_t* record, void*) {
    GadgetCliContext& context = Ctx();
    const uint32_t value = netclidesc::Reader(record).Word();
    // The event borrows the collected text, which is why the text is reset only after the
    // broadcast.
    const CharCliDialogEvent event = {0, value,
                                      context.hasDialogText ? context.dialogText.c_str() : nullptr};
    Broadcast(UI_MSG_CHAR_DIALOG, &event);
    // Without this reset the next dialog would begin with this one's text.
    context.dialogText = std::u16string();
    context.hasDialogText = false;
    return 1;
}

int OnLaunch(const uint8_t* record, void*) {
    GadgetCliGadget* gadget = FindViewed(netclidesc::Reader(record).Word());
    if (!gadget)
        return 1;
    s_world->launch(gadget->agent);
    // A launched gadget no longer counts as open, and GadgetCliGetFlags shows that without waiting
    // for a message 276.
    gadget->flags &= ~GADGET_FLAG_OPEN;
    return 1;
}

int OnPropAnim(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t prop = reader.Word();
    const uint32_t animation = reader.Word();
    const uint32_t modeBits = reader.Word();
    // The number indexes ANIMATION_HASHES below, so anything at or past its size has to be turned
    // away first.
    if (animation >= GADGET_ANIMATIONS) {
        LogMsgA(2, "Gadget prop %u: animation %u past %u; ignored.", prop, animation,
                GADGET_ANIMATIONS);
        return 1;
    }
    // Translates the wire's two low bits into the engine's mode values: 3 gives the sum of both, 0
    // gives neither, and higher bits are ignored.
    uint32_t mode = 0;
    if (modeBits & 1)
        mode += GADGET_PROP_ANIM_MODE_BIT0;
    if (modeBits & 2)
        mode += GADGET_PROP_ANIM_MODE_BIT1;
    s_world->propPlayAnim(prop, ANIMATION_HASHES[animation], mode);
    return 1;
}

int OnPropTeam(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t prop = reader.Word();
    const uint32_t colour = reader.Word();
    // Colour 0 means no team. It has no tint to look up, so the prop's two colour layers are reset
    // instead.
    if (!colour) {
        for (uint32_t layer : PROP_COLOR_LAYERS)
            s_world->propResetColor(prop, layer);
        return 1;
    }
    s_world->propSetTint(prop, *ConstColorGetTeamTint(colour));
    return 1;
}

int OnPropTeamTint(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t prop = reader.Word();
    const bool on = reader.Word() != 0;
    // Hands over a function rather than a fixed tint. GadgetCliTeamTint then works out the cape or
    // colour when it is called with a team; switching off passes null.
    s_world->propSetTintCallback(prop, on, on ? GadgetCliTeamTint : nullptr);
    return 1;
}

// The mask picks the bits to change and the state gives their values. With mask 5 and state 1, bit
// 0 loses its obstacle, bit 2 gains one, and bits 1 and 3 to 31 are left alone.
int OnPropBits(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t prop = reader.Word();
    const uint32_t state = reader.Word();
    const uint32_t mask = reader.Word();
    for (uint32_t n = 0; n < PROP_BITS; ++n) {
        if (!(mask >> n & 1))
            continue;
        // A set state bit means the way is clear, so the obstacle gets the opposite value.
        const bool clear = (state >> n & 1) != 0;
        s_world->propSetObstacle(prop, n, !clear);
        // Sight belongs to the whole prop, not to a bit. With several bits in the mask, the
        // highest one is applied last and its setting remains.
        s_world->propSetSight(prop, clear ? GADGET_PROP_SIGHT_CLEAR : GADGET_PROP_SIGHT_BLOCKED);
    }
    return 1;
}

int OnColor(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t agent = reader.Word();
    const uint32_t colour = reader.Word();
    if (FindViewed(agent))
        s_world->setColor(agent, colour);
    return 1;
}

int OnName(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t agent = reader.Word();
    const std::u16string name = reader.Text(GADGET_NAME_CHARS);
    // Uses FindGadget rather than FindViewed, so a gadget without a view can be named too. An
    // empty name does not erase the former one.
    GadgetCliGadget* gadget = FindGadget(agent);
    if (gadget && !name.empty())
        gadget->name = name;
    return 1;
}

int OnTeam(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t agent = reader.Word();
    const uint32_t teamToken = reader.Word();
    // The team is tested before the agent, so a bad team is logged even when the agent is unknown.
    if (!TeamIsValid(teamToken, "GadgetCliSetTeam"))
        return 1;
    if (FindViewed(agent))
        s_world->setTeam(agent, teamToken);
    return 1;
}

int OnFlags(const uint8_t* record, void*) {
    netclidesc::Reader reader(record);
    const uint32_t agent = reader.Word();
    const uint32_t flags = reader.Word();
    GadgetCliGadget* gadget = FindGadget(agent);
    if (!gadget)
        return 1;
    // Kept so that the marked bit can be compared after the new flags are stored.
    const uint32_t former = gadget->flags;
    gadget->flags = flags;
    // The flags are already stored at this point, so GadgetCliGetFlags is right for gadgets
    // without a view as well.
    if (gadget->typeFlags & GADGET_TYPE_NO_VIEW)
        return 1;
    // Open or close is passed on with every message, even if that bit is unchanged, because the
    // view also receives the other flags.
    if (flags & GADGET_FLAG_OPEN)
        s_world->open(agent, flags);
    else
        s_world->close(agent, flags);
    // The exclusive or leaves the bit set only if it differs between old and new, so an unchanged
    // mark causes no call.
    if ((former ^ flags) & GADGET_FLAG_MARKED)
        s_world->setMarked(agent, (flags & GADGET_FLAG_MARKED) ? 1 : 0);
    return 1;
}

// The field lists give the wire layout and have to agree with the order in which the handlers
// read. Here that is index, file and flags as U32, scale as U8, then the name.
NETCLI_DESC(r262, GADGET_SRV_TYPE, U32, U32, U32, U8, Str(GADGET_NAME_CHARS));
NETCLI_DESC(r263, GADGET_SRV_TYPE_NO_VIEW, U32);
NETCLI_DESC(r264, GADGET_SRV_TEXT, U32, Str(GADGET_TEXT_CHARS));
NETCLI_DESC(r265, GADGET_SRV_DIALOG_BUTTON, U8, Str(GADGET_TEXT_CHARS), U32, U16);
NETCLI_DESC(r266, GADGET_SRV_DIALOG_APPEND, Str(GADGET_TEXT_CHARS));
NETCLI_DESC(r267, GADGET_SRV_DIALOG, U32);
NETCLI_DESC(r268, GADGET_SRV_LAUNCH, U32);
NETCLI_DESC(r269, GADGET_SRV_PROP_ANIM, U16, U8, U32);
NETCLI_DESC(r270, GADGET_SRV_PROP_TEAM, U16, U8);
NETCLI_DESC(r271, GADGET_SRV_PROP_TEAM_TINT, U16, U32);
NETCLI_DESC(r272, GADGET_SRV_PROP_BITS, U16, U32, U32);
NETCLI_DESC(r273, GADGET_SRV_COLOR, U32, U8);
NETCLI_DESC(r274, GADGET_SRV_NAME, U32, Str(GADGET_NAME_CHARS));
NETCLI_DESC(r275, GADGET_SRV_TEAM, U32, U32);
NETCLI_DESC(r276, GADGET_SRV_FLAGS, U32, U32);

const MsgRecvEntry RECV_TABLE[] = {
    NETCLI_RECV(r262, OnType),         NETCLI_RECV(r263, OnTypeNoView),
    NETCLI_RECV(r264, OnText),         NETCLI_RECV(r265, OnDialogButton),
    NETCLI_RECV(r266, OnDialogAppend), NETCLI_RECV(r267, OnDialog),
    NETCLI_RECV(r268, OnLaunch),       NETCLI_RECV(r269, OnPropAnim),
    NETCLI_RECV(r270, OnPropTeam),     NETCLI_RECV(r271, OnPropTeamTint),
    NETCLI_RECV(r272, OnPropBits),     NETCLI_RECV(r273, OnColor),
    NETCLI_RECV(r274, OnName),         NETCLI_RECV(r275, OnTeam),
    NETCLI_RECV(r276, OnFlags),
};
// GADGET_RECV_ROWS is the length given at registration, so a row added without raising it stops
// the build instead of being left out.
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == GADGET_RECV_ROWS);

} // namespace

void GadgetCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, nullptr, 0, RECV_TABLE, GADGET_RECV_ROWS);
}

// There are no gadget messages to send, so the list is empty: count 0 and a null pointer.
const MsgSendEntry* GadgetCliSendDescs(unsigned* count) {
    *count = 0;
    return nullptr;
}

const MsgSendEntry* GadgetCliRecvDescs(unsigned* count) {
    // Built on the first call and kept, so the returned pointer stays good after the function
    // ends.
    static const std::vector<MsgSendEntry> s_descs =
        NetCliRecvEntriesAsSend(RECV_TABLE, GADGET_RECV_ROWS);
    *count = unsigned(s_descs.size());
    return s_descs.data();
}

void GadgetCliRegisterSlot() {
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_GADGET, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_GADGET, ContextDestroy);
        return true;
    }();
    (void)registered;
}

void GadgetCliCreate() {
    // Makes the context now, which also installs the factories and view services before an agent
    // needs them.
    Ctx();
}

// The pointer goes bad when a type message grows the table, so use it at once. An index in a gap
// gives a default entry, not null.
const GadgetCliType* GadgetCliGetType(uint32_t typeIndex) {
    const std::vector<GadgetCliType>& types = Ctx().types;
    return typeIndex < types.size() ? &types[typeIndex] : nullptr;
}

uint32_t GadgetCliGetTypeCount() {
    // This is the highest index received plus one, gaps included, not the number of types
    // described.
    return uint32_t(Ctx().types.size());
}

// The gadget's own name wins over its type's, and null means neither is known. The string belongs
// to the gadget or the type, so copy it to keep it.
const char16_t* GadgetCliGetName(uint32_t agent) {
    const GadgetCliGadget* gadget = FindGadget(agent);
    if (!gadget)
        return nullptr;
    if (!gadget->name.empty())
        return gadget->name.c_str();
    const GadgetCliType* type = GadgetCliGetType(gadget->typeIndex);
    return type && !type->name.empty() ? type->name.c_str() : nullptr;
}

uint32_t GadgetCliGetFlags(uint32_t agent) {
    const GadgetCliGadget* gadget = FindGadget(agent);
    // An unknown agent gives 0, the same as a gadget with no flags set.
    return gadget ? gadget->flags : 0;
}

void GadgetCliFactory(uint32_t agent, uint32_t classId, uint32_t, AgentNotifyProc* notify,
                      void** client, float[3], uint32_t[3]) {
    // The class id serves as the type index. If the type is not in the table, the gadget is still
    // made with flags 0 and so counts as having a view.
    const GadgetCliType* type = GadgetCliGetType(classId);
    if (!type)
        LogMsgA(2, "Gadget %u: type %u past the table; no type flags.", agent, classId);
    *client = new GadgetCliGadget{agent, type ? type->typeFlags : 0, classId, 0, {}};
    *notify = GadgetCliOnNotify;
}

// Agents of this class get no object and no notifications. FindGadget turns them away by their
// definition.
void GadgetCliFactoryNone(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client,
                          float[3], uint32_t[3]) {
    *notify = nullptr;
    *client = nullptr;
}

void GadgetCliOnNotify(const AgentNotifyRecord* record) {
    GadgetCliGadget* gadget = static_cast<GadgetCliGadget*>(record->client);
    ASSERTMSG(gadget, "target");
    const bool viewed = !(gadget->typeFlags & GADGET_TYPE_NO_VIEW);
    // The view is made on this notice, not in the factory.
    if (record->kind == AGENT_NOTIFY_CREATED) {
        if (viewed)
            s_world->createView(gadget->agent, gadget->typeIndex);
    } else if (record->kind == AGENT_NOTIFY_REMOVED) {
        // The view has to go before the object is deleted, because the call still reads the
        // gadget's agent id.
        if (viewed)
            s_world->destroyView(gadget->agent);
        delete gadget;
    }
}

// Paints a texture for a team, with the guild cape if one is wanted and exists, otherwise with the
// team's colour. With an invalid team, or neither cape nor colour, the texture stays untouched.
void GadgetCliTeamTint(HandleRec* texture, uint32_t teamToken, bool useCape) {
    if (!TeamIsValid(teamToken, "GadgetCliTeamTint"))
        return;
    // The token leads to a party, and the party to both its team value and its cape.
    const uint32_t party = s_world->getTeamParty(teamToken);
    const uint32_t teamValue = s_world->getPartyTeamValue(party);
    const uint32_t* cape = s_world->getPartyGuildCape(party);
    if (useCape && cape) {
        s_world->drawCape(texture, cape, teamValue);
        return;
    }
    // Colour 0 names no row of the colour table.
    if (teamValue)
        s_world->adjustTexture(texture, *ConstColorGetTeamTint(teamValue));
}

void GadgetCliSetWorldForTest(const GadgetCliWorld* world) {
    // The table is not copied, so a test's table has to live until null puts the engine's back.
    s_world = world ? world : &ENGINE;
}

void GadgetCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}
