// Player composites: a skeleton whose geometry and textures are assembled from eight base
// components chosen by the appearance bits and eight item components supplied by worn
// composite items. Changes mark dirty masks; Update merges and blits what changed.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/composite/cpsint.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/const/constchar.h"
#include "hv/const/constcolor.h"
#include "hv/const/constitem.h"
#include "hv/const/constworld.h"
#include "hv/item/cli/itemcliapi.h"

namespace {

// Out-of-range race and sex values are never used as an index here: CompositePlayerMake turns them
// into 0, and the colour and hair lookups fall back to m_race when a chapter reaches RACES.
constexpr unsigned RACES = CHAR_APPEARANCE_CHAPTERS;
constexpr unsigned SEXES = CHAR_APPEARANCE_SEXES;
// Room for one base and one item geometry from each of the eight components (8 * 2 = 16), so
// BuildParts cannot run past the end.
constexpr unsigned GEOMETRY_LIST = 16;
// Written with memset over a byte array, so it has to fit one byte; it also lies outside the list
// positions 0-15 that BuildParts stores.
constexpr uint8_t NO_CLASS_INDEX = 255;
constexpr uint16_t ALL_PARTS = 0xFFFF;
constexpr uint16_t FACE_TO_HAIR = 0x7; // components 0-2
constexpr uint16_t FACE = 0x1;
// Costumes are recognised in two ways: CostumeMasks and RemoveSlot compare the file id in a slot
// with these ids, while CompositePlayerSetItem compares the set numbers found for an item id. Both
// lead to the same parts being hidden.
constexpr uint32_t COSTUME_BODY = 2801;
constexpr uint32_t s_costumeHats[] = {2784, 2795, 2804, 3548, 3668};
constexpr unsigned COSTUME_BODY_SET = 15;
constexpr unsigned s_costumeHatSets[] = {10, 12, 13, 16, 17};
constexpr unsigned EMBLEM_COMPONENT = 7;
// 272 is 256 with bit 16 added. Neither value has bit 0, MODEL_ARMOR_ONLY, so a player's model
// gets the cape, skin and environment textures as well as the armor one.
constexpr uint32_t MODEL_FLAGS = 256;
constexpr uint32_t MODEL_FLAGS_ALT = 272;
constexpr uint32_t MODEL_ARMOR_ONLY = 0x1;
constexpr uint32_t ENVIRONMENT_FILE = 296939;
// Middle of the height range of each profession, before the shift for sex 1;
// CompositePlayerHeightScale spreads 0.08 to either side of it.
constexpr float s_scaleBase[CHAR_PROFESSIONS] = {1.0f,  1.05f, 1.0f,  0.95f, 1.03f, 1.05f,
                                                 1.05f, 1.0f,  1.03f, 1.0f,  1.0f};
// Fields whose change needs a new composite: profession, race and sex.
constexpr uint32_t CHANGE_NEEDS_NEW = 0x58;
// These masks hold one bit per appearance field number, in the form CompositePlayerSetAppearance
// builds them: 0x83 is fields 0, 1 and 7. Field 1 is in both CHANGE_FACE_TINTS and CHANGE_HAIR
// because components 0 and 2 both take the hair tint.
constexpr uint32_t CHANGE_HEIGHT = 0x20;
constexpr uint32_t CHANGE_SKIN = 0x80;
constexpr uint32_t CHANGE_FACE_TINTS = 0x83;
constexpr uint32_t CHANGE_HAIR = 0x06;

bool s_saidNoAssets = false; // said once until the layer shuts down

uint32_t Field(uint32_t appearance, unsigned field) {
    return CharCliAppearanceUnpack(field, appearance);
}

unsigned FaceType(unsigned sex) {
    return sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0;
}
unsigned HairType(unsigned sex) {
    return sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0;
}

// 0 stands for an empty list: CheckAssets reports it as missing and SetBase clears the component
// for it.
uint32_t FirstId(unsigned type, unsigned race, unsigned profession) {
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
    return count ? ids[0] : 0;
}

// The geometry file of the first record of a list for the sex; 0 when it has none.
uint32_t FirstGeometry(unsigned type, unsigned race, unsigned sex, unsigned profession) {
    // The sex is multiplied into the column offset, so this works only for sex 0 and 1.
    const CompositeRecord* record = CompositeDataGetRecord(FirstId(type, race, profession));
    return record ? record->file[COMPOSITE_FILE_GEOMETRY + sex * COMPOSITE_FILE_SEX1] : 0;
}

// The table is flat, five bytes to an entry, and the index wraps instead of running off the end:
// index 7 in a table of 5 gives entry 2, at byte 10. An empty table gives null, which SetBase
// takes as "leave the tint alone".
const uint8_t* ColorEntry(const uint8_t* colors, unsigned count, uint32_t index) {
    return count ? colors + 5 * (index % count) : nullptr;
}

// Clearing comes before setting, so a bit present in both arguments ends up set: 0xFFFF with set
// 0x1 and clear 0x7 becomes 0xFFF9.
void ApplyMasks(uint16_t* mask, uint16_t set, uint16_t clear) {
    *mask = uint16_t((*mask & ~clear) | set);
}

bool IsCostumeHat(uint32_t id) {
    for (uint32_t hat : s_costumeHats)
        if (hat == id)
            return true;
    return false;
}

} // namespace

// Lets CompositePlayerMake log the missing assets once more.
void CompositePlayerForgetWarnings() {
    s_saidNoAssets = false;
}

// Callers must compare the result with COMPOSITE_NO_COMPONENT before they index an array or shift
// a mask bit by it.
unsigned CompositeComponentOfType(unsigned type) {
    // Item records carry types up to 1023; only the listed ones have a component.
    return type < CONST_COMPOSITE_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_NO_COMPONENT;
}

