/*
 * Turns a number message into a floating model of textured glyph quads, with the causing skill's
 * icon beside it or its name as a child text. AtModelNumberInit prepares what the floaters share:
 * the glyph cells, one material per colour and the icon list. On the create message the procedure
 * makes the object, and Create builds the quads, picks a material, wraps both in a model and calls
 * Start, after which the model floater's code animates and paints it. The digit materials stay
 * with the shared state until AtModelNumberShutdown, while each floater holds its own model and
 * icon image.
 */
#include "hv/ui/game/agenttext/atmodelnumber.h"

#include <algorithm>
#include <cstdlib>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/uiicon.h"

namespace {

// In the order of the indices AtNumberMaterial returns; reordering one means reordering the other.
constexpr uint32_t DIGIT_FILES[AT_DIGIT_MATERIALS] = {265565, 265566, 265569, 265567, 265568};
constexpr uint32_t DIGIT_FORMAT = 0x101;
constexpr uint32_t DIGIT_GEOSET_FLAGS = 3;
constexpr float GLYPH = 32.0f;
// Half the glyph's width, so neighbouring quads overlap by 16 units.
constexpr float ADVANCE = 16.0f;
constexpr float NUMBER_HEIGHT = 52.0f;
constexpr float NUMBER_START_OFFSET = -20.0f;
constexpr uint32_t NAME_TEXT_STYLE = FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_CENTER |
                                     CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_MODEL;
constexpr uint32_t COLOR_FRIENDLY_SOURCE = 0xFFFFFF00;
constexpr uint32_t COLOR_OTHER_SOURCE = 0xFFFF8080;
constexpr uint32_t ALLEGIANCE_ENEMY = 3;
constexpr float ICON = 32.0f;
constexpr float ICON_GAP = 10.0f;
// Must stay the sum of ICON and ICON_GAP: Create places the icon with those two but widens the
// model by this.
constexpr float ICON_WIDTH = 42.0f; // the icon and its gap

struct Cell {
    float uL, vT, uR, vB;
};

struct NumberState {
    Cell cells[FLOATER_CHARACTERS] = {};
    bool cellsBuilt = false;
    HandleRec* materials[AT_DIGIT_MATERIALS] = {};
    HFrameImageList icons = nullptr; // the skills' icons drawn beside their numbers
};

NumberState& TheNumberState() {
    static NumberState s_state;
    return s_state;
}

// The caller owns the returned material. The texture handle is local and is closed once the
// material has been made from it.
HandleRec* DigitMaterial(uint32_t file) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(file, name);
    HandleRec* texture = GrTextureCreateFromFile(name, 0x20);
    const uint32_t op = 7, texFlags = 18;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0x3E0, 11);
    HandleCloseIfOpen(texture);
    return material;
}

} // namespace

// Can be called again at any time. The cells need no graphics device and are built once; materials
// and icons wait for a device, so a call made before there is one leaves them for a later call.
void AtModelNumberInit() {
    AtSplinesInit();
    NumberState& s = TheNumberState();
    if (!s.cellsBuilt) {
        for (uint32_t i = 0; i < FLOATER_CHARACTERS; ++i) {
            // The texture is a grid of 4 by 4 cells read row by row. The minus, cell 10, is column
            // 2 of row 2, so its corner is at (0.5, 0.5).
            const float u = float(i % 4) * 0.25f, v = float(i / 4) * 0.25f;
            s.cells[i] = {u, v, u + 0.25f, v + 0.25f};
        }
        s.cellsBuilt = true;
    }
    // The first material stands for all five, which are made together.
    if (!s.materials[0] && GrDeviceExists()) {
        for (uint32_t i = 0; i < AT_DIGIT_MATERIALS; ++i)
            s.materials[i] = DigitMaterial(DIGIT_FILES[i]);
        if (!s.icons)
            s.icons = UiIconCreateImageList(1, UI_ICON_LIST_SKILLS);
    }
}

// Clearing the pointers lets a later AtModelNumberInit make the materials and icons again, and
// tells a floater destroyed afterwards that there is no list to give its image back to. The cells
// are kept.
void AtModelNumberShutdown() {
    for (HandleRec*& material : TheNumberState().materials) {
        HandleCloseIfOpen(material);
        material = nullptr;
    }
    HandleCloseIfOpen(TheNumberState().icons);
    TheNumberState().icons = nullptr;
}

AtModelNumber::~AtModelNumber() {
    if (m_skillImage != AT_NO_IMAGE && TheNumberState().icons)
        FrameImageListFreeImage(TheNumberState().icons, m_skillImage);
}

