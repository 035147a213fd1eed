// The tabard registry and control. Entries are found by the hash of the 36 key bytes and
// reached by ids; an id returns to the free list when its last holder lets it go, and id 0
// is never handed out. The cape is painted once per entry, on the entry's first draw.
#include "hv/ui/uitabard.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/composite/cpsapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/uiconst.h"

namespace {

// These constants feed DefaultBuild and the control; LAYER_CAPE is tested against the paint mask
// and also passed to FrameAddMaterial, so both must name the same layer.
constexpr uint32_t ART_CLOTH = 107270;
constexpr uint32_t ART_CLOTH_FLAGS = 0x10;
constexpr uint32_t SCALE_HALF = 1; // a texture of half the cape art's size
constexpr uint32_t SCALE_FULL = 0;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t LAYER_CAPE = 5;
constexpr float WIDTH_MAX = 64;

// One slot of the registry. A refCount of 0 marks a free slot, and Release puts the slot back to
// this default state.
struct Entry {
    UiTabardKey key = {};
    uint32_t hash = 0;
    uint32_t refCount = 0;
    HandleRec* material = nullptr;
    // Kept apart from material because a build may answer null: the flag then stops another build
    // attempt on later paints of the same entry.
    bool built = false;
};

// The map holds one pair per live entry. It is a multimap because two different keys may share a
// hash. References into entries become invalid when the vector grows, so don't keep one across
// UiTabardAcquire.
struct Registry {
    std::vector<Entry> entries = std::vector<Entry>(1); // by id; id 0 is never used
    std::vector<uint32_t> freeIds;
    std::unordered_multimap<uint32_t, uint32_t> byHash;
    const UiTabardOps* ops = nullptr;
};

Registry& UiTabardRegistry() {
    static Registry s_registry;
    return s_registry;
}

// Packs the key into a fixed layout for hashing: team colour at byte 0, flags at 4, cape words
// from 8, the last one at 8 + 4 * 6 = 32, which ends the key at 36.
void KeyBytes(const UiTabardKey& key, uint8_t out[UI_TABARD_KEY_BYTES]) {
    StoreU32(out, key.teamColorId);
    StoreU32(out + 4, key.flags);
    for (unsigned i = 0; i < UI_TABARD_CAPE_WORDS; ++i)
        StoreU32(out + 8 + 4 * i, key.cape[i]);
}

// The flags count too, so one cape at half size and at full size makes two entries with a material
// each.
bool KeyEqual(const UiTabardKey& a, const UiTabardKey& b) {
    return a.teamColorId == b.teamColorId && a.flags == b.flags &&
           std::equal(a.cape, a.cape + UI_TABARD_CAPE_WORDS, b.cape);
}

// Turns an id into its entry and asserts that it is nonzero, inside the table and still held. The
// refCount test catches a released id until that id is handed out again.
Entry& Valid(uint32_t tabardId) {
    Registry& r = UiTabardRegistry();
    ASSERTMSG(tabardId && tabardId < r.entries.size(), "m_idMgr.Validate(tabardId)");
    Entry& entry = r.entries[tabardId];
    ASSERTMSG(entry.refCount, "!index || m_refArray[index]");
    return entry;
}

HandleRec* FileTexture(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// The cape with the cloth over it in one pass of two stages; null when the device refuses.
HandleRec* OverlayMaterial(HandleRec* const textures[2]) {
    const uint32_t bufferOp = 7;
    const uint32_t stageCount = 2;
    const uint32_t argFlags[2] = {3, 3};
    const uint32_t colorOps[2] = {0, 13};
    const uint32_t alphaOps[2] = {0, 13};
    const uint32_t texFlags[2] = {0x800, 0x800};
    const uint32_t transforms[2] = {0, 0};
    HandleRec* material =
        GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argFlags, textures, colorOps, alphaOps,
                               texFlags, nullptr, transforms, MATERIAL_FLAGS, 0);
    // The check needs a device, so without one the material is accepted unchecked. A refused
    // material is closed here, and the null result sends DefaultBuild to its plain material.
    if (material && GrDeviceExists() && !GrDeviceCheckMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// Paints the cape texture, adds the cloth if asked for, and wraps them in a material that the
// caller owns. The texture handles belong to this function and are closed before it returns.
HandleRec* DefaultBuild(const UiTabardKey& key) {
    const bool hasCape = !(key.flags & UI_TABARD_KEY_NO_CAPE);
    // The composite module paints from a description or a team colour; with neither there
    // is nothing to paint.
    if (!hasCape && !key.teamColorId)
        return nullptr;
    const uint32_t scale = (key.flags & UI_TABARD_KEY_FULL_SIZE) ? SCALE_FULL : SCALE_HALF;
    HandleRec* textures[2] = {CompositeCreateCapeTexture(scale), nullptr};
    if (!textures[0])
        return nullptr;
    // A null description tells the painter to use the team colour; passing the key's zero words
    // instead would hand it a description.
    CompositePaintCape(textures[0], scale, hasCape ? key.cape : nullptr, key.teamColorId);
    GrTextureUnpack(textures[0], 1);
    uint32_t count = 1;
    HandleRec* material = nullptr;
    if (key.flags & UI_TABARD_KEY_OVERLAY) {
        textures[1] = FileTexture(ART_CLOTH, ART_CLOTH_FLAGS);
        // A cloth file that does not load leaves count at 1, so the cape is drawn without it.
        if (textures[1]) {
            count = 2;
            material = OverlayMaterial(textures);
        }
    }
    // Reached without an overlay, after a failed cloth load, or when the device refused the
    // overlay material. In the last case count is still 2 and both textures go into this material;
    // otherwise the second element of the arrays is not counted.
    if (!material) {
        const uint32_t texOps[2] = {7, 13};
        const uint32_t texFlags[2] = {0x800, 0x800};
        const uint32_t transforms[2] = {0, 0};
        material = GrMaterialCreate(count, textures, texOps, texFlags, nullptr, transforms,
                                    MATERIAL_FLAGS, 0);
    }
    // textures[1] is null when no cloth was loaded, hence the close that accepts an unopened
    // handle.
    for (HandleRec* texture : textures)
        HandleCloseIfOpen(texture);
    ASSERTMSG(material, "material");
    return material;
}

// A quarter turn of the texture coordinates: the cape art lies on its side.
void DefaultTexTransform(HandleRec* model) {
    // The upper 2 by 2 part {0, -1}, {1, 0} has determinant 1: it turns the coordinates without
    // mirroring or scaling them.
    const float rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // The matrix is applied to the current transform, so that one is reset first; otherwise turns
    // left from earlier draws would add up.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
    GrModelSetTexTransform(model, 0);
}

const uint32_t* DefaultOwnGuildCape() {
    return GuildCliGetGuildCape(0);
}

// Looked up at each use, so a replaced table works from the next call on. Materials already built
// by the former table stay in their entries.
const UiTabardOps& Ops() {
    static const UiTabardOps s_default = {DefaultBuild, DefaultTexTransform, DefaultOwnGuildCape};
    const UiTabardOps* ops = UiTabardRegistry().ops;
    return ops ? *ops : s_default;
}

// The control -----------------------------------------------------------------------------------

class TabardControl : public UiCtlInstance {
public:
    // The own-guild style wins over the create parameter, which is then ignored. That control
    // shows the present cape at once and registers for the message that makes it look again.
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* show = reinterpret_cast<const UiTabardShow*>(msg->createParam);
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD)) {
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_307);
            ShowOwnGuild();
        } else if (show) {
            Show(show->teamColorId, show->cape);
        }
        FrameSetMouseFlags(m_frameId, 0, MOUSE_ALL);
    }
    // Gives back the control's single reference; the id is cleared so that it cannot be released
    // twice.
    void OnDestroy() override {
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = 0;
    }
    void OnPaint(const FramePaintMsg* msg) override;
    // Caps the width at 64 and takes twice that as height; if this is too tall, the height rules
    // instead. An offer of 100 x 300 gives 64 x 128; 100 x 50 first gives 64 x 128, then 25 x 50.
    void Measure(const FrameMeasureMsg* msg) const {
        float width = std::min(msg->availWidth, WIDTH_MAX);
        float height = width / WIDTH_MAX * 2 * WIDTH_MAX;
        if (msg->availHeight < height) {
            height = msg->availHeight;
            width = height / 2;
        }
        *msg->desired = {width, height};
    }
    // Builds the key from the cape and the frame's styles. The words are copied, so the caller's
    // array may go after the call. Without a cape they stay zero, which lets capeless controls of
    // one colour and look share an entry.
    void Show(uint32_t teamColorId, const uint32_t* cape) {
        UiTabardKey key = {teamColorId, 0, {}};
        if (cape)
            std::copy(cape, cape + UI_TABARD_CAPE_WORDS, key.cape);
        else
            key.flags |= UI_TABARD_KEY_NO_CAPE;
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_FULL_SIZE))
            key.flags |= UI_TABARD_KEY_FULL_SIZE;
        if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OVERLAY))
            key.flags |= UI_TABARD_KEY_OVERLAY;
        Hold(UiTabardAcquire(key));
    }
    // Team colour 0 leaves the guild's cape in its own colours.
    void ShowOwnGuild() {
        if (const uint32_t* cape = Ops().ownGuildCape())
            Show(0, cape);
    }