// Maps the 4-bit height field linearly onto a range 0.16 wide around the profession's base. Base
// 1.0 and sex 0 give 0.92 to 1.08; sex 1 moves both ends down by 0.06, to 0.86 and 1.02.
float CompositePlayerHeightScale(uint32_t appearance, unsigned sex, unsigned profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < arrsize(s_scaleBase)");
    const float base = s_scaleBase[profession];
    float low = base - 0.08f;
    float high = base + 0.08f;
    if (sex == 1) {
        low -= 0.06f;
        high -= 0.06f;
    }
    // The field is a signed 4-bit number, and flipping bit 3 then subtracting 8 extends the sign:
    // 7 stays 7, 8 becomes -8 and 15 becomes -1. Field 8 is therefore the shortest and field 7 the
    // tallest, not 0 and 15.
    const uint32_t field = Field(appearance, CHAR_APPEARANCE_HEIGHT) & 0xF;
    const int32_t height = int32_t(field ^ 0x8) - 8;
    // Adding 8 gives steps 0 to 15, and dividing by 15 lets both ends be reached. Field 0 is step
    // 8: with base 1.0 and sex 0 that is 0.92 + 8 * 0.16 / 15, about 1.005.
    return low + float(height + 8) * (high - low) / 15.0f;
}

// Bit i in every mask stands for component i. The base and item component of the same index share
// one dirty and one pending bit, so a change to either has both blitted again. Setters change
// components or masks and then queue the composite; the model's geometry and textures are touched
// later, in Update.
class CCompositePlayer : public CCompositeBase {
public:
    ~CCompositePlayer() override {
        for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
            CompositeComponentClear(&m_componentBase[i]);
            CompositeComponentClear(&m_componentItem[i]);
        }
    }

    uint32_t GetItemClassFlags(unsigned slot) override;
    void ApplySlot(unsigned slot) override;
    void RefreshSlot(unsigned slot) override;
    void RemoveSlot(unsigned slot) override;
    bool Update() override;
    unsigned BuildParts(uint32_t geometry[GEOMETRY_LIST], bool blit);
    // Without the flag every linked model is accepted at once; with it, a model is refused until
    // it has loaded.
    bool AcceptLinkedModel(HModel model) override {
        return !(m_flags & COMPOSITE_FLAG_LOADED_LINKS) || ModelIsLoaded(model);
    }
    unsigned Profession() const override { return m_profession; }
    bool IsPlayer() const override { return true; }

    bool CheckAssets(unsigned race, unsigned sex, unsigned profession, bool log) const;
    bool FindAssets();
    void CreateModel(const float position[3]);
    void InitComponents();
    bool SetBase(unsigned index, uint32_t id, const uint8_t* armorTint, const uint8_t* skinTint);
    uint32_t ChooseFace() const;
    uint32_t ChooseHairStyle() const;
    using SplitColor = uint32_t (*)(uint32_t index, unsigned profession, uint32_t* chapter);
    using ColorTable = const uint8_t* (*)(unsigned race, unsigned sex, unsigned profession,
                                          unsigned* count);
    const uint8_t* ChooseColor(unsigned field, SplitColor split, ColorTable table) const;
    const uint8_t* ChooseHairColor() const;
    const uint8_t* ChooseSkinColor() const;
    void SetMasks(uint16_t setBase, uint16_t clearBase, uint16_t setItem, uint16_t clearItem);
    void EmptyItem(unsigned component);
    void CostumeMasks();
    bool CompositeItem(unsigned slot) const {
        return m_slotItemData[slot].flags & ITEM_FLAG_COMPOSITE;
    }
    // Without a model there is nothing to blit to, so the call does nothing; Update clears the
    // dirty bits all the same.
    void ApplyComponent(const CompositeComponent& component, unsigned index) {
        if (m_model)
            CompositeComponentApply(component, m_model, m_profession, m_sex, index, m_resolution);
    }

    // The bits as they were requested. m_race, m_sex and m_profession can differ from them after
    // FindAssets has substituted a combination, so table lookups must use those members and not
    // unpack these fields again.
    uint32_t m_appearance = 0;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    // Runs parallel to the geometry list given to ModelSetGeometryIds; m_componentClassIndex tells
    // which position belongs to a component's item part.
    uint32_t m_geometryClassFlags[GEOMETRY_LIST] = {};
    // Zero until BuildParts first runs. A lookup before that reads m_geometryClassFlags[0], which
    // is still 0, so it reports no flags.
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS] = {};
    CompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    // Everything starts dirty, so the first Update builds the whole model without InitComponents
    // having to mark anything.
    uint16_t m_dirtyGeometry = ALL_PARTS;
    uint16_t m_dirtyTexture = ALL_PARTS;
    // A bit is set when setting a component's id reports that it is still loading, and Update
    // drops it once both the base and the item component of that index have finished.
    uint32_t m_pending = 0;
    // These masks only decide what is shown. A hidden component keeps its id and tints, so showing
    // it again needs no new lookup.
    uint16_t m_baseMask = ALL_PARTS;
    uint16_t m_itemMask = ALL_PARTS;
    uint32_t m_flags = 0;
    uint32_t m_profession = 0;
    uint32_t m_resolution = 0;
    uint32_t m_race = 0;
    uint32_t m_sex = 0;
    bool m_fallback = false; // no assets anywhere: the fall-back model, no components
};

// The virtual IsPlayer stands in for a run-time type check and makes the static_cast valid; other
// composites give null. The argument itself must not be null.
CCompositePlayer* CompositeAsPlayer(CCompositeBase* composite) {
    return composite->IsPlayer() ? static_cast<CCompositePlayer*>(composite) : nullptr;
}