// The skill's icon as a quad beside the digits, over the image the list keeps for it.
HandleRec* AtModelNumber::IconQuad(float x0, HandleRec** material) {
    HFrameImageList list = TheNumberState().icons;
    *material = nullptr;
    if (!list)
        return nullptr;
    // Stored in the member before anything can fail, so the destructor gives the image back even
    // when no quad comes of it.
    m_skillImage = FrameImageListAllocImage(list);
    UiIconDrawSkill(list, m_skillImage, m_skill, 0);
    FramePoint size = {}, at = {};
    *material = FrameImageListGetImage(list, m_skillImage, &size, &at);
    if (!*material)
        return nullptr;
    // The lower corners take the larger v, because texture rows run downward while the model's y
    // runs upward.
    AtDigitVertex quad[4] = {{{x0, 0, 0}, {at.x, at.y + size.y}},
                             {{x0 + ICON, 0, 0}, {at.x + size.x, at.y + size.y}},
                             {{x0, ICON, 0}, {at.x, at.y}},
                             {{x0 + ICON, ICON, 0}, {at.x + size.x, at.y}}};
    const uint16_t tri[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, DIGIT_FORMAT, quad, 6, tri, 0); // copied: flags 0
}

// Lays out the sign and digits centred on x 0. For -57 there are 3 glyphs, the size is 48 by 52,
// originX is -24, the cells are 10, 5, 7 and the quads start at x -24, -8 and 8. Zero is a single
// glyph without a sign.
void AtBuildDigits(int32_t value, AtDigits* out) {
    // Widened before taking the magnitude, since that of the lowest int32_t doesn't fit in 32
    // bits.
    const int64_t magnitude = std::llabs(int64_t(value));
    uint32_t n = 1;
    if (value != 0) {
        uint32_t digits = 0;
        for (int64_t m = magnitude; m; m /= 10)
            ++digits;
        // One more for the sign, capped because the arrays in AtDigits hold AT_DIGITS_MAX glyphs.
        n = std::min(digits + 1, AT_DIGITS_MAX);
    }
    out->count = n;
    out->size[0] = ADVANCE * float(n);
    out->size[1] = NUMBER_HEIGHT;
    out->originX = -ADVANCE / 2 * float(n);
    if (value == 0) {
        out->cells[0] = 0;
    } else {
        out->cells[0] = value < 0 ? AT_CELL_MINUS : AT_CELL_PLUS;
        int64_t m = magnitude;
        // Fills from the right, lowest digit first, and stops before cell 0, which holds the sign.
        for (uint32_t k = n - 1; k >= 1; --k) {
            out->cells[k] = uint32_t(m % 10);
            m /= 10;
        }
    }
    // The cells are still all zero if nothing has run the initialisation yet, and every glyph
    // would then sample a single point.
    if (!TheNumberState().cellsBuilt)
        AtModelNumberInit();
    for (uint32_t k = 0; k < n; ++k) {
        const Cell& c = TheNumberState().cells[out->cells[k]];
        const float x = out->originX + ADVANCE * float(k);
        AtDigitVertex* v = out->vertices + 4 * k;
        v[0] = {{x, 0, 0}, {c.uL, c.vB}};
        v[1] = {{x + GLYPH, 0, 0}, {c.uR, c.vB}};
        v[2] = {{x, GLYPH, 0}, {c.uL, c.vT}};
        v[3] = {{x + GLYPH, GLYPH, 0}, {c.uR, c.vT}};
        // Each quad has four vertices of its own, so its indices start at 4 * k.
        const uint16_t b = uint16_t(4 * k);
        const uint16_t tri[6] = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::copy(tri, tri + 6, out->indices + 6 * k);
    }
}

// Style is tested before sign, so sign and allegiance count for style 0 alone. There, 57 takes 0,
// while -57 takes 3 from an enemy or unknown source and 4 from any other; a value of 0 goes with
// the negatives.
uint32_t AtNumberMaterial(uint32_t style, int32_t value, bool sourceValid, uint32_t allegiance) {
    if (style == 2)
        return 1;
    if (style != 0)
        return 2;
    if (value >= 1)
        return 0;
    return !sourceValid || allegiance == ALLEGIANCE_ENEMY ? 3 : 4;
}

