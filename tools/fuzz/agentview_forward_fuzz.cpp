// libFuzzer target for the agent view's character forwards and view manager in any order: a
// few agent ids (and ids at the engine's limit) with and without views, the server's values
// for levels, professions, stats, status and attack timing, filters, focus, hiding, alerts,
// cycling, picking, rectangle queries and mannequins (flag markers need a graphics device);
// gadget and item views made, activated, launching, holding, dropping and picked up;
// actions and effects that wait for one another; every step advances the agent-view clock and
// is followed by the manager's update and draw. Nothing reaches an assertion, and after
// the manager's removal of every view nothing is left in its lists.
#include "gmcam_fuzz.h"

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlinst.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmannequin.h"
#include "hv/agentview/avpick.h"
#include "hv/agentview/avstreak.h"

namespace {

constexpr uint32_t AGENTS = 6;
constexpr const char* TARGET = "agentview_forward_fuzz";

uint32_t AgentId(gmcamfuzz::Reader& in) {
    const uint32_t pick = in.U8() % (AGENTS + 3);
    if (pick == AGENTS + 1)
        return AGENT_ID_LIMIT - 1;
    if (pick == AGENTS + 2)
        return AGENT_ID_LIMIT + in.U8();
    return pick; // 0: none
}

// A 4096-unit square map, so that the manager keeps a partition.
const AvGroundPort& Ground() {
    static const AvGroundPort s_port = {
        [](float rect[4]) {
            rect[0] = rect[1] = 0;
            rect[2] = rect[3] = 4096;
        },
        [](const MapPos&, float) { return 0.0f; },
        [](const MapPos&, float, float normal[3]) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        },
        [](const MapPos&) { return 0u; },
        [](const float[2], const float[2], TArray<float>*) { return 0u; },
        [] { return -1.0f; }, // everyone stands in shallow water
        [](MapLightRecord*) { return false; },
        [] { return true; },
        [] { return 1u; },
    };
    return s_port;
}

// Character agents without a character-client object: the client's lookups find none.
void NoClientFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
                     uint32_t*) {
    *notify = gmcamfuzz::Heard;
    *client = nullptr;
}

struct Balance {
    int hidden = 0;
    int alerts = 0;
};

// What characters do: actions that wait for impacts and strike ends, and ones played at once.
void Action(gmcamfuzz::Reader& in, uint32_t agent) {
    switch (in.U8() % 19) {
    case 14:
        AvCharEvent49(agent); // skill interrupted
        break;
    case 15:
        AvCharEvent59(agent); // cast interrupted
        break;
    case 16:
        AvCharEvent22a(agent, in.U32(), in.U32()); // sequences with ghosts
        break;
    case 17:
        AvCharEvent22b(agent, in.U32(), in.U32());
        break;
    case 18:
        AvCharEvent22c(agent, in.U32(), in.U32()); // profession emote
        break;
    case 0:
        AvCharEvent1(agent);
        break;
    case 1:
        AvCharEvent2(agent);
        break;
    case 2:
        AvCharEvent3(agent);
        break;
    case 3:
        AvCharEvent4(agent, AgentId(in), in.U32());
        break;
    case 4:
        AvCharEvent19(agent);
        break;
    case 5:
        AvCharEvent22Plain(agent, in.U32(), in.U32(), in.U32());
        break;
    case 6:
        AvCharEvent46(agent);
        break;
    case 7:
        AvCharEvent47(agent);
        break;
    case 8:
        AvCharEvent50(agent, AgentId(in), in.U32());
        break;
    case 9:
        AvCharEvent58(agent);
        break;
    case 10:
        AvCharEvent60(agent, AgentId(in), in.U32());
        break;
    case 11:
        AvCharEffectF(agent, in.F32());
        break;
    case 12:
        AvCharEvent39(agent, in.U32());
        break;
    default:
        AvCharEvent13(agent);
        break;
    }
}

// What happens to characters: effects that may wait for the last causing action.
void Effect(gmcamfuzz::Reader& in, uint32_t agent) {
    switch (in.U8() % 16) {
    case 8:
        AvCharSetStatus(agent, in.U32()); // deaths and risings played through the queue
        break;
    case 9:
        AvCharSetPool(agent, in.U8() % 3, in.F32(), in.F32());
        break;
    case 10:
        AvCharSetPoolMax(agent, in.U8() % 3, in.U32());
        break;
    case 11:
        AvCharSetEquipment(agent, in.U8() % 10, in.U32());
        break;
    case 12:
        AvCharSetTeamColor(agent, in.U8());
        break;
    case 13:
        AvCharSetGuildId(agent, in.U32(), in.U8() & 1);
        break;
    case 14:
        AvCharSetStance(agent, in.U8());
        break;
    case 15:
        CharViewsQueueGroundEffect(in.U32(), in.F32(), in.F32(), in.U32(), in.U8(), in.U8());
        break;
    case 0:
        AvCharEvent37(agent, in.U32());
        break;
    case 1:
        AvCharOneArg(agent, in.U32());
        break;
    case 2:
        AvCharEffectQuad(agent, AgentId(in), in.F32(), in.U32(), in.U32());
        break;
    case 3:
        AvCharEvent9(agent);
        break;
    case 4:
        AvCharEvent35(agent, in.F32());
        break;
    case 5:
        AvCharEvent38(agent, AgentId(in), in.U32());
        break;
    case 6:
        AvCharSetSixth(agent, AgentId(in), in.U32(), in.F32(), in.U32(), in.U32());
        break;
    default:
        AvCharEvent6(agent, in.U32(), in.U32());
        break;
    }
}