// Tests one combination and stops at the first thing missing, so the log names a single cause. The
// colour tables are checked as well, which keeps the tints chosen later from being null for the
// race that passes.
bool CCompositePlayer::CheckAssets(unsigned race, unsigned sex, unsigned profession,
                                   bool log) const {
    const char* missing = nullptr;
    unsigned count = 0;
    const unsigned skeleton = (m_flags & COMPOSITE_FLAG_ALT_SKELETON) ? COMPOSITE_TYPE_SKELETON_ALT
                                                                      : COMPOSITE_TYPE_SKELETON;
    // The skeleton must have a geometry file for this sex, while the face and hair only need an
    // entry in their lists.
    if (!FirstGeometry(skeleton, race, sex, profession))
        missing = "Missing skeleton";
    else if (!FirstId(FaceType(sex), race, profession))
        missing = "Missing face";
    else if (!FirstId(HairType(sex), race, profession))
        missing = "Missing hair";
    else if (ConstColorGetSkinColors(race, sex, profession, &count), !count)
        missing = "Missing skin color";
    else if (ConstColorGetHairColors(race, sex, profession, &count), !count)
        missing = "Missing hair color";
    else {
        // Relies on the body types from BODY_3 to BODY_6 having consecutive values. All four lists
        // are checked before any geometry, so a missing record is reported ahead of a missing
        // file.
        for (unsigned type = COMPOSITE_TYPE_BODY_3; type <= COMPOSITE_TYPE_BODY_6 && !missing;
             ++type)
            if (!FirstId(type, race, profession))
                missing = "Missing base composite";
        for (unsigned type = COMPOSITE_TYPE_BODY_3; type <= COMPOSITE_TYPE_BODY_6 && !missing;
             ++type)
            if (!FirstGeometry(type, race, sex, profession))
                missing = "Missing base geometry";
    }
    if (missing && log)
        LogMsgA(1, "Composite: %s [race %u, sex %u, profession %u]", missing, race, sex,
                profession);
    return !missing;
}

// Counts through the combinations like an odometer: race turns fastest, then sex, then profession.
// Each starts at the requested value and wraps round, so the substitute keeps the requested
// profession and sex whenever another race has assets for them.
bool CCompositePlayer::FindAssets() {
    unsigned race = m_race, sex = m_sex, profession = m_profession;
    bool first = true;
    for (;;) {
        // Only the requested combination logs what it lacks; the substitutes are tried silently,
        // or the log would fill with one line per attempt.
        if (CheckAssets(race, sex, profession, first))
            break;
        first = false;
        race = (race + 1) % RACES;
        // Coming back to the starting race means all races were tried for this sex, and race is
        // then already at its starting value for the next round. The members must stay unchanged
        // during the loop, as they mark where each wheel has gone full circle.
        if (race != m_race)
            continue;
        sex = (sex + 1) % SEXES;
        if (sex != m_sex)
            continue;
        profession = (profession + 1) % CHAR_PROFESSIONS;
        // The data file decides what exists: with no assets at all the program carries on
        // with the fall-back model rather than stopping.
        if (profession == m_profession)
            return false;
    }
    if (!first)
        LogMsgA(1, "Composite: %s [race %u, sex %u, profession %u]", "Substituting", race, sex,
                profession);
    // The substitute is stored so that the later lists, colours, scale and class columns all agree
    // with the skeleton. m_appearance keeps the requested bits.
    m_race = race;
    m_sex = sex;
    m_profession = profession;
    return true;
}

void CCompositePlayer::CreateModel(const float position[3]) {
    // Must pick the same skeleton type as CheckAssets, or the search could accept a combination
    // whose skeleton is not the one loaded here.
    const unsigned skeletonType = (m_flags & COMPOSITE_FLAG_ALT_SKELETON)
                                      ? COMPOSITE_TYPE_SKELETON_ALT
                                      : COMPOSITE_TYPE_SKELETON;
    const uint32_t skeleton = FirstGeometry(skeletonType, m_race, m_sex, m_profession);
    const uint32_t modelFlags =
        (m_flags & COMPOSITE_FLAG_MODEL_272) ? MODEL_FLAGS_ALT : MODEL_FLAGS;
    // Can leave m_model null; the code that uses the model tests for that.
    m_model = CompositePlayerCreateModel(skeleton, position, modelFlags, m_resolution);
}

// Makes a skeleton model with blank, modifiable textures that components are later blitted into.
// Returns null when the skeleton has no path or the model cannot be created.
HModel CompositePlayerCreateModel(uint32_t skeletonFile, const float position[3],
                                  uint32_t modelFlags, unsigned resolution) {
    char16_t path[FILE_ID_PATH_CHARS];
    // Leaves before any texture is created, so there is nothing to close on this path.
    if (!CompositeDataFilePath(skeletonFile, path, FILE_ID_PATH_CHARS))
        return nullptr;
    // Cleared to null because the armor-only case fills a single entry, while the whole array is
    // passed on and then walked by the closing loop.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[COMPOSITE_BLIT_ARMOR] =
        CompositeTexCreateBlank(COMPOSITE_BLIT_ARMOR, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    if (!(modelFlags & MODEL_ARMOR_ONLY)) {
        textures[COMPOSITE_BLIT_CAPE] = CompositeTexCreateBlank(COMPOSITE_BLIT_CAPE, resolution,
                                                                GR_TEXTURE_ENABLE_MODIFICATION);
        textures[COMPOSITE_BLIT_SKIN] = CompositeTexCreateBlank(COMPOSITE_BLIT_SKIN, resolution,
                                                                GR_TEXTURE_ENABLE_MODIFICATION);
        char16_t cube[FILE_ID_PATH_CHARS];
        FileIdToPath(ENVIRONMENT_FILE, cube);
        textures[COMPOSITE_BLIT_ENVIRONMENT] = GrTextureCubeCreateFromFile(cube, 0);
    }
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, textures);
    // The handles made here are closed whether or not the model was created; after this the caller
    // owns only the model.
    for (HGrTexture texture : textures)
        HandleCloseIfOpen(texture);
    return model;
}

// The face field is an index into the choices of all races laid end to end. With 5 choices for
// race 0 and 4 for race 1, face 7 leaves race 0 as 2 and is then found in race 1 as its index 2.
// The face can thus come from a race other than m_race.
uint32_t CCompositePlayer::ChooseFace() const {
    uint32_t face = Field(m_appearance, CHAR_APPEARANCE_FACE);
    unsigned race = m_race;
    for (unsigned r = 0; r < RACES; ++r) {
        const uint32_t choices =
            ConstCharGetAppearanceChoices(CHAR_APPEARANCE_FACE, r, m_profession, m_sex);
        if (face < choices) {
            race = r;
            break;
        }
        face -= choices;
        // Past the last race the subtractions have used up the value, so the raw field is taken
        // again. The race is still m_race here, and the modulo below picks one of its faces.
        if (r == RACES - 1)
            face = Field(m_appearance, CHAR_APPEARANCE_FACE);
    }
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(FaceType(m_sex), race, m_profession, &count);
    // The 0 returned here makes SetBase clear component 0.
    if (!count) {
        LogMsgA(2, "Composite: no faces for race %u, profession %u", race, m_profession);
        return 0;
    }
    // The number of choices and the length of this list come from different tables, so the modulo
    // keeps the index inside the list.
    return ids[face % count];
}

