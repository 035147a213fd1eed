#include "contentchar.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "contenticons.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "mapgen.h"
#include "mdlgen.h"

namespace {

// Sequence ids of the first weapon class: 23 x the animation's id + its letter (19), less
// 0x20000000, for animations 0-2, 4-6 and 14-34 and the death (61 and 62 share one).
constexpr uint32_t ANIMATION_IDS[] = {
    0x33E48DF5, 0x33E48D3C, 0x33E46F23, 0x372F7BDC, 0x370D234D, 0x33E46E31, 0x3001CE8E,
    0x30022D0D, 0x33BBD495, 0x365BE353, 0x337428C9, 0x3712C1C2, 0x372C6088, 0x365BD0E4,
    0x37136D6F, 0x372D0C35, 0x365BEA51, 0x304ED229, 0x304FEF53, 0x371386DC, 0x372D25A2,
    0x35A3BF31, 0x365BF223, 0x36FF1A97, 0x304FEF10, 0x35B1C59C, 0x33D7112B, 0x30213BC4};
// The attacks' animation ids (41, 44).
constexpr uint32_t ATTACK_IDS[] = {0x337C96C1, 0x34D2901F};
// The moves (animations 17-30): they cover ground and step.
constexpr uint32_t FIRST_MOVE = 9, LAST_MOVE = 22;
constexpr uint32_t WEAPON_LETTER = 19;
constexpr uint32_t LETTER_BASE = 0x20000000;
constexpr uint32_t LETTER_STEP = 23;
constexpr uint32_t SEQUENCE_TICKS = 100000; // a second
constexpr float MOVE_SPEED = 300.0f;
constexpr uint32_t TEXTURE_SIDE = 8;

// The file keeps its sequences in id order: the loader finds them by a binary search.
void SortSequences(MdlgenModel* model) {
    std::sort(model->sequences.begin(), model->sequences.end(),
              [](const MdlgenSequence& a, const MdlgenSequence& b) { return a.id < b.id; });
}

std::u16string IdName(uint32_t id) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    return name;
}

// A box of the given size standing on the ground (z grows downwards), in a texture's colour.
MdlgenModel StandingBox(float halfWidth, float height, uint32_t texture) {
    MdlgenModel model;
    model.boxes[0] = MdlgenBox{{-halfWidth, -halfWidth, -height}, {halfWidth, halfWidth, 0}, 0, 0};
    model.cylinders = {{0, halfWidth, height, 0}};
    MdlgenFlatColour(&model, IdName(texture));
    return model;
}

// The composite writer's skeletons stand 16 to 44 units, a dwarf beside the demo's other
// characters: the camera puts its target at the body's head and its first-person eye there,
// and an eye that low sees the ground within the near plane's 47 units cut away. The box, its
// cylinders and its points grow alike to the demo characters' height.
void StandAsTallAsTheOthers(MdlgenModel* model) {
    const float scale = CONTENT_CHARACTER_HEIGHT / -model->boxes[0].min[2];
    if (!(scale > 1))
        return;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        model->boxes[0].min[axis] *= scale;
        model->boxes[0].max[axis] *= scale;
    }
    for (MdlgenCylinder& cylinder : model->cylinders) {
        cylinder.radius *= scale;
        cylinder.top *= scale;
        cylinder.bottom *= scale;
    }
    for (MdlgenActionPoint& point : model->actionPoints)
        for (float& coordinate : point.position)
            coordinate *= scale;
}

// The selection card's camera looks at its point from 82 units with a view 18 units high: at
// the face it shows the head over the shoulders, where the chest point showed a close-up of
// the chest alone.
void FrameTheCardOnTheFace(MdlgenModel* model) {
    const float face = -CONTENT_CARD_POINT_HEIGHT;
    for (MdlgenActionPoint& point : model->actionPoints)
        if (point.key == CONTENT_CARD_POINT)
            point.position[2] = face;
}

} // namespace

