// The figure of one character outside the world: the player composite, the model it makes,
// random sequences of seven lists and a linked prop. A summary from the server can give an
// appearance no composite results from: the figure then stays empty (logged once) rather
// than asserting, and every operation that needs a model leaves it alone.
#include <bit>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/ui/char/uichapi.h"

namespace {

constexpr uint32_t SEQUENCE_IDLE_LIST = 1;
// One starting sequence hash for each list. The constructor skips zeros, so lists 0 and 2 begin
// empty and UiChModelPlay uses list 1 in their place until UiChModelSetSequences fills them.
constexpr uint32_t INITIAL_SEQUENCES[UI_CHMODEL_SEQUENCE_LISTS] = {
    0, 0x8985FC38, 0, 0x7F6FAA22, 0xC2420D5A, 0xD0EB63A4, 0x372E7A83};
constexpr uint32_t CREATION_FLAGS = 3;
constexpr uint32_t PLAY_CONTINUE = 2;
constexpr uint32_t FLAG_RANDOM_START = 1;
constexpr unsigned APPEARANCE_SLOT_HEIGHT = 5;
// The two ends of the height slot, the range of a signed four-bit number. UiChModelMeasure tries
// both to find the shortest and tallest form of a figure.
constexpr int32_t HEIGHT_LOWEST = -8;
constexpr int32_t HEIGHT_HIGHEST = 7;
constexpr uint32_t SEQUENCE_INFO_LENGTH = 1; // seconds as f32 bits
constexpr uint32_t FIGURE_EFFECT = 4;
constexpr unsigned STARTER_DYES = 8;
constexpr unsigned STARTER_DRESSED_TYPES = 4; // of ITEM_STARTER_TYPES: the outfit, no weapons

// The figure whose composite was last made the default; no reference is held.
// UiChModelSetAppearance uses it to register a rebuilt composite again, and the destructor to
// withdraw the default.
UiChModel* s_defaultOwner = nullptr;

// Gives back the references UiChModelUpdate took. The list is emptied too, because a second pass
// over the same entries would close them twice.
void CloseDrawn(UiChModel* model) {
    for (HandleRec* drawn : model->m_drawn)
        HandleClose(drawn);
    model->m_drawn.clear();
}

// Replaces only the height slot: its present share is subtracted and the new one added, which
// leaves the other slots as they were. A negative height is handed over as its two's complement
// bits, -8 as 0xFFFFFFF8.
uint32_t WithHeight(uint32_t appearance, int32_t height) {
    return appearance -
           CharCliAppearancePack(APPEARANCE_SLOT_HEIGHT,
                                 CharCliAppearanceUnpack(APPEARANCE_SLOT_HEIGHT, appearance)) +
           CharCliAppearancePack(APPEARANCE_SLOT_HEIGHT, uint32_t(height));
}

// The new composite's model takes over from the old one, continuing its animation.
void TakeModel(UiChModel* model, HandleRec* made) {
    if (model->m_model) {
        ModelClose(model->m_model);
        model->m_model = made;
        // UiChModelPlay sets m_sequenceTime to zero, so the elapsed time is saved before the call
        // and put back after it. A figure 2.5 seconds into its sequence has the new model drawn
        // forward by 2.5 and goes on counting from 2.5.
        const float time = model->m_sequenceTime;
        UiChModelPlay(model, SEQUENCE_IDLE_LIST, PLAY_CONTINUE);
        ModelDraw(made, time, nullptr, 0);
        model->m_sequenceTime = time;
    } else {
        model->m_model = made;
        UiChModelPlay(model, SEQUENCE_IDLE_LIST, 0);
    }
    ModelSetPositionAndFacing(made, model->m_position, model->m_facing);
    // The drawn handles came from the model just replaced. Until the next UiChModelUpdate the list
    // is empty, and UiChModelMeasure reports zeros.
    CloseDrawn(model);
}

} // namespace

UiChModel::UiChModel() {
    for (uint32_t list = 0; list < UI_CHMODEL_SEQUENCE_LISTS; ++list) {
        if (INITIAL_SEQUENCES[list])
            m_sequence[list].push_back(INITIAL_SEQUENCES[list]);
    }
}