void Forward(gmcamfuzz::Reader& in) {
    const uint32_t agent = AgentId(in);
    switch (in.U8() % 14) {
    case 10:
        Action(in, agent);
        break;
    case 11:
        Effect(in, agent);
        break;
    case 12:
        AvCharSetCallback([] {});
        break;
    case 13:
        AvCharEvent11(agent, in.U32());
        AvCharEffectWord(agent, in.U32());
        // The lip sync of a scene without a sound, a transformation into any file, the doll.
        if (IAgentView::CCharView* view = ManagerFindChar(agent)) {
            switch (in.U8() % 4) {
            case 0:
                AvCharScriptSound(agent, nullptr);
                AvCharScriptEnd(agent);
                break;
            case 1:
                view->Transform(in.U32());
                break;
            case 2:
                view->EndTransformation();
                break;
            default: {
                HandleRec* model = nullptr;
                HandleRec* composite = nullptr;
                AvCharMakeDoll(agent, &model, &composite);
                HandleCloseIfOpen(model);
                HandleCloseIfOpen(composite);
                break;
            }
            }
        }
        break;
    case 0:
        AvCharEvent36(agent, in.U32());
        break;
    case 1:
        AvCharEffectDouble(agent, in.U32(), in.U32());
        break;
    case 2:
        AvCharEvent32a(agent, in.U8() % 4, in.F32());
        break;
    case 3:
        AvCharEvent32b(agent, in.U8() % 4, in.F32());
        break;
    case 4:
        AvCharEvent41(agent, in.U8() % 4, in.U32());
        break;
    case 5:
        AvCharEffectTriple(agent, in.U8() % 4, in.F32(), in.F32());
        break;
    case 6:
        AvCharSetStat(agent, in.U8() % 3, in.F32());
        break;
    case 7:
        AvCharStatA(agent, in.U32());
        break;
    case 8:
        AvCharStatB(agent, in.U32());
        break;
    default:
        AvCharSetModifier(agent, in.U32() % 3, in.U32() % 3);
        break;
    }
}

// Gadget and item views over the same ids: made, activated, launching, holding, dropping and
// being picked up in any order (their clients' data are absent: no models).
void GadgetOrItem(gmcamfuzz::Reader& in) {
    const uint32_t agent = AgentId(in);
    const uint32_t other = AgentId(in);
    switch (in.U8() % 14) {
    case 0:
        if (agent && agent <= AGENTS && !ManagerFindAgent(agent) && AgentValidate(agent))
            AvCreateGadgetView(agent, in.U8());
        break;
    case 1:
        if (agent && agent <= AGENTS && AgentValidate(agent))
            AvCreateItemView(agent, in.U32());
        break;
    case 2:
        AvRemoveGadgetView(agent);
        break;
    case 3:
        AvItemViewRelease(agent);
        break;
    case 4:
        AvGadgetOpen(agent, in.U32());
        break;
    case 5:
        AvGadgetClose(agent, in.U32());
        break;
    case 6:
        AvGadgetLaunch(agent);
        break;
    case 7: {
        const float target[2] = {in.Range(-1000, 5000), in.Range(-1000, 5000)};
        AvGadgetQueueProjectile(agent, target, in.U8(), in.Range(-1, 5), in.U32() % 2100, in.U8());
        break;
    }
    case 8:
        AvGadgetQueueHit(agent, in.U8(), in.U32());
        break;
    case 9:
        AvGadgetSetMarked(agent, in.U8() & 1);
        break;
    case 10:
        AvItemAttach(agent, other);
        break;
    case 11:
        AvItemViewGiveTo(agent, other);
        break;
    case 12:
        AvItemViewSetAssignee(agent, other);
        break;
    default:
        AvCharEvent39(other, 0); // the picker's pick-up
        break;
    }
}