private:
    // Takes over the reference the caller acquired. The old one is released after the new one is
    // held: showing the same cape again moves the count from 1 to 2 and back, so it does not reach
    // 0 and the built material survives.
    void Hold(uint32_t tabardId) {
        const uint32_t before = m_tabardId;
        m_tabardId = tabardId;
        if (before)
            UiTabardRelease(before);
        FrameInvalidate(m_frameId);
    }

    uint32_t m_tabardId = 0;
};

void TabardControl::OnPaint(const FramePaintMsg* msg) {
    // The size test also protects the division below, where a zero height would break the aspect.
    if (!m_tabardId || !(msg->layers & (1u << LAYER_CAPE)) || msg->width <= 0 || msg->height <= 0)
        return;
    HandleRec* material = UiTabardGetMaterial(m_tabardId);
    if (!material)
        return;
    const float w = msg->width;
    const float h = msg->height;
    // Fits the largest 1 : 2 rectangle into the frame and centres it. A 200 x 100 frame has aspect
    // 2, so the size is 50 x 100 and x runs from 75 to 125; a 40 x 200 frame has aspect 0.2, so it
    // is 40 x 80 and y runs from 60 to 140.
    const float aspect = w / h;
    FramePoint size =
        aspect > 0.5f ? FramePoint{w * 0.5f / aspect, h} : FramePoint{w, 2 * aspect * h};
    const FrameRectF rect = {(w - size.x) / 2, (h - size.y) / 2, (w + size.x) / 2,
                             (h + size.y) / 2};
    HandleRec* model = nullptr;
    FrameAddMaterial(m_frameId, &rect, material, {1, 1}, {0, 0}, LAYER_CAPE, &model);
    // UiTabardGetMaterial gave this method its own reference, so it is closed before the model
    // test and does not leak when no model comes back.
    HandleClose(material);
    if (!model)
        return;
    Ops().texTransform(model);
    // The model handle is ours too and is let go once its texture is turned.
    FrameDrawGetOps()->release(model);
}

} // namespace