void AtModelNumber::Create(uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const auto* msg = reinterpret_cast<const AvNumberMsg*>(createParam);
    // Set before Start, which places the box with this offset and then keeps it as the base for
    // the rise.
    m_offset[1] = NUMBER_START_OFFSET;
    m_agent = msg->agent;
    m_skill = msg->skill;
    m_skillDisplay = msg->textMode;
    m_source = msg->b;
    m_style = msg->value;
    m_value = int32_t(msg->a);
    // Zero shares the curves of the negative numbers, as it shares their materials.
    m_spline = m_value > 0 ? 0 : 1;
    // The source may be absent or no longer valid; its allegiance is read just when it is valid.
    const bool sourceValid = m_source && AvValidate(m_source);
    const uint32_t allegiance = sourceValid ? AvCharGetAllegiance(m_source) : 0;
    AtDigits digits;
    AtBuildDigits(m_value, &digits);
    m_modelSize[0] = digits.size[0];
    m_modelSize[1] = digits.size[1];
    HandleRec* material =
        TheNumberState().materials[AtNumberMaterial(m_style, m_value, sourceValid, allegiance)];
    if (material) {
        // The geoset adopts both blocks.
        const size_t vertexBytes = sizeof(AtDigitVertex) * 4 * digits.count;
        const size_t indexBytes = sizeof(uint16_t) * 6 * digits.count;
        // The digits are on the stack, so the geoset gets heap copies that it can keep.
        void* vertices = MemAllocCopy(digits.vertices, vertexBytes, 0, __FILE__, __LINE__);
        auto* indices =
            static_cast<uint16_t*>(MemAllocCopy(digits.indices, indexBytes, 0, __FILE__, __LINE__));
        HandleRec* geosets[2] = {GrGeosetCreate(4 * digits.count, DIGIT_FORMAT, vertices,
                                                6 * digits.count, indices, DIGIT_GEOSET_FLAGS),
                                 nullptr};
        HandleRec* materials[2] = {material, nullptr};
        if (m_skill && m_skillDisplay == AT_NUMBER_SKILL_ICON) {
            // The digits end at size plus originX. For three glyphs that is 48 - 24 = 24, so the
            // icon starts at 34, and the model's width becomes 48 + 42 = 90.
            geosets[1] = IconQuad(m_modelSize[0] + digits.originX + ICON_GAP, &materials[1]);
            if (geosets[1])
                m_modelSize[0] += ICON_WIDTH;
        }
        m_model = GrModelCreate(geosets[1] ? 2 : 1, geosets, materials, nullptr, nullptr);
        // These handles were needed just to build the model. The icon's material is closed with
        // them, but materials[0] is not, since it belongs to the shared state and the next number
        // uses it.
        HandleCloseIfOpen(geosets[0]);
        HandleCloseIfOpen(geosets[1]);
        HandleCloseIfOpen(materials[1]);
    }
    if (m_skill && m_skillDisplay == AT_NUMBER_SKILL_NAME) {
        // An unknown source is coloured like an enemy, the same grouping AtNumberMaterial uses.
        const uint32_t colour = sourceValid && allegiance != ALLEGIANCE_ENEMY
                                    ? COLOR_FRIENDLY_SOURCE
                                    : COLOR_OTHER_SOURCE;
        const uint32_t text =
            FrameCreate(m_frame, NAME_TEXT_STYLE, AT_CHILD_TEXT, CtlTextProc, 0, nullptr);
        CtlTextSetColor(text, &colour);
        CtlTextSetText(text, msg->text ? msg->text : u"");
        FrameSendMsg75(text, AT_FLOAT_TEXT_FORMAT);
        FrameSetTextStyle(text, msg->kind);
        // Measured after the text, format and style are set, since the size depends on them.
        const FramePoint size = FrameMeasure(text, {0, 0});
        // Centres the name on the number: a text 100 wide over a number 48 wide starts at -26. The
        // number's width is read before the next line widens it.
        FrameSetPos(text, {-(size.x - m_modelSize[0]) * 0.5f, NUMBER_START_OFFSET});
        m_modelSize[0] = std::max(m_modelSize[0], size.x);
        m_modelSize[1] += size.y;
    }
    // Last, because it scales the model and sizes the box from m_modelSize, which the icon and the
    // name have just enlarged.
    Start();
}

uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The pointer is stored before Create runs, because Create makes child frames and places
        // this one, and messages sent meanwhile look the object up through it. It is stored as an
        // AtBase pointer, the type the shared code works with.
        auto* at = new AtModelNumber(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(at));
        at->Create(static_cast<const FrameCreateMsg*>(arg)->createParam);
        return 0;
    }
    return AtModelFloatProc(hdr, arg, out);
}