void Step(gmcamfuzz::Reader& in, Balance* b) {
    switch (in.U8() % 16) {
    case 0: {
        const uint32_t agent = AgentId(in);
        if (agent && agent <= AGENTS)
            gmcamfuzz::MakeAgent(agent, in.Range(-200, 4300), in.Range(-200, 4300),
                                 in.Range(-500, 0), in.Range(-4, 4), in.Range(0, 300));
        break;
    }
    case 1:
        AvRemoveCharView(AgentId(in));
        break;
    case 2:
        ManagerSetFilter(in.U32());
        ManagerSetNearFilter(in.U32());
        break;
    case 3:
        AvSetFocusAgent(AgentId(in));
        break;
    case 4:
        if (b->hidden && (in.U8() & 1)) {
            AvHideInterfaceEnd();
            --b->hidden;
        } else {
            AvHideInterfaceBegin();
            ++b->hidden;
        }
        break;
    case 5:
        if (b->alerts && (in.U8() & 1)) {
            ManagerAlertRemove();
            --b->alerts;
        } else {
            ManagerAlertAdd();
            ++b->alerts;
        }
        break;
    case 6: {
        const uint32_t mask = in.U8() & 1 ? AV_KIND_CHAR : in.U32();
        switch (in.U8() % 6) {
        case 0:
            AvSelectNearest(mask);
            break;
        case 1:
            AvSelectNext(mask);
            break;
        case 2:
            AvSelectPrev(mask);
            break;
        case 3:
            AvSelectRight(mask);
            break;
        case 4:
            AvSelectLeft(mask);
            break;
        default:
            AvClearTarget();
            break;
        }
        break;
    }
    case 7: {
        const float point[2] = {in.Range(-1.5f, 1.5f), in.Range(-1.5f, 1.5f)};
        AvPickAgent(in.U8() & 1 ? PICK_MASK_ALL : AV_KIND_CHAR, point);
        break;
    }
    case 8: {
        const float rect[4] = {in.Range(-1000, 5000), in.Range(-1000, 5000), in.Range(-1000, 5000),
                               in.Range(-1000, 5000)};
        TArray<uint32_t> ids;
        AvFindAgentsNear(rect, in.U32(), &ids);
        for (uint32_t id : ids)
            if (!ManagerFindAgent(id))
                FuzzFail(TARGET, "a rectangle query named an agent without a view");
        break;
    }
    case 9: {
        const float at[2] = {in.Range(-1000, 5000), in.Range(-1000, 5000)};
        const uint32_t index = in.U8();
        AvOnMsg136(index, at, 0, in.U32(), in.U32());
        break;
    }
    case 10:
        AvOnMsg135(in.U8());
        break;
    case 11:
        GadgetOrItem(in);
        break;
    case 12: { // a view walks without its agent
        if (IAgentView::CAgentView* view = ManagerFindAgent(AgentId(in))) {
            view->m_position[0] = in.Range(-1000, 5000);
            view->m_position[1] = in.Range(-1000, 5000);
        }
        break;
    }
    default:
        Forward(in);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gmcamfuzz::Begin();
    // The views' models are culled against the device's frustum: in the program the device
    // exists before any view and outlives them.
    HandleRec* device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    AgentDefSetClassFactory(HV_AGENTDEF_CHAR, NoClientFactory);
    AvSetGroundForTest(&Ground());
    ManagerDestroy();
    ManagerCreate();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    gmcamfuzz::Reader in{data, size};
    Balance balance;
    TArray<HandleRec*> drawn;
    while (in.More()) {
        Step(in, &balance);
        AvClockAdvance(in.Range(0, in.U8() & 1 ? 0.1f : 8.0f));
        ManagerUpdate(in.Range(0, 0.5f));
        drawn.SetCount(0);
        ManagerCollectModels(in.Range(0, 0.5f), &drawn);
    }
    for (; balance.hidden; --balance.hidden)
        AvHideInterfaceEnd();
    for (; balance.alerts; --balance.alerts)
        ManagerAlertRemove();
    SelectCycleReset();
    gmcamfuzz::End();
    if (ManagerGetViewCount() || ManagerGetArrayCount() || ManagerGetHoverArray().Count())
        FuzzFail(TARGET, "views left after the manager removed them all");
    if (CharViewsSequenceLength() || CharViewsOldestRequest() != -1.0)
        FuzzFail(TARGET, "actions left queued after every view was flushed");
    if (ItemPickupCount())
        FuzzFail(TARGET, "pick-ups left after their items went");
    // What the map's end lets go: ghosts, streaks, shots, links waiting for their files.
    CharLinkShutdown();
    GhostShutdown();
    StreakShutdown();
    ProjShutdown();
    ItemViewsShutdown();
    MannequinShutdown();
    TriggerShutdown();
    ActionPoolsShutdown();
    HandleClose(device);
    // Every model the views made is closed, and the records of files that were never there
    // wait on the unused list only.
    if (ModelLiveInstanceCount())
        FuzzFail(TARGET, "model instances left after every view and ghost went");
    ModelPurgeUnused();
    if (ModelRecordCount())
        FuzzFail(TARGET, "model records left that no instance holds");
    return 0;
}
