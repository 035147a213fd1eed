// The item view: an item lying on the ground with its model and ground marker. An item that a
// gadget or a character lets fall stays hidden until that moment and then falls inside the
// drop-effect model; an item reserved for another player is greyed and skipped by the
// own-items filter; a pick-up waits for the picker's moment before the view goes.
#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/gr/grapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avsound.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constdye.h"

namespace {

constexpr uint32_t COLOR_RESERVED = 0xFF808080;
constexpr uint32_t NAME_FULL = 255;     // the item's name with its colour
constexpr uint32_t NAME_RESERVED = 254; // without
constexpr uint32_t PLAY_GROUND = 3;
constexpr uint32_t FILTER_OWN_ITEMS = 0x1000000;
constexpr uint32_t ITEM_KIND_CINEMATIC[] = {6, 21}; // the kinds a cinematic still shows
constexpr float RAY_RADIUS_SCALE = 1.5f;
constexpr float RAY_MIN_HEIGHT = 25.0f;
constexpr unsigned ITEM_KINDS = 256;

bool AbsentData(uint32_t, AvItemData*) {
    return false;
}
const char16_t* AbsentName(uint32_t, uint32_t) {
    return nullptr;
}
// Stands in until services are installed, so callers need no null test: lookups fail and names are
// null.
constexpr AvItemServices ABSENT_ITEM = {AbsentData, AbsentName};
const AvItemServices* s_itemServices = &ABSENT_ITEM;

// The drop and pick-up sounds of each item kind; none is given for any kind, so every kind
// plays the defaults.
struct KindSounds {
    uint32_t drop, pickup;
};
constexpr KindSounds KIND_SOUNDS[ITEM_KINDS] = {};

// The second id is the gadget, the carrier or the picker, depending on the list the pair is in.
struct Pair {
    uint32_t item, other;
};

struct ItemLists {
    // Items announced before their view exists; the view's constructor takes its entry out and
    // starts hidden.
    std::vector<uint32_t> pending;
    std::vector<Pair> gadgetDrops;
    std::vector<Pair> carried;
    std::vector<Pair> pickups;
};

ItemLists& ItemListsOf() {
    static ItemLists s_lists;
    return s_lists;
}

// Removal moves the last entry into the freed place.
template <class T> void RemoveAt(std::vector<T>* list, size_t i) {
    (*list)[i] = list->back();
    list->pop_back();
}

std::u16string ItemPathOf(uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    return path;
}

// Clears the result first, so a failed lookup starts from zeros; Show relies on this when it reads
// the flags of an unknown item.
bool DataOf(uint32_t item, AvItemData* data) {
    *data = {};
    return s_itemServices->data(item, data);
}

const KindSounds& SoundsOf(uint32_t kind) {
    // The remainder keeps the index inside the table: kind 300 reads entry 44.
    return KIND_SOUNDS[kind % ITEM_KINDS];
}

} // namespace

bool ItemGetData(uint32_t item, AvItemData* out) {
    return DataOf(item, out);
}

// Keeps the pointer, so the services must outlive their use; null brings the absent ones back.
void AvItemServicesInstall(const AvItemServices* services) {
    s_itemServices = services ? services : &ABSENT_ITEM;
}

namespace IAgentView {

// The pending list holds agent ids, so it is compared with the agent and not with the item. A
// match leaves ITEM_FLAG_SHOWN off, and marker, sound and drawing wait for Drop.
CItemView::CItemView(uint32_t agent, uint32_t item)
    : CPlaceholderView(agent, AV_KIND_ITEM), m_item(item) {
    BuildModel();
    std::vector<uint32_t>& pending = ItemListsOf().pending;
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i] == agent) {
            RemoveAt(&pending, i);
            return; // hidden until its source lets it fall
        }
    m_flags |= ITEM_FLAG_SHOWN;
    Show();
}

// Takes its own pick-ups off the shared list, which reorders it; ItemPickupDone allows for that.
// Entries in the drop lists may remain, as DropHeld skips items without a view.
CItemView::~CItemView() {
    std::vector<Pair>& pickups = ItemListsOf().pickups;
    for (size_t i = 0; i < pickups.size();)
        if (pickups[i].item == m_agentId)
            RemoveAt(&pickups, i);
        else
            ++i;
    // The link is undone while both models are still open.
    if (m_dropModel && m_model)
        ModelUnlink(m_dropModel, ITEM_KEY_DROP, m_model);
    HandleCloseIfOpen(m_dropModel);
    HandleCloseIfOpen(m_marker);
}