uint32_t CCompositePlayer::ChooseHairStyle() const {
    // Starts as m_race and falls back to it below when the split gives a chapter outside the race
    // tables.
    uint32_t chapter = m_race;
    const uint32_t index = ConstCharSplitHairStyle(Field(m_appearance, CHAR_APPEARANCE_HAIR_STYLE),
                                                   m_profession, m_sex, &chapter);
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetList(HairType(m_sex), chapter < RACES ? chapter : m_race,
                                               m_profession, &count);
    return count ? ids[index % count] : 0;
}

// A colour field: its combined list index split into chapter and index, then the entry of
// that chapter's colour table.
const uint8_t* CCompositePlayer::ChooseColor(unsigned field, SplitColor split,
                                             ColorTable table) const {
    // Seeded with m_race as in ChooseHairStyle, so a chapter at or beyond RACES never reaches the
    // table lookup.
    uint32_t chapter = m_race;
    const uint32_t index = split(Field(m_appearance, field), m_profession, &chapter);
    unsigned count = 0;
    const uint8_t* colors = table(chapter < RACES ? chapter : m_race, m_sex, m_profession, &count);
    return ColorEntry(colors, count, index);
}

const uint8_t* CCompositePlayer::ChooseHairColor() const {
    return ChooseColor(CHAR_APPEARANCE_HAIR_COLOR, ConstCharSplitHairColor,
                       ConstColorGetHairColors);
}

const uint8_t* CCompositePlayer::ChooseSkinColor() const {
    return ChooseColor(CHAR_APPEARANCE_SKIN_COLOR, ConstCharSplitSkinColor,
                       ConstColorGetSkinColors);
}

// Id 0 empties the component, and a null tint leaves the present one in place. Returns true while
// the component's data is still loading. No mask is touched here: marking parts dirty is up to the
// caller.
bool CCompositePlayer::SetBase(unsigned index, uint32_t id, const uint8_t* armorTint,
                               const uint8_t* skinTint) {
    CompositeComponent& component = m_componentBase[index];
    bool loading = false;
    if (id)
        loading = CompositeComponentSetId(&component, id, m_sex, m_resolution);
    else
        CompositeComponentClear(&component);
    if (armorTint)
        CompositeComponentSetArmorTint(&component, armorTint);
    if (skinTint)
        CompositeComponentSetSkinTint(&component, skinTint);
    return loading;
}

// Fills six of the eight base components. Component 1 gets no base part, and component 7 stays
// empty until CompositePlayerSetEmblem fills it.
void CCompositePlayer::InitComponents() {
    const uint8_t* hair = ChooseHairColor();
    const uint8_t* skin = ChooseSkinColor();
    struct Part {
        unsigned component;
        uint32_t id;
        const uint8_t* armor;
        const uint8_t* skin;
    };
    // Component numbers do not follow the type numbers: BODY_5 goes to component 4, BODY_6 to 5
    // and BODY_4 to 6. The face carries the hair colour as its armor tint, so a new hair colour
    // has to reach component 0 too.
    const Part parts[] = {
        {0, ChooseFace(), hair, skin},
        {2, ChooseHairStyle(), hair, nullptr},
        {3, FirstId(COMPOSITE_TYPE_BODY_3, m_race, m_profession), nullptr, skin},
        {4, FirstId(COMPOSITE_TYPE_BODY_5, m_race, m_profession), nullptr, skin},
        {5, FirstId(COMPOSITE_TYPE_BODY_6, m_race, m_profession), nullptr, skin},
        {6, FirstId(COMPOSITE_TYPE_BODY_4, m_race, m_profession), nullptr, skin},
    };
    for (const Part& part : parts)
        if (SetBase(part.component, part.id, part.armor, part.skin))
            m_pending |= 1u << part.component;
}

// Always returns a handle, even when no assets exist or the skeleton fails to load; in the latter
// case the composite goes on without a model and with scale 1. The flags must be stored before
// FindAssets, which reads them to choose the skeleton type.
HandleRec* CompositePlayerMake(uint32_t flags, uint32_t resolution, uint32_t appearance,
                               const float position[3], HModel* outModel, float* outScale) {
    auto* player = new CCompositePlayer;
    player->m_appearance = appearance;
    player->m_flags = flags;
    // Appearance bits come from the server: values past the tables start the search at 0.
    player->m_resolution = resolution ? 1 : 0;
    const uint32_t race = Field(appearance, CHAR_APPEARANCE_RACE);
    const uint32_t sex = Field(appearance, CHAR_APPEARANCE_SEX);
    const uint32_t profession = Field(appearance, CHAR_APPEARANCE_PROFESSION);
    player->m_race = race < RACES ? race : 0;
    player->m_sex = sex < SEXES ? sex : 0;
    player->m_profession = profession < CHAR_PROFESSIONS ? profession : 0;
    if (!player->FindAssets()) {
        if (!s_saidNoAssets) {
            s_saidNoAssets = true;
            LogMsgA(2, "Composite: Failed to find any composite assets; using the fall-back model");
        }
        player->m_fallback = true;
        player->m_model = ModelCreateFromFile(u"", position);
    } else {
        player->CreateModel(position);
        if (!player->m_model)
            LogMsgA(2, "Composite: the skeleton of profession %u did not load",
                    player->m_profession);
    }
    // Stays 1 for the fall-back model and when there is no model; otherwise the height comes from
    // the requested bits, but the sex and profession from the combination FindAssets settled on.
    float scale = 1.0f;
    if (player->m_model && !player->m_fallback) {
        scale = CompositePlayerHeightScale(appearance, player->m_sex, player->m_profession);
        ModelSetScale(player->m_model, scale);
    }
    if (outScale)
        *outScale = scale;
    HandleRec* handle = CompositeMakeHandle(player, "HCompositePlayer", outModel);
    // The fall-back composite is queued as well, but it has no components: Update only handles its
    // links and clears its dirty masks.
    if (!player->m_fallback)
        player->InitComponents();
    CompositeQueue(player);
    return handle;
}