void ContentDressCharacter(MdlgenModel* box) {
    MdlgenModel& model = *box;
    StandAsTallAsTheOthers(&model);
    FrameTheCardOnTheFace(&model);
    const float height = -model.boxes[0].min[2];
    // A spine of bones up the box, each hanging from the root: each pops its own level, and
    // the walk's end pops the root's, so the bones never stack deeper than two levels.
    model.bones.resize(1);
    for (uint32_t b = 1; b < CONTENT_CHARACTER_BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -height * float(b) / float(CONTENT_CHARACTER_BONES);
        bone.flags = 1;
        model.bones.push_back(bone);
    }
    model.finalPop = 1;
    model.sequences.clear();
    model.events.clear();
    uint32_t start = 0;
    for (uint32_t i = 0; i < std::size(ANIMATION_IDS); ++i) {
        MdlgenSequence sequence;
        sequence.id = LETTER_STEP * ANIMATION_IDS[i] + WEAPON_LETTER - LETTER_BASE;
        sequence.start = start;
        sequence.end = start + SEQUENCE_TICKS;
        if (i >= FIRST_MOVE && i <= LAST_MOVE) {
            // A step with each foot, a quarter and three quarters through.
            sequence.speed = MOVE_SPEED;
            sequence.firstEvent = uint8_t(model.events.size());
            for (uint32_t f = 0; f < std::size(CONTENT_FOOTSTEP_TRIGGERS); ++f)
                model.events.push_back({start + SEQUENCE_TICKS / 4 + f * SEQUENCE_TICKS / 2,
                                        uint8_t(CONTENT_FOOTSTEP_TRIGGERS[f])});
            sequence.endEvent = uint8_t(model.events.size());
        }
        model.sequences.push_back(sequence);
        start = sequence.end;
    }
    const uint32_t attackTicks = uint32_t(CONTENT_ATTACK_SECONDS * SEQUENCE_TICKS);
    for (uint32_t i = 0; i < std::size(ATTACK_IDS); ++i) {
        MdlgenSequence sequence;
        sequence.id = LETTER_STEP * ATTACK_IDS[i] + WEAPON_LETTER - LETTER_BASE;
        sequence.start = start;
        sequence.end = start + attackTicks;
        sequence.firstEvent = uint8_t(model.events.size());
        for (uint32_t t = 0; t < std::size(CONTENT_ATTACK_TRIGGERS); ++t)
            model.events.push_back(
                {start + uint32_t(std::lround(CONTENT_ATTACK_MARKS[t] * SEQUENCE_TICKS)),
                 uint8_t(CONTENT_ATTACK_TRIGGERS[t])});
        sequence.endEvent = uint8_t(model.events.size());
        model.sequences.push_back(sequence);
        start = sequence.end;
    }
    MdlgenSequence knockBack;
    knockBack.id = CONTENT_KNOCK_BACK_SEQUENCE;
    knockBack.start = start;
    knockBack.end = start + uint32_t(CONTENT_KNOCK_BACK_SECONDS * SEQUENCE_TICKS);
    model.sequences.push_back(knockBack);
    SortSequences(&model);
}

namespace {

// A part of the demo body: its height above the ground, from and to, and its half width
// (across) and half depth (front to back) about the figure's axis, for a figure BODY_UNITS
// tall. The parts overlap where they meet and differ in size there, so no two faces lie in
// one plane.
constexpr float BODY_UNITS = 80.0f;
struct BodyPart {
    float bottom, top, halfWidth, halfDepth;
};
constexpr BodyPart BODY_PARTS[] = {
    {64, 78, 6.0f, 6.5f},  // 0: head and face
    {74, 84, 7.5f, 7.5f},  // 1: a helm
    {76, 81, 6.5f, 7.0f},  // 2: hair, a cap over the head
    {38, 65, 10.0f, 6.0f}, // 3: chest
    {30, 62, 13.0f, 4.0f}, // 4: arms and hands, out at both sides of the chest
    {6, 39, 8.0f, 5.0f},   // 5: legs
    {0, 7, 8.5f, 7.0f},    // 6: feet
    {20, 62, 10.5f, 5.5f}, // 7: cape, a tabard over chest and legs
};

} // namespace