// May leave the view without a model: when the item is unknown, when there is no graphics device,
// or when it is neither composite nor has a file. The other methods therefore test m_model.
void CItemView::BuildModel() {
    AvItemData data;
    if (!DataOf(m_item, &data)) {
        AvLogOnce("ItemBuildModel", "for an item the item client lacks; no model", m_agentId);
        return;
    }
    if (!GrDeviceExists())
        return;
    HModel model = nullptr;
    if (data.flags & ITEM_DATA_COMPOSITE) {
        model = CompositeCreateItemModel(m_item, m_position);
    } else if (data.fileId) {
        model = ModelCreate(ItemPathOf(data.fileId).c_str(), m_position, 2, nullptr);
        // Only a colour other than the default touches the texture. Both handles from
        // ModelGetBlitTexture are closed here, the file's one unused.
        if (!ConstItemColorIsDefault(data.dye, data.flags)) {
            HGrTexture texture = nullptr, file = nullptr;
            ModelGetBlitTexture(model, 1, &texture, &file);
            HandleCloseIfOpen(file);
            if (texture) {
                ConstColorAdjust dye{};
                ConstItemColorUnpack(data.dye, data.flags, data.dyeParam, &dye);
                GrTextureAdjust(texture, dye.brightness, dye.scale, dye.hue, dye.saturation,
                                dye.value);
                HandleClose(texture);
            }
        }
    }
    if (!model)
        return;
    SetModel(model);
    // The view keeps its own reference through SetModel, so the local handle has to go.
    HandleClose(model);
    ModelPlaySequenceById(m_model, ITEM_SEQ_GROUND, PLAY_GROUND);
}

void CItemView::RebuildModel() {
    if (m_model) {
        if (m_dropModel)
            ModelUnlink(m_dropModel, ITEM_KEY_DROP, m_model);
        ReleaseModel();
    }
    BuildModel();
}

// The moment the item counts as lying there: reached from the constructor, from Drop without an
// effect, or from OnTrigger after the fall. An existing marker is kept.
void CItemView::Show() {
    AvItemData data;
    const bool known = DataOf(m_item, &data);
    if (!m_marker && !(data.flags & ITEM_DATA_NO_MARKER) && GrDeviceExists())
        m_marker = ModelCreate(ItemPathOf(ITEM_FILE_MARKER).c_str(), m_position, 2, nullptr);
    // A sound of 0, for an unknown item or a kind without its own, selects the default drop sound.
    const uint32_t sound = known ? SoundsOf(data.kind).drop : 0;
    SoundPlayFileId(sound ? sound : ITEM_FILE_DROP_SOUND, m_position, false);
    RefreshOwnership();
}

// With the effect, the item model hangs inside the drop model and Show waits for the trigger at
// the end of the sequence. Without a device or a matching sequence the item is shown at once.
void CItemView::Drop(bool withEffect) {
    // Set before the effect starts, because Draw skips the view without it and the fall would not
    // be seen.
    m_flags |= ITEM_FLAG_SHOWN;
    if (withEffect && !m_dropModel && GrDeviceExists()) {
        HModel drop =
            ModelCreate(ItemPathOf(ITEM_FILE_DROP_EFFECT).c_str(), m_position, 2, nullptr);
        const int32_t index = SeqFind(drop, 0, 1);
        if (index >= 0) {
            m_dropModel = drop;
            if (m_model)
                ModelLink(m_dropModel, ITEM_KEY_DROP, m_model, 2);
            TriggerCreate(ITEM_TRIGGER_FALLEN, SeqGetDuration(drop, index), 0, nullptr, m_agentId);
            return;
        }
        ModelClose(drop);
    }
    Show();
}

void CItemView::RefreshOwnership() {
    AvItemData data;
    // Muted if the item's data forbids a label or if someone other than the focus agent owns it;
    // an owner of 0 leaves it open to everyone.
    const bool hidden = (DataOf(m_item, &data) && (data.flags & ITEM_DATA_NO_LABEL)) ||
                        (m_owner && m_owner != ManagerGetFocusAgent());
    SetFlag(AV_FLAG_PROXIMITY_MUTED, hidden);
}

void CItemView::SetOwner(uint32_t agent) {
    if (agent == m_owner)
        return;
    m_owner = agent;
    SelectRefresh(m_agentId);
    // A hidden item needs no refresh now, because Show does it when the item appears.
    if (m_flags & ITEM_FLAG_SHOWN)
        RefreshOwnership();
}

// Until ItemPickupDone is called for this picker, the flag stops updates and keeps the item out of
// MatchesFilter, while Draw goes on.
void CItemView::QueuePickup(uint32_t picker) {
    ItemListsOf().pickups.push_back({m_agentId, picker});
    m_flags |= ITEM_FLAG_PICKING;
}