UiChModel::~UiChModel() {
    ASSERTMSG(!m_refs, "!m_refCount");
    // The default is withdrawn before the composite is closed below, so that it does not outlive
    // the figure that set it.
    if (s_defaultOwner == this) {
        CompositeSetDefault(nullptr);
        s_defaultOwner = nullptr;
    }
    CloseDrawn(this);
    // The prop is unlinked while both models are still open; the closes further down would leave
    // nothing to unlink.
    if (m_linked && m_model)
        ModelUnlink(m_model, ModelGetAttachKey(m_linked), m_linked);
    if (m_composite)
        HandleClose(m_composite);
    if (m_model)
        ModelClose(m_model);
    if (m_linked)
        ModelClose(m_linked);
}

// Dropping the last reference deletes the figure, so a caller must not touch it after its own
// release.
void UiChModel::Release() {
    ASSERTMSG(m_refs, "m_refs");
    if (!--m_refs)
        delete this;
}

// Returns nonzero when the figure has a composite for the appearance, 0 when none could be made.
// The existing composite is asked to change first, which keeps the model and its animation; only
// if it refuses are a new composite and model created. The appearance is stored even on failure.
int UiChModelSetAppearance(UiChModel* model, uint32_t appearance) {
    ASSERTMSG(model, "model");
    model->m_appearance = appearance;
    if (model->m_composite) {
        if (const int result = CompositeSetAppearance(model->m_composite, appearance, nullptr))
            return result;
        HandleClose(model->m_composite);
        model->m_composite = nullptr;
    }
    HandleRec* made = nullptr;
    HandleRec* composite =
        CompositePlayerCreate(CREATION_FLAGS, 0, appearance, model->m_position, &made, nullptr);
    // Both the composite and its model are needed. If just one was made it is closed here, so a
    // failed call leaks nothing.
    if (!composite || !made) {
        // Static, so the message appears once for the whole process and not once for each figure.
        static bool s_said = false;
        if (!s_said) {
            s_said = true;
            LogMsgA(1,
                    "Character figure: no composite for appearance %08X; the figure stays "
                    "empty.",
                    appearance);
        }
        if (composite)
            HandleClose(composite);
        if (made)
            ModelClose(made);
        return 0;
    }
    model->m_composite = composite;
    // The registered default was the composite closed above, so the new one takes its place.
    if (s_defaultOwner == model)
        CompositeSetDefault(composite);
    TakeModel(model, made);
    return 1;
}

// An empty figure (no composite resulted from its appearance) takes no components.
void UiChModelAddComponent(UiChModel* model, uint32_t fileId, uint16_t color, uint8_t colorMode) {
    ASSERTMSG(model, "model");
    if (model->m_composite && fileId)
        CompositeAddComponentFile(model->m_composite, fileId, color, colorMode);
}

void UiChModelClearComponents(UiChModel* model) {
    ASSERTMSG(model, "model");
    if (model->m_composite)
        CompositeClearComponents(model->m_composite);
}

// A colour already in the dye table is kept; any other is replaced by a table entry chosen with
// the random number. With 8 dyes and random 13 the pick is entry 13 % 8 = 5. With an empty table
// the colour comes back cut to 16 bits, which also avoids a division by zero.
uint16_t UiChModelStarterColor(uint32_t color, uint32_t random) {
    unsigned count = 0;
    // The usable dyes end at the first zero entry or after eight, whichever comes first.
    while (count < STARTER_DYES && ConstDyeGet(count))
        ++count;
    for (unsigned i = 0; i < count; ++i) {
        if (ConstDyeGet(i) == color)
            return uint16_t(color);
    }
    return count ? uint16_t(ConstDyeGet(random % count)) : uint16_t(color);
}

void UiChModelDressStarter(UiChModel* model, uint32_t chapter, uint32_t color) {
    ASSERTMSG(model, "model");
    if (!model->m_composite)
        return;
    CompositeClearComponents(model->m_composite);
    // The dye is picked once, before the loop, so that the whole outfit has one colour.
    const uint16_t dye = UiChModelStarterColor(color, RandomGetU32());
    const unsigned profession =
        CharCliAppearanceUnpack(CHAR_APPEARANCE_PROFESSION, model->m_appearance);
    for (unsigned type = 0; type < STARTER_DRESSED_TYPES; ++type) {
        uint32_t colorMode = 0;
        // A starter type without a file for this chapter and profession is left undressed.
        if (const uint32_t file = ConstItemGetStarterFile(chapter, profession, type, &colorMode))
            CompositeAddComponentFile(model->m_composite, file, dye, uint8_t(colorMode));
    }
}