void ContentDressPiece(MdlgenModel* piece, unsigned component) {
    if (component >= std::size(BODY_PARTS))
        return;
    const BodyPart& part = BODY_PARTS[component];
    const float scale = CONTENT_CHARACTER_HEIGHT / BODY_UNITS;
    MdlgenBox& box = piece->boxes[0];
    box.min[0] = -part.halfWidth * scale;
    box.max[0] = part.halfWidth * scale;
    box.min[1] = -part.halfDepth * scale;
    box.max[1] = part.halfDepth * scale;
    box.min[2] = -part.top * scale;
    box.max[2] = -part.bottom * scale;
}

namespace {

MdlgenModel Character(uint32_t texture) {
    MdlgenModel model =
        StandingBox(CONTENT_CHARACTER_HALF_WIDTH, CONTENT_CHARACTER_HEIGHT, texture);
    ContentDressCharacter(&model);
    return model;
}

MdlgenModel Gadget() {
    MdlgenModel model =
        StandingBox(CONTENT_GADGET_HALF_WIDTH, CONTENT_GADGET_HEIGHT, CONTENT_GADGET_TEXTURE);
    model.sequences.clear();
    uint32_t start = 0;
    for (uint32_t i = 0; i < std::size(CONTENT_GADGET_SEQUENCES); ++i) {
        MdlgenSequence sequence;
        sequence.id = CONTENT_GADGET_SEQUENCES[i];
        sequence.start = start;
        sequence.end = start + SEQUENCE_TICKS;
        sequence.firstEvent = uint8_t(model.events.size());
        if (CONTENT_GADGET_MARKS[i] >= 0)
            model.events.push_back(
                {start + uint32_t(std::lround(CONTENT_GADGET_MARKS[i] * SEQUENCE_TICKS)),
                 uint8_t(CONTENT_GADGET_TRIGGER)});
        sequence.endEvent = uint8_t(model.events.size());
        model.sequences.push_back(sequence);
        start = sequence.end;
    }
    SortSequences(&model);
    model.actionPoints = {{CONTENT_GADGET_LAUNCH_KEY, {0, 0, -CONTENT_GADGET_HEIGHT}, 0}};
    return model;
}

MdlgenModel DropEffect() {
    MdlgenModel model = StandingBox(2, 2, CONTENT_ITEM_MARKER_TEXTURE);
    model.sequences[0].end = uint32_t(CONTENT_DROP_SECONDS * SEQUENCE_TICKS);
    model.actionPoints = {{CONTENT_DROP_KEY, {0, 0, 0}, 0}};
    return model;
}

bool Write(HArchive archive, uint32_t id, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpenIdStream(archive, id, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}

// ARGB pixels, rows from the top, as a TGA file; empty when it cannot be written.
std::vector<uint8_t> TgaFile(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
    std::vector<uint8_t> bits(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i)
        for (unsigned b = 0; b < 4; ++b) // B, G, R, A in memory
            bits[4 * i + b] = uint8_t(argb[i] >> (8 * b));
    const uint8_t* levels[1] = {bits.data()};
    TArray<uint8_t> file;
    if (!ImgTgaWrite(levels, nullptr, GR_FORMAT_ARGB8888, Coord2u{width, height}, 1, &file))
        return {};
    return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

bool WriteImage(HArchive archive, uint32_t id, uint32_t width, uint32_t height,
                uint32_t (*argbAt)(uint32_t x, uint32_t y)) {
    std::vector<uint32_t> argb(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            argb[size_t(y) * width + x] = argbAt(x, y);
    const std::vector<uint8_t> file = TgaFile(argb, width, height);
    return !file.empty() && Write(archive, id, file);
}

// The road's items (small boxes, each with its picture) and the fallback picture.
bool WriteItemPictures(HArchive archive) {
    for (const ContentItemPicture& item : CONTENT_ITEM_PICTURES) {
        MdlgenModel model = StandingBox(5, 10, CONTENT_CHARACTER_TEXTURES[1]);
        model.uiImpostor = ContentItemPictureFile(item.letter, item.color);
        if (model.uiImpostor.empty() ||
            !Write(archive, item.model,
                   MdlgenContainer(MdlgenStoredType(model), MdlgenStream0(model))))
            return false;
    }
    const std::vector<uint8_t> fallback =
        ContentItemPictureFile(CONTENT_ITEM_FALLBACK_LETTER, CONTENT_ITEM_FALLBACK_COLOR);
    return !fallback.empty() && Write(archive, CONTENT_ITEM_FALLBACK_PICTURE, fallback);
}

constexpr uint32_t BAR_ROW = 32;
constexpr uint32_t CLEAR = 0x00000000;

bool WriteAgentArt(HArchive archive) {
    const bool art = WriteImage(archive, CONTENT_BAR_ART, 256, 4 * BAR_ROW,
                                [](uint32_t, uint32_t y) {
                                    return y < 2 * BAR_ROW   ? CLEAR
                                           : y < 3 * BAR_ROW ? CONTENT_BAR_FILLED
                                                             : CONTENT_BAR_EMPTY;
                                }) &&
                     WriteImage(archive, CONTENT_POINTER_ART, 64, 64, [](uint32_t x, uint32_t) {
                         return x < 32 ? CLEAR : CONTENT_POINTER_COLOR;
                     });
    if (!art)
        return false;
    const MdlgenModel marker =
        StandingBox(CONTENT_ITEM_MARKER_HALF_WIDTH, 1, CONTENT_ITEM_MARKER_TEXTURE);
    const MdlgenModel item = StandingBox(5, 10, CONTENT_CHARACTER_TEXTURES[1]);
    return Write(archive, CONTENT_ITEM_MARKER, MdlgenContainer(2, MdlgenStream0(marker))) &&
           Write(archive, CONTENT_ITEM_MODEL, MdlgenContainer(2, MdlgenStream0(item))) &&
           Write(archive, CONTENT_ITEM_MARKER_TEXTURE,
                 mapgen::SolidTexture(CONTENT_ITEM_MARKER_COLOR, TEXTURE_SIDE, TEXTURE_SIDE));
}

} // namespace

bool ContentWriteCharacters(HArchive archive, std::string* error) {
    for (uint32_t i = 0; i < std::size(CONTENT_CHARACTER_MODELS); ++i) {
        const MdlgenModel model = Character(CONTENT_CHARACTER_TEXTURES[i]);
        const bool written =
            Write(archive, CONTENT_CHARACTER_MODELS[i], MdlgenContainer(2, MdlgenStream0(model))) &&
            Write(archive, CONTENT_CHARACTER_TEXTURES[i],
                  mapgen::SolidTexture(CONTENT_CHARACTER_COLORS[i], TEXTURE_SIDE, TEXTURE_SIDE));
        if (!written) {
            *error = "cannot write character " + std::to_string(CONTENT_CHARACTER_MODELS[i]);
            return false;
        }
    }
    const bool gadget =
        Write(archive, CONTENT_GADGET_MODEL, MdlgenContainer(2, MdlgenStream0(Gadget()))) &&
        Write(archive, CONTENT_GADGET_TEXTURE,
              mapgen::SolidTexture(CONTENT_GADGET_COLOR, TEXTURE_SIDE, TEXTURE_SIDE)) &&
        Write(archive, CONTENT_DROP_EFFECT_MODEL, MdlgenContainer(2, MdlgenStream0(DropEffect())));
    if (!gadget) {
        *error = "cannot write the gadget and the drop effect";
        return false;
    }
    if (!WriteAgentArt(archive)) {
        *error = "cannot write the agent view's art";
        return false;
    }
    if (!WriteItemPictures(archive)) {
        *error = "cannot write the items' pictures";
        return false;
    }
    return true;
}

std::vector<uint8_t> ContentItemPictureFile(char letter, uint32_t color) {
    constexpr uint32_t side = CONTENT_ITEM_PICTURE_SIDE;
    std::vector<uint32_t> argb(size_t(side) * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            argb[size_t(y) * side + x] = ContentGlyphIconPixel(letter, color, side, x, y);
    return TgaFile(argb, side, side);
}