// Returns 1 when the composite now matches the appearance and 0 when the caller has to make a new
// one. On 0 the stored appearance and all components are unchanged.
int CompositePlayerSetAppearance(CCompositePlayer* player, uint32_t appearance, float* scale) {
    // Filled in before any early return, so the caller gets the current scale even when nothing
    // changes or 0 is returned.
    if (scale)
        *scale = player->m_model ? ModelGetScale(player->m_model) : 1.0f;
    uint32_t changed = 0;
    for (unsigned field = 0; field < CHAR_APPEARANCES; ++field)
        if (Field(player->m_appearance, field) != Field(appearance, field))
            changed |= 1u << field;
    if (!changed)
        return 1;
    // The fall-back model has no components to change, so any difference at all asks for a new
    // composite.
    if ((changed & CHANGE_NEEDS_NEW) || player->m_fallback)
        return 0;
    const uint32_t old = player->m_appearance;
    // Must be stored before the Choose methods are called below, since they read the fields from
    // m_appearance.
    player->m_appearance = appearance;
    if (changed & CHANGE_HEIGHT) {
        const float height =
            CompositePlayerHeightScale(appearance, player->m_sex, player->m_profession);
        if (player->m_model)
            ModelSetScale(player->m_model, height);
        if (scale)
            *scale = height;
    }
    const uint8_t* skin = player->ChooseSkinColor();
    const uint8_t* hair = player->ChooseHairColor();
    if ((changed & CHANGE_SKIN) && skin) {
        // The same five components that InitComponents gives a skin tint. Hair is not among them.
        for (unsigned component : {0u, 3u, 4u, 5u, 6u})
            CompositeComponentSetSkinTint(&player->m_componentBase[component], skin);
        // Every part is drawn again, not just the five: BuildParts blits the item texture of a
        // component after its base, so worn parts end up on top of the new skin.
        player->m_dirtyTexture = ALL_PARTS;
    }
    if (changed & CHANGE_FACE_TINTS) {
        player->SetBase(0, player->ChooseFace(), hair, skin);
        player->m_dirtyTexture |= 1;
        // A new tint needs only the textures drawn again; the geometry list is rebuilt only when
        // the face itself differs. Hair style below follows the same rule.
        if (changed & (1u << CHAR_APPEARANCE_FACE))
            player->m_dirtyGeometry |= 1;
    }
    if (changed & CHANGE_HAIR) {
        player->SetBase(2, player->ChooseHairStyle(), hair, nullptr);
        player->m_dirtyTexture |= 1u << 2;
        if (changed & (1u << CHAR_APPEARANCE_HAIR_STYLE))
            player->m_dirtyGeometry |= 1u << 2;
    }
    (void)old;
    // A change of height alone marks nothing, because the scale was already set on the model
    // directly.
    if (player->m_dirtyTexture || player->m_dirtyGeometry)
        CompositeQueue(player);
    return 1;
}

// Marks only the bits that really flipped. Clearing 0x7 from a full base mask gives 0xFFF8 and
// marks components 0-2; the same call again marks nothing, though it still queues the composite.
void CCompositePlayer::SetMasks(uint16_t setBase, uint16_t clearBase, uint16_t setItem,
                                uint16_t clearItem) {
    const uint16_t oldBase = m_baseMask;
    const uint16_t oldItem = m_itemMask;
    ApplyMasks(&m_baseMask, setBase, clearBase);
    ApplyMasks(&m_itemMask, setItem, clearItem);
    const uint16_t changed = uint16_t((oldBase ^ m_baseMask) | (oldItem ^ m_itemMask));
    m_dirtyGeometry |= changed;
    m_dirtyTexture |= changed;
    CompositeQueue(this);
}

void CompositePlayerSetPartMasks(CCompositePlayer* player, uint16_t setBase, uint16_t clearBase,
                                 uint16_t setItem, uint16_t clearItem) {
    player->SetMasks(setBase, clearBase, setItem, clearItem);
}