// Brings the model in line with m_effect, so it has to be called after that field changes. With no
// model nothing is done.
void UiChModelApplyEffect(UiChModel* model) {
    ASSERTMSG(model, "model");
    if (!model->m_model)
        return;
    if (model->m_effect)
        ModelAddEffect(model->m_model, FIGURE_EFFECT);
    else
        ModelRemoveEffect(model->m_model, FIGURE_EFFECT);
}

// Unlike the component calls, this one requires a composite and a model, so an appearance must
// have been set successfully first. The whole slot array is passed along with the index of the
// slot that changed.
void UiChModelSetSlotItem(UiChModel* model, uint32_t item, uint32_t slot) {
    ASSERTMSG(model, "model");
    ASSERTMSG(slot < UI_CHMODEL_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    model->m_slotItems[slot] = item;
    ASSERTMSG(model->m_composite, "m_composite");
    ASSERTMSG(model->m_model, "m_model");
    UiCharModelSetSlotItem(model->m_composite, model->m_model, model->m_slotItems, nullptr, slot,
                           0);
}

// The placement is stored even while the figure is empty; TakeModel applies it to a model that is
// made later.
void UiChModelSetPlacement(UiChModel* model, const float position[3], const float facing[3]) {
    ASSERTMSG(model, "model");
    for (int i = 0; i < 3; ++i) {
        model->m_position[i] = position[i];
        model->m_facing[i] = facing[i];
    }
    if (model->m_model)
        ModelSetPositionAndFacing(model->m_model, model->m_position, model->m_facing);
}

// Copies the hashes and leaves the running sequence alone until the next UiChModelPlay. A count of
// 0 empties the list, which then falls back to list 1; list 1 itself has to keep at least one
// hash.
void UiChModelSetSequences(UiChModel* model, uint32_t list, uint32_t count,
                           const uint32_t* hashes) {
    ASSERTMSG(model, "model");
    ASSERTMSG(list < UI_CHMODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    model->m_sequence[list].assign(hashes, hashes + count);
}

// Picks at random twice: first a hash from the list, then one of the model's sequences that carry
// that hash. It requires a model, and it restarts the time count whatever the play flags are.
void UiChModelPlay(UiChModel* model, uint32_t list, uint32_t playFlags) {
    ASSERTMSG(model && list < UI_CHMODEL_SEQUENCE_LISTS, "sequence < arrsize(m_sequence)");
    ASSERTMSG(model->m_model, "m_model");
    const std::vector<uint32_t>& hashes = model->m_sequence[list].empty()
                                              ? model->m_sequence[SEQUENCE_IDLE_LIST]
                                              : model->m_sequence[list];
    ASSERTMSG(!hashes.empty(), "m_sequence[1].Count()");
    const uint32_t hash = hashes[RandomGetU32() % hashes.size()];
    uint32_t count = 0, first = 0;
    ModelGetSequenceRange(model->m_model, hash, &count, &first);
    // With a range of 3 starting at 10 the result is 10, 11 or 12. A model that has no sequence
    // for the hash plays sequence 0.
    const uint32_t sequence = count ? first + RandomGetU32() % count : 0;
    uint32_t info[3] = {};
    ModelGetSequenceInfo(model->m_model, sequence, info);
    model->m_sequenceIndex = sequence;
    // The length arrives as the raw bits of a float inside an integer array, so it is
    // reinterpreted and not converted.
    model->m_sequenceLength = std::bit_cast<float>(info[SEQUENCE_INFO_LENGTH]);
    model->m_sequenceTime = 0;
    ModelPlaySequence(model->m_model, sequence, playFlags);
}

// Only sets a flag. The next UiChModelUpdate that finds a model consumes it, so the request
// survives while the figure is empty.
void UiChModelRandomStart(UiChModel* model) {
    ASSERTMSG(model, "model");
    model->m_flags |= FLAG_RANDOM_START;
}

// Gives a start between 0 and 49 hundredths of the length, always in the first half of the
// sequence. Random 75 and length 4 give 25 * 0.01 * 4 = 1 second.
float UiChModelRandomStartTime(uint32_t random, float length) {
    return float(random % 50) * 0.01f * length;
}

// Advances the animation, draws the model and collects the handles that resulted. Handles added to
// out are references of the caller's own, which the caller must close; out may be null.
void UiChModelUpdate(UiChModel* model, float seconds, std::vector<HandleRec*>* out) {
    ASSERTMSG(model, "model");
    // Done before the model check, so that a figure without a model does not keep handles from an
    // earlier frame.
    CloseDrawn(model);
    if (!model->m_model)
        return;
    model->m_sequenceTime += seconds;
    if (model->m_flags & FLAG_RANDOM_START) {
        model->m_flags &= ~FLAG_RANDOM_START;
        // The random start replaces this frame's step instead of adding to it, and the time count
        // is set to the same value.
        seconds = UiChModelRandomStartTime(RandomGetU32(), model->m_sequenceLength);
        model->m_sequenceTime = seconds;
    }
    TArray<HandleRec*> drawn;
    ModelDraw(model->m_model, seconds, &drawn, 0);
    // The list holds the model's own handles: the figure keeps references of its own.
    for (HandleRec* handle : drawn) {
        model->m_drawn.push_back(HandleDuplicate(handle));
        if (out)
            out->push_back(HandleDuplicate(handle));
    }
}

// Appends a new reference to each handle of the last update, without drawing again. The caller
// closes them.
void UiChModelGetModels(UiChModel* model, std::vector<HandleRec*>* models) {
    ASSERTMSG(model, "model");
    ASSERTMSG(models, "models");
    for (HandleRec* drawn : model->m_drawn)
        models->push_back(HandleDuplicate(drawn));
}

void UiChModelGetAttachPoints(UiChModel* model, uint32_t key, std::vector<float>* positions,
                              std::vector<float>* directions) {
    ASSERTMSG(model, "model");
    if (model->m_model)
        ModelGetAttachPoints(model->m_model, key, positions, directions);
}

bool UiChModelIsLoaded(UiChModel* model) {
    ASSERTMSG(model, "model");
    return model->m_model && ModelIsLoaded(model->m_model);
}

float UiChModelGetScale(UiChModel* model) {
    ASSERTMSG(model, "model");
    return model->m_model ? ModelGetScale(model->m_model) : 1.0f;
}

// Gives the heights the figure would have at its lowest and highest height setting, and optionally
// its present height. Everything is zero until the model is loaded and an update has drawn
// something, since the bounds come from the drawn handles.
void UiChModelMeasure(UiChModel* model, float size[2], float* height) {
    ASSERTMSG(model, "model");
    size[0] = size[1] = 0;
    if (height)
        *height = 0;
    if (!model->m_composite || !model->m_model || !ModelIsLoaded(model->m_model) ||
        model->m_drawn.empty())
        return;
    float low = 1, high = 1;
    // The composite is switched to each extreme only to read the scale that belongs to it; the
    // call after these two restores the real appearance, so it must not be dropped.
    CompositeSetAppearance(model->m_composite, WithHeight(model->m_appearance, HEIGHT_LOWEST),
                           &low);
    CompositeSetAppearance(model->m_composite, WithHeight(model->m_appearance, HEIGHT_HIGHEST),
                           &high);
    CompositeSetAppearance(model->m_composite, model->m_appearance, nullptr);
    float minimum[3], maximum[3];
    GrBoundsOfModels(uint32_t(model->m_drawn.size()), model->m_drawn.data(), minimum, maximum);
    const float figure = maximum[2] - minimum[2];
    if (height)
        *height = figure;
    const float scale = ModelGetScale(model->m_model);
    // Dividing by the present scale gives the height at scale 1. A figure 1.8 high at scale 0.9
    // gives 2, so extremes of 0.8 and 1.1 yield 1.6 and 2.2. A scale of zero gives sizes of zero.
    const float r = scale > 0 ? figure / scale : 0;
    size[0] = low * r;
    size[1] = high * r;
}

// Takes at most one prop in the figure's lifetime, as the assertion demands. The figure owns the
// prop from here on and closes it in the destructor.
void UiChModelLinkProp(UiChModel* model, uint32_t fileId) {
    ASSERTMSG(model, "model");
    ASSERTMSG(!model->m_linked, "!m_linked");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HandleRec* prop = ModelCreateFromFile(path, model->m_position);
    if (!prop)
        return;
    // The prop must be loaded at once, because its attach key is read from it below. Otherwise it
    // is closed and the figure stays without a prop.
    if (!model->m_model || !ModelIsLoaded(prop)) {
        ModelClose(prop);
        return;
    }
    ModelLink(model->m_model, ModelGetAttachKey(prop), prop, 0);
    model->m_linked = prop;
}

// Records the figure as well as registering its composite, so that the default follows later
// appearance changes. On an empty figure it registers null, and the first composite made
// afterwards becomes the default.
void UiChModelMakeDefault(UiChModel* model) {
    ASSERTMSG(model, "model");
    CompositeSetDefault(model->m_composite);
    s_defaultOwner = model;
}