uint32_t UiTabardKeyHash(const UiTabardKey& key) {
    uint8_t bytes[UI_TABARD_KEY_BYTES];
    KeyBytes(key, bytes);
    return HashKeyBytes(bytes, sizeof(bytes), HASH_KEY_SEED);
}

// The hash narrows the search and KeyEqual decides, so colliding keys get separate ids. Nothing is
// painted here; a new entry starts with one reference and no material.
uint32_t UiTabardAcquire(const UiTabardKey& key) {
    Registry& r = UiTabardRegistry();
    const uint32_t hash = UiTabardKeyHash(key);
    auto range = r.byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        Entry& entry = r.entries[it->second];
        if (KeyEqual(entry.key, key)) {
            ++entry.refCount;
            return it->second;
        }
    }
    uint32_t id = 0;
    // The id freed last is reused first. With no free id the table grows, and since it starts with
    // the unused slot 0, the first id is 1.
    if (!r.freeIds.empty()) {
        id = r.freeIds.back();
        r.freeIds.pop_back();
    } else {
        id = uint32_t(r.entries.size());
        r.entries.emplace_back();
    }
    // Taken after emplace_back, which may move the entries.
    Entry& entry = r.entries[id];
    entry = Entry();
    entry.key = key;
    entry.hash = hash;
    entry.refCount = 1;
    r.byHash.emplace(hash, id);
    return id;
}