// Puts a composite item into the component its type belongs to. All rejections come before the
// first change, so a refused item leaves what was worn there in place.
void CompositePlayerSetItem(CCompositePlayer* player, uint32_t id, uint16_t dye,
                            uint32_t colorFlags, uint8_t colorMode) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    const unsigned type = record ? CompositeRecordType(*record) : COMPOSITE_TYPE_NONE;
    if (record && CompositeRecordProfession(*record) != player->m_profession) {
        LogMsgA(2, "Composite item %u is not compatible with character profession %u", id,
                player->m_profession);
        return;
    }
    if (record && (record->word & COMPOSITE_WORD_DEVELOPMENT)) {
        LogMsgA(2,
                "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in "
                "LIVE build",
                id);
        return;
    }
    // An id without a record (beyond the file's records) has type 20 and no component.
    const unsigned c = record ? CompositeComponentOfType(type) : COMPOSITE_NO_COMPONENT;
    if (c >= COMPOSITE_NO_COMPONENT) {
        LogMsgA(2, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    CompositeComponent& component = player->m_componentItem[c];
    // Setting the same item again, for example with another dye, skips the load and leaves the
    // geometry alone.
    if (id != component.id) {
        if (CompositeComponentSetId(&component, id, player->m_sex, player->m_resolution))
            player->m_pending |= 1u << c;
        player->m_dirtyGeometry |= 1u << c;
    }
    // A default colour sets no tints here.
    if (!ConstItemColorIsDefault(dye, colorFlags)) {
        float values[5];
        CompositeDyeUnpack({0, 0, colorMode, dye, 0, colorFlags}, values);
        CompositeComponentSetTints(&component, values);
    }
    // The costume tables have no column for profession 0; profession 1 uses column 0, profession 2
    // column 1 and so on. Without the test, the subtraction would wrap to a huge unsigned column.
    if (player->m_profession >= 1) {
        const unsigned column = player->m_profession - 1;
        // This path only hides parts. They are shown again by CostumeMasks or RemoveSlot, or
        // through CompositePlayerSetPartMasks.
        if (ConstCostumeFindBody(id, column) == COSTUME_BODY_SET)
            player->SetMasks(0, FACE_TO_HAIR, 0, FACE_TO_HAIR);
        const unsigned hatSet = ConstCostumeFindHat(id, column);
        for (unsigned set : s_costumeHatSets)
            if (hatSet == set)
                player->SetMasks(0, FACE, 0, FACE);
    }
    // Marked even when the id is unchanged, because the tints may be new.
    player->m_dirtyTexture |= 1u << c;
    CompositeQueue(player);
}

// Empties the item components only. The base parts and the show masks stay, so parts hidden by a
// costume remain hidden.
void CompositePlayerClearComponents(CCompositePlayer* player) {
    for (CompositeComponent& component : player->m_componentItem)
        CompositeComponentClear(&component);
    player->m_dirtyGeometry = ALL_PARTS;
    player->m_dirtyTexture = ALL_PARTS;
    CompositeQueue(player);
}

// Both masks are marked so that the base part's geometry returns to the list and its texture is
// drawn over the removed item's.
void CCompositePlayer::EmptyItem(unsigned component) {
    CompositeComponentClear(&m_componentItem[component]);
    m_dirtyGeometry |= 1u << component;
    m_dirtyTexture |= 1u << component;
    CompositeQueue(this);
}

// The face, component 1 and hair follow the costume body and hat in slots 7 and 8.
void CCompositePlayer::CostumeMasks() {
    // The body costume takes precedence: it hides all three parts, so the hat no longer matters.
    if (m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COSTUME_BODY) {
        SetMasks(0, FACE_TO_HAIR, 0, FACE_TO_HAIR);
        return;
    }
    // Showing all three first makes the result depend only on the two slots and not on earlier
    // calls. With hat 2784 and no body costume, bits 0-2 go to 0x7 and then to 0x6, with only the
    // face hidden.
    SetMasks(FACE_TO_HAIR, 0, FACE_TO_HAIR, 0);
    if (IsCostumeHat(m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].fileId))
        SetMasks(0, FACE, 0, FACE);
}

// Reads m_slotItemData, so the slot's new data must be stored before the call. The two costume
// slots only change masks and empty head components here; other slots go to the item path or to
// the base class.
void CCompositePlayer::ApplySlot(unsigned slot) {
    if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
        // Items in components 1 and 2 give way to the costume hat; RemoveSlot likewise treats
        // these two components as a pair.
        EmptyItem(1);
        EmptyItem(2);
        CostumeMasks();
        return;
    }
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        CostumeMasks();
        return;
    }
    const CompositeSlotData& data = m_slotItemData[slot];
    if (CompositeItem(slot))
        CompositePlayerSetItem(this, data.fileId, data.dye, data.flags, data.colorMode);
    else
        BaseApplySlot(slot);
}

// Unlike ApplySlot, this has no special case for the costume slots: a composite item in one of
// them goes through CompositePlayerSetItem.
void CCompositePlayer::RefreshSlot(unsigned slot) {
    const CompositeSlotData& data = m_slotItemData[slot];
    if (CompositeItem(slot))
        CompositePlayerSetItem(this, data.fileId, data.dye, data.flags, data.colorMode);
    else
        BaseRefreshSlot(slot);
}

// Works from the data of the item being removed, so the slot must still hold it when this is
// called.
void CCompositePlayer::RemoveSlot(unsigned slot) {
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        if (m_slotItemData[slot].fileId == COSTUME_BODY)
            SetMasks(FACE_TO_HAIR, 0, FACE_TO_HAIR, 0);
        // Must follow the step above, which shows the face again. Taking off body 2801 while hat
        // 2784 is worn sets bits 0-2 to 0x7, and this brings them down to 0x6.
        if (IsCostumeHat(m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].fileId))
            SetMasks(0, FACE, 0, FACE);
        return;
    }
    if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
        // The mirror of the body case: the face is shown first, then the body costume, if still
        // worn, hides all three parts again.
        if (IsCostumeHat(m_slotItemData[slot].fileId))
            SetMasks(FACE, 0, FACE, 0);
        if (m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COSTUME_BODY)
            SetMasks(0, FACE_TO_HAIR, 0, FACE_TO_HAIR);
        return;
    }
    if (!CompositeItem(slot)) {
        BaseRemoveSlot(slot);
        return;
    }
    const uint32_t id = m_slotItemData[slot].fileId;
    const unsigned c = CompositeComponentOfType(CompositeDataGetType(id));
    if (c >= COMPOSITE_NO_COMPONENT) {
        LogMsgA(2, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
                id);
        return;
    }
    EmptyItem(c);
    // Components 1 and 2 are emptied together, whichever of them the removed item was in.
    if (c == 2)
        EmptyItem(1);
    else if (c == 1)
        EmptyItem(2);
}