void CItemView::GetSelectArt(bool, AvSelectArt* art) {
    *art = {(m_flags & AV_FLAG_SELECTED) ? AV_RING_TARGETED : AV_RING_PLAIN, SELECT_ART_DOUBLE};
}

// Either pointer may be null. An owner that no longer validates counts as none, so the item is
// labelled as free to take.
void CItemView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* subLabel) {
    const bool hasOwner = m_owner && AgentValidate(m_owner);
    const bool mine = !hasOwner || m_owner == ManagerGetFocusAgent();
    AvItemData data;
    if (!DataOf(m_item, &data)) {
        if (label)
            *label = {};
        if (subLabel)
            *subLabel = {};
        return;
    }
    if (label) {
        // Colour 0 goes with the name that carries its own colour; a reserved item gets the plain
        // name in grey.
        const uint32_t color = mine ? 0 : COLOR_RESERVED;
        *label = {s_itemServices->name(m_item, mine ? NAME_FULL : NAME_RESERVED), 1, color, color,
                  0};
    }
    if (!subLabel)
        return;
    const char16_t* text = s_itemServices->name(m_item, NAME_FULL);
    uint32_t definition = 0;
    void* object = nullptr;
    // Only a character owner adds the second line, and without a name for it the reserved text
    // goes in alone.
    if (hasOwner && text && AgentGetDef(m_owner, &definition, &object) &&
        definition == HV_AGENTDEF_CHAR) {
        text = TextAppend(text, ITEM_TEXT_NEW_LINE);
        const char16_t* name = CharCliAgentGetName(m_owner);
        text = name ? TextAppendParams(text, ITEM_TEXT_RESERVED, 10u, name, 0u)
                    : TextAppend(text, ITEM_TEXT_RESERVED);
    }
    // Forgets an owner that has become invalid, so later ownership tests see a free item.
    if (!hasOwner)
        m_owner = 0;
    *subLabel = {text, 0, 0, 0, 0};
}

void CItemView::Update(float dt) {
    if (!(m_flags & ITEM_FLAG_PICKING))
        CAgentView::Update(dt);
}

bool CItemView::RayTest(const float origin[3], const float direction[3], float* distance) {
    if (!m_opacity)
        return false;
    const float z = m_position[2];
    // Up is negative z, so the cylinder runs from the item's position to a smaller z. At z 0 with
    // height 10 the minimum applies and it spans -25 to 0; a body radius of 20 becomes 30.
    return AvRayCylinder(m_position, RAY_RADIUS_SCALE * BodyRadius(),
                         z - std::max(BodyHeight(), RAY_MIN_HEIGHT), z, origin, direction,
                         distance);
}

bool CItemView::Draw(bool culled, float dt, TArray<HandleRec*>* drawList) {
    if (culled)
        return false;
    // During a cinematic only items with known data and one of the two listed kinds are drawn.
    if (ManagerTestFlags(MANAGER_FLAG_CINEMATIC)) {
        AvItemData data;
        if (!DataOf(m_item, &data) ||
            std::find(std::begin(ITEM_KIND_CINEMATIC), std::end(ITEM_KIND_CINEMATIC), data.kind) ==
                std::end(ITEM_KIND_CINEMATIC))
            return false;
    }
    // Comes before the test below, which reads the opacity it refreshes.
    UpdateOpacity();
    if (!(m_flags & ITEM_FLAG_SHOWN) || !m_opacity)
        return false;
    // The drop model stands in for the item during the fall, since the item is linked into it;
    // drawing both would show the item twice.
    if (HModel shown = m_dropModel ? m_dropModel : m_model)
        ModelDraw(shown, dt, drawList, 0);
    if (m_marker)
        ModelDraw(m_marker, dt, drawList, 0);
    m_flags |= AV_FLAG_ANIMATED;
    return true;
}

uint32_t CItemView::MatchesFilter(uint32_t mask, float* weight) {
    *weight = 0;
    if (!(mask & AV_KIND_ITEM) || (m_flags & ITEM_FLAG_PICKING))
        return 0;
    if (!(mask & FILTER_OWN_ITEMS))
        return 1;
    // An item is one's own if it has no owner, its owner no longer validates, or the focus agent
    // owns it.
    return !m_owner || !AgentValidate(m_owner) || m_owner == ManagerGetFocusAgent() ? 1 : 0;
}