void UiTabardRelease(uint32_t tabardId) {
    Registry& r = UiTabardRegistry();
    Entry& entry = Valid(tabardId);
    ASSERTMSG(entry.refCount, "m_refCount");
    if (--entry.refCount)
        return;
    // Other keys may share this hash, so the pair is picked by id. This must come before the entry
    // is reset, because the hash is read from it.
    auto range = r.byHash.equal_range(entry.hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == tabardId) {
            r.byHash.erase(it);
            break;
        }
    }
    HandleCloseIfOpen(entry.material);
    // Resetting also sets refCount to 0 and built to false, so a stale id trips Valid and the next
    // user of the slot builds its own material.
    entry = Entry();
    r.freeIds.push_back(tabardId);
}

uint32_t UiTabardGetRefCount(uint32_t tabardId) {
    return Valid(tabardId).refCount;
}

// Answers a duplicate that the caller must close, while the entry keeps its own reference until
// the last release.
HandleRec* UiTabardGetMaterial(uint32_t tabardId) {
    ASSERTMSG(tabardId, "m_tabardId");
    Entry& entry = Valid(tabardId);
    if (!entry.built) {
        entry.built = true;
        entry.material = Ops().buildMaterial(entry.key);
    }
    return entry.material ? HandleDuplicate(entry.material) : nullptr;
}

uint32_t UiTabardGetEntryCount() {
    const Registry& r = UiTabardRegistry();
    // Slot 0 and the free slots don't count: 5 slots with 2 free ids leave 5 - 1 - 2 = 2.
    return uint32_t(r.entries.size() - 1 - r.freeIds.size());
}

uint32_t UiTabardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_TABARD_MSG_SHOW:
        // Messages can arrive while the frame has no control instance; the instance is fetched
        // after this test.
        if (hdr->param && *hdr->param) {
            const auto* show = static_cast<const UiTabardShow*>(arg);
            auto* control = static_cast<TabardControl*>(UiCtlInstanceGet(hdr));
            if (show)
                control->Show(show->teamColorId, show->cape);
        }
        return 0;
    case UI_MSG_GUILD_307:
        if (hdr->param && *hdr->param)
            static_cast<TabardControl*>(UiCtlInstanceGet(hdr))->ShowOwnGuild();
        // Unlike the show message, this one goes on to the shared instance procedure.
        break;
    case FRAME_MSG_MEASURE: {
        // The default runs first, so the size written by Measure is the one that stays.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        if (hdr->param && *hdr->param)
            static_cast<TabardControl*>(UiCtlInstanceGet(hdr))
                ->Measure(static_cast<const FrameMeasureMsg*>(arg));
        return result;
    }
    default:
        break;
    }
    return UiCtlInstanceProc<TabardControl>(hdr, arg, out);
}

// The table is kept by pointer, not copied, so it must outlive its use.
void UiTabardSetOps(const UiTabardOps* ops) {
    UiTabardRegistry().ops = ops;
}