// Gives the class flags of the geometry that the slot's item contributed. The result is 0 for an
// empty slot, an unknown component, or an item that is hidden or has no geometry in the list.
uint32_t CCompositePlayer::GetItemClassFlags(unsigned slot) {
    ASSERTMSG(slot < COMPOSITE_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    if (!m_slotItemId[slot])
        return 0;
    if (!CompositeItem(slot))
        return BaseItemClassFlags(slot);
    const uint32_t id = m_slotItemData[slot].fileId;
    const unsigned c = CompositeComponentOfType(CompositeDataGetType(id));
    if (c >= COMPOSITE_NO_COMPONENT) {
        LogMsgA(2,
                "CICompositePlayer::GetItemClassFlags(): Undefined component for composite "
                "item %u.",
                id);
        return 0;
    }
    // The route is slot, item id, type, component, list position, flags. The flags belong to the
    // list last given to ModelSetGeometryIds, so a newly set item shows up here only after Update.
    const uint8_t index = m_componentClassIndex[c];
    return index != NO_CLASS_INDEX && index < GEOMETRY_LIST ? m_geometryClassFlags[index] : 0;
}

// The geometry list of the shown parts in component order (an item part replaces the base
// part's geometry unless it is an overlay); blits the dirty parts' textures when asked.
unsigned CCompositePlayer::BuildParts(uint32_t geometry[GEOMETRY_LIST], bool blit) {
    // Positions from an earlier list must not survive, since a part that is no longer shown would
    // then point at another part's flags.
    std::memset(m_componentClassIndex, NO_CLASS_INDEX, sizeof(m_componentClassIndex));
    uint32_t count = 0;
    for (unsigned i = 0; i < COMPOSITE_COMPONENTS; ++i) {
        const uint16_t bit = uint16_t(1u << i);
        const CompositeComponent& base = m_componentBase[i];
        const CompositeComponent& item = m_componentItem[i];
        const bool showBase = (m_baseMask & bit) && base.id;
        const bool showItem = (m_itemMask & bit) && item.id;
        bool itemOverlay = false;
        const uint32_t itemGeometry = showItem ? CompositeComponentGeometry(item, &itemOverlay) : 0;
        if (showBase) {
            bool overlay = false;
            const uint32_t baseGeometry = CompositeComponentGeometry(base, &overlay);
            // Suppose base parts 0, 2 and 3 have geometry and an item sits in component 3. If it
            // is no overlay, the list is base 0, base 2, item 3, and the item's position is 2. As
            // an overlay it is added after base 3 and its position is 3.
            const bool replaced = itemGeometry && !itemOverlay;
            if (baseGeometry && !replaced)
                geometry[count++] = baseGeometry;
            // The base texture is blitted even when the item has replaced the base geometry, and
            // before the item's own texture. The order matters, because the item has to end up on
            // top.
            if (blit && (m_dirtyTexture & bit))
                ApplyComponent(base, i);
        }
        if (showItem) {
            if (itemGeometry) {
                // Stored before count moves on, so it is the item's own position in the list.
                m_componentClassIndex[i] = uint8_t(count);
                geometry[count++] = itemGeometry;
            }
            if (blit && (m_dirtyTexture & bit))
                ApplyComponent(item, i);
        }
    }
    return count;
}

// Returns true once nothing is left loading. While parts are pending it still applies what is
// dirty, and the parts that finish later are marked dirty again and applied on a later call.
bool CCompositePlayer::Update() {
    // Components 0-2 are drawn as a group: a change to hair alone, 0x4, becomes 0x7.
    if (m_dirtyTexture & FACE_TO_HAIR)
        m_dirtyTexture |= FACE_TO_HAIR;
    // Comes before the early return below, so links are updated even for the fall-back model or
    // when no part is dirty.
    const bool linked = UpdateLinks();
    ASSERTMSG(linked, "rv");
    for (unsigned c = 0; c < COMPOSITE_COMPONENTS; ++c) {
        if (!(m_pending & (1u << c)))
            continue;
        // Both results are taken before the test, so the item component gets its turn to finish
        // even while the base one is waiting.
        const bool baseWaits = CompositeComponentFinish(&m_componentBase[c]);
        const bool itemWaits = CompositeComponentFinish(&m_componentItem[c]);
        if (!baseWaits && !itemWaits) {
            m_pending &= ~(1u << c);
            // What was applied before the load finished may be incomplete, so the part goes
            // through geometry and blit once more, in this same call.
            m_dirtyGeometry |= 1u << c;
            m_dirtyTexture |= 1u << c;
        }
    }
    if (m_fallback || (!m_dirtyGeometry && !m_dirtyTexture)) {
        m_dirtyGeometry = m_dirtyTexture = 0;
        return m_pending == 0;
    }
    uint32_t geometry[GEOMETRY_LIST];
    const uint32_t count = BuildParts(geometry, true);
    // A change of texture alone leaves the model's geometry list as it is, and an empty list is
    // never sent.
    if (count && m_dirtyGeometry && m_model)
        ModelSetGeometryIds(m_model, count, geometry, m_geometryClassFlags);
    m_dirtyGeometry = m_dirtyTexture = 0;
    return m_pending == 0;
}

// Draws the cape texture from the tabard data and shows the first emblem of the profession's list
// as base component 7. With no emblem in the list or no cape texture in the model, it logs and
// changes nothing.
void CompositePlayerSetEmblem(CCompositePlayer* player, uint32_t teamColorId,
                              const uint32_t* tabard) {
    unsigned count = 0;
    const uint16_t* emblems =
        CompositeDataGetList(COMPOSITE_TYPE_EMBLEM, player->m_race, player->m_profession, &count);
    if (!count) {
        LogMsgA(2, "Composite: no emblems found for profession %u", player->m_profession);
        return;
    }
    HGrTexture cape = nullptr;
    HGrTexture fileCape = nullptr;
    if (player->m_model)
        ModelGetBlitTexture(player->m_model, COMPOSITE_BLIT_CAPE, &cape, &fileCape);
    // Only the cape texture itself is drawn into, so the second handle is given back at once,
    // before the early return can skip it.
    HandleCloseIfOpen(fileCape);
    if (!cape) {
        LogMsgA(2, "Composite: emblem texture not found in model for profession %u",
                player->m_profession);
        return;
    }
    CompositeTexDrawCape(cape, player->m_resolution, teamColorId, tabard);
    // The handle was obtained just for drawing and has to be closed here; the model is still
    // reached through m_model below.
    HandleClose(cape);
    if (teamColorId) {
        // The three colour bytes become floats from 0 to 1, highest byte first: 0xFF8000 gives
        // 1.0, about 0.502, and 0. Team colour id 0 leaves the model parameter as it was.
        const uint32_t color = ConstColorGetTeamColor(teamColorId);
        const float param[4] = {float((color >> 16) & 0xFF) / 255.0f,
                                float((color >> 8) & 0xFF) / 255.0f, float(color & 0xFF) / 255.0f,
                                0};
        ModelSetParam(player->m_model, 3, param);
    }
    CompositeComponent& emblem = player->m_componentBase[EMBLEM_COMPONENT];
    // The emblem is loaded only when it differs, but its texture is marked below every time, since
    // the cape has just been drawn again.
    if (emblem.id != emblems[0]) {
        CompositeComponentSetId(&emblem, emblems[0], player->m_sex, player->m_resolution);
        player->m_dirtyGeometry |= 1u << EMBLEM_COMPONENT;
    }
    player->m_dirtyTexture |= 1u << EMBLEM_COMPONENT;
    CompositeQueue(player);
}

// Affects only component 7; the drawn cape texture and the model parameter set by
// CompositePlayerSetEmblem are not touched.
void CompositePlayerClearEmblem(CCompositePlayer* player) {
    CompositeComponentClear(&player->m_componentBase[EMBLEM_COMPONENT]);
    player->m_dirtyGeometry |= 1u << EMBLEM_COMPONENT;
    player->m_dirtyTexture |= 1u << EMBLEM_COMPONENT;
    CompositeQueue(player);
}

// The array needs room for all 16 entries. Nothing is blitted and the dirty masks stay set, so a
// later Update still does its work.
unsigned CompositePlayerGeometryList(CCompositePlayer* player, uint32_t geometry[16]) {
    return player->BuildParts(geometry, false);
}

// A copy of the state at this moment; it does not follow later changes.
CompositePlayerMasks CompositePlayerGetMasks(const CCompositePlayer* player) {
    return {player->m_baseMask, player->m_itemMask, player->m_dirtyGeometry, player->m_dirtyTexture,
            player->m_pending,  player->m_race,     player->m_sex,           player->m_profession};
}

uint32_t CompositePlayerAppearance(const CCompositePlayer* player) {
    return player->m_appearance;
}

// The sex in use, which can differ from the appearance bits after a substitution.
unsigned CompositePlayerSex(const CCompositePlayer* player) {
    return player->m_sex;
}

// The alternative geometry wins over the one for the player's sex, and a null player counts as sex
// 0. There is no attempt at the other sex, unlike in CompositePlayerItemModel, so an item made for
// one sex can give 0 here.
uint32_t CompositePlayerGeometry(uint32_t id, const CCompositePlayer* player) {
    const CompositeRecord* record = CompositeDataGetRecord(id);
    if (!record || CompositeRecordType(*record) < COMPOSITE_TYPE_FIRST_ITEM) {
        LogMsgA(2, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.",
                id);
        return 0;
    }
    uint32_t file = record->file[COMPOSITE_FILE_ALT_GEOMETRY];
    if (!file)
        file = record->file[(player && player->m_sex == 1) ? COMPOSITE_FILE_SEX1
                                                           : COMPOSITE_FILE_GEOMETRY];
    if (!file)
        LogMsgA(2,
                "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a "
                "geometry file.",
                id);
    return file;
}

// Builds a stand-alone model of an item, to be shown without a character. The player may be null
// and only supplies the preferred sex; each failure is logged and ends in the fall-back model.
HModel CompositePlayerItemModel(const CCompositePlayer* player, uint32_t item,
                                const float position[3]) {
    ASSERTMSG(item, "itemId");
    CompositeSlotData data{};
    CompositeSlotDataFromItem(item, &data);
    static const float s_origin[3] = {0, 0, 0};
    // Item data comes from the server: an item that is not a composite item gets the fall-back.
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): Item %u is not a composite item.", item);
        return ModelCreateFromFile(u"", position);
    }
    const CompositeRecord* record = CompositeDataGetRecord(data.fileId);
    if (!record || CompositeRecordType(*record) < COMPOSITE_TYPE_FIRST_ITEM) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.",
                data.fileId);
        return ModelCreateFromFile(u"", position);
    }
    // An alternative geometry is a complete model and needs no skeleton. It is created at the
    // origin and not at position; if it does not load, the skeleton route below is tried.
    if (const uint32_t alt = record->file[COMPOSITE_FILE_ALT_GEOMETRY])
        if (HModel model = CompositeModelFromFile(alt, s_origin, 0, nullptr))
            return model;
    unsigned sex = player ? player->m_sex : 0;
    uint32_t geometry = record->file[sex * COMPOSITE_FILE_SEX1];
    if (!geometry) {
        // The sex is switched along with the geometry, so the skeleton, the component and its
        // textures all match the file found. A player of sex 0 asking for an item that only has a
        // sex 1 file gets a sex 1 model.
        sex ^= 1;
        geometry = record->file[sex * COMPOSITE_FILE_SEX1];
    }
    if (!geometry) {
        LogMsgA(2, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.",
                data.fileId);
        return ModelCreateFromFile(u"", position);
    }
    const unsigned profession = CompositeRecordProfession(*record);
    // The value comes from the data file and goes into tables sized by profession, so it is
    // checked before use.
    if (profession >= CHAR_PROFESSIONS) {
        LogMsgA(2, "Composite: Failed to find skeleton for composite item %u", data.fileId);
        return ModelCreateFromFile(u"", position);
    }
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // Chapters count from 1 and races from 0: chapter 3 is race 2. Chapter 0, meaning none, uses
    // race 0.
    const unsigned race = chapter ? chapter - 1 : 0;
    const uint32_t skeleton = FirstGeometry(COMPOSITE_TYPE_SKELETON, race, sex, profession);
    // Only the armor texture is created. The resolution 1 given here is repeated for the component
    // and the blit below, and the three have to agree.
    HModel model =
        skeleton ? CompositePlayerCreateModel(skeleton, position, MODEL_ARMOR_ONLY, 1) : nullptr;
    if (!model) {
        LogMsgA(2, "Composite: Failed to find skeleton for composite item %u", data.fileId);
        return ModelCreateFromFile(u"", position);
    }
    ModelSetGeometryIds(model, 1, &geometry, nullptr);
    // A temporary component that belongs to no composite. All the failure returns lie above this
    // point, so the single clear at the end is enough.
    CompositeComponent component;
    CompositeComponentSetId(&component, data.fileId, sex, 1);
    if (!ConstItemColorIsDefault(data.dye, data.flags)) {
        float values[5];
        CompositeDyeUnpack(data, values);
        CompositeComponentSetTints(&component, values);
    }
    const unsigned c = CompositeComponentOfType(CompositeRecordType(*record));
    // An item whose type has no component still gives a model, but no textures are blitted into
    // it.
    if (c < COMPOSITE_NO_COMPONENT)
        CompositeComponentApply(component, model, profession, sex, c, 1);
    // Comes after the blit, which still needs the component's data.
    CompositeComponentClear(&component);
    return model;
}