// Ends the fall. Triggers of another type, or one arriving when no drop model is left, are
// ignored.
void CItemView::OnTrigger(CTrigger* trigger) {
    if (trigger->m_type != ITEM_TRIGGER_FALLEN || !m_dropModel)
        return;
    // Unlinking first takes the item model out of the effect before the effect is closed.
    if (m_model)
        ModelUnlink(m_dropModel, ITEM_KEY_DROP, m_model);
    ModelClose(m_dropModel);
    m_dropModel = nullptr;
    // The item lies where the effect let it go.
    if (m_model) {
        // The duplicate keeps the model referenced while SetModel replaces the view's handle with
        // one to the same model.
        HModel model = HandleDuplicate(m_model);
        SetModel(model);
        HandleClose(model);
    }
    Show();
}

} // namespace IAgentView

using IAgentView::CItemView;

// Here the item is named by its agent id, as in the pending list. Does nothing if the source has
// no view, so the item then appears in the usual way.
void ItemAnnounceSource(uint32_t item, uint32_t source) {
    CAgentView* view = ManagerFindAgent(source);
    if (!view)
        return;
    // Announced after its view came: the view hides until the source lets it fall.
    if (CItemView* shown = ManagerFindItem(item))
        shown->m_flags &= ~ITEM_FLAG_SHOWN;
    else
        ItemListsOf().pending.push_back(item);
    if (view->m_kind == AV_KIND_CHAR)
        ItemListsOf().carried.push_back({item, source});
    else if (view->m_kind == AV_KIND_GADGET)
        ItemListsOf().gadgetDrops.push_back({item, source});
}

// With a character view for the picker, removal waits for ItemPickupDone; otherwise the item goes
// at once, unless an earlier pick-up is still waiting.
void ItemQueuePickupOf(uint32_t item, uint32_t picker) {
    CItemView* view = ManagerFindItem(item);
    if (!view)
        return;
    if (ManagerFindChar(picker))
        view->QueuePickup(picker);
    else if (!(view->m_flags & ITEM_FLAG_PICKING))
        ManagerRemoveAgent(view);
}

void ItemPickupDone(uint32_t picker) {
    std::vector<Pair>& pickups = ItemListsOf().pickups;
    for (size_t i = 0; i < pickups.size();) {
        if (pickups[i].other != picker) {
            ++i;
            continue;
        }
        const uint32_t agent = pickups[i].item;
        // The id is copied and the entry removed first, because removing the view runs its
        // destructor, which edits this same list.
        RemoveAt(&pickups, i);
        CItemView* view = ManagerFindItem(agent);
        if (!view)
            continue;
        // Only the focus agent's own pick-ups make a sound and are broadcast.
        if (picker == ManagerGetFocusAgent()) {
            AvItemData data;
            const uint32_t sound = DataOf(view->m_item, &data) ? SoundsOf(data.kind).pickup : 0;
            SoundPlayFileId(sound ? sound : ITEM_FILE_PICKUP_SOUND, view->m_position, false);
            const uint32_t id = view->m_item;
            AvBroadcast(AV_MSG_ITEM_PICKED_UP, &id);
        }
        view->m_flags &= ~ITEM_FLAG_PICKING;
        ManagerRemoveAgent(view);
        // Starting over still ends, because each match has taken at least one entry off the list.
        i = 0; // the removal may have reordered the list
    }
}

namespace {

// The items the holder let go fall with their drop effect.
void DropHeld(std::vector<Pair>* held, uint32_t holder) {
    for (size_t i = 0; i < held->size();) {
        if ((*held)[i].other != holder) {
            ++i;
            continue;
        }
        // Copied before RemoveAt overwrites the place; the index then stays, so the entry moved in
        // is tested too.
        const uint32_t item = (*held)[i].item;
        RemoveAt(held, i);
        if (CItemView* view = ManagerFindItem(item))
            view->Drop(true);
    }
}

} // namespace

void ItemGadgetActivated(uint32_t gadget) {
    DropHeld(&ItemListsOf().gadgetDrops, gadget);
}

void ItemCarriedDrop(uint32_t carrier) {
    DropHeld(&ItemListsOf().carried, carrier);
}

void ItemViewsShutdown() {
    ItemListsOf() = ItemLists();
}

uint32_t ItemPendingCount() {
    return uint32_t(ItemListsOf().pending.size());
}
uint32_t ItemGadgetDropCount() {
    return uint32_t(ItemListsOf().gadgetDrops.size());
}
uint32_t ItemCarriedCount() {
    return uint32_t(ItemListsOf().carried.size());
}
uint32_t ItemPickupCount() {
    return uint32_t(ItemListsOf().pickups.size());
}
