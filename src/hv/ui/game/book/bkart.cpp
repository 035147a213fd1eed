// The book views' shared art: the material of each art row for the open book's type, the
// page icon, the shadow strips, the corner art, the skinned scroll bar and the text classes.
#include <array>
#include <utility>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "hv/composite/cpsapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookint.h"
#include "hv/ui/uiapi.h"

namespace {

// Builds the materials a book view paints with and supplies the frame procedures for the parts
// that carry that art. BookArtInit fills one shared table with the rows that match the opened
// book's type, so the table serves one type at a time. The paint code asks BookArtIsBuilt first,
// takes a duplicate handle, draws with it and closes the duplicate, which leaves the table's own
// handle in place. A row that was not built is skipped instead of drawn. The scroll bar stands
// apart from the table: it uses its own image list and file ids, and BookViewProc plugs it into a
// view.
struct ArtRow {
    FramePoint size;
    uint32_t types; // bit t: built for book type t
    uint32_t file;
};

// The position in this table is the art number that callers pass, so rows cannot be reordered
// without changing constants such as ART_SHADOW_A, ART_SHADOW_B and ART_CORNER. Reading the masks:
// 2 is bit 1 (type 1), 1 is bit 0 (type 0), 3 covers both, and 8 is bit 3 (type 3). No row has bit
// 2, so type 2 builds nothing from here.
constexpr ArtRow ART_FILES[BOOK_ART_FILES] = {
    {{256, 512}, 2, 332762}, {{128, 512}, 2, 329763}, {{64, 64}, 2, 335309},
    {{256, 512}, 1, 329742}, {{256, 512}, 1, 329744}, {{128, 128}, 1, 329765},
    {{256, 512}, 3, 329746}, {{512, 512}, 8, 329768}, {{128, 512}, 1, 332766},
    {{128, 512}, 1, 332768}, {{64, 64}, 1, 332770}};

constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_FLAGS_DIMMED = 112;
constexpr uint32_t TEX_OP = 7;
constexpr uint32_t LAYER_FLAGS = 402;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t ART_CORNER = 10;
constexpr uint32_t ART_SHADOW_A = 8;
constexpr uint32_t ART_SHADOW_B = 9;
constexpr uint32_t CORNER_LAYER = 1;
constexpr FramePoint ICON_SIZE = {64, 64};
constexpr FramePoint PICTURE_SIZE = {240, 330};
// The share of the texture that the picture covers, as fractions: 240 / 256 = 0.9375 and 330 / 512
// = 0.64453125. It has to change together with PICTURE_SIZE.
constexpr FramePoint PICTURE_EXTENT = {0.9375f, 0.64453125f};
constexpr uint32_t ICON_IMAGE = 0;
constexpr uint32_t ICON_IMAGE_STYLE =
    FRAME_STYLE_FILL | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ICON_FILL = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
constexpr uint32_t ICON_MEASURE = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER;
constexpr uint32_t SCROLL_ARROWS = 329770;
constexpr uint32_t SCROLL_TRACK = 329771;
constexpr uint32_t SCROLL_THUMB = 329772;

// Returned by reference so that init and release edit the same slots; a null slot means the row is
// not built.
std::array<HandleRec*, BOOK_ART_FILES>& Materials() {
    static std::array<HandleRec*, BOOK_ART_FILES> s_materials = {};
    return s_materials;
}

// Takes over the texture handle: it is closed here once the material exists, so a caller must not
// use or close it afterwards. The returned material belongs to the caller.
HandleRec* FileMaterial(HandleRec* texture) {
    const uint32_t op = TEX_OP, layer = LAYER_FLAGS;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, MATERIAL_FLAGS, 0);
    HandleCloseIfOpen(texture);
    return material;
}

// The returned handle belongs to the caller, which normally passes it straight to FileMaterial to
// be closed there.
HandleRec* FileTexture(uint32_t file, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    return GrTextureCreateFromFile(path, flags);
}

// One list serves all book scroll bars. It is opened at class start and closed at class shutdown,
// and it is returned by reference because both calls need its address.
HFrameImageList& ScrollArrows() {
    static HFrameImageList s_btnImage = nullptr;
    return s_btnImage;
}

// The page icon's picture child, told its material, region and size.
void IconSet(uint32_t frameId, const BookIconMsg& msg) {
    const uint32_t image = FrameGetChild(frameId, ICON_IMAGE);
    if (!image)
        return;
    // A page without art (file 0) shows an empty icon.
    HandleRec* texture =
        !msg.file      ? nullptr
        : msg.fromFile ? FileTexture(msg.file, msg.dimmed ? TEXTURE_FLAGS_DIMMED : TEXTURE_FLAGS)
                       : CompositeLoadTexture(msg.file);
    // Textures from both sources are adjusted here when dimmed. A file texture was also loaded
    // with the dimmed flags, which are the plain 48 plus 64.
    if (texture && msg.dimmed)
        GrTextureAdjust(texture, 0, 1, 0, 0.3f, 0.8f);
    // FileMaterial closes the texture, so from here on only the material needs releasing. A null
    // material is still passed on, which is how an earlier picture gets replaced by an empty one.
    HandleRec* material = texture ? FileMaterial(texture) : nullptr;
    // Mode 0 shows the whole texture at 64 by 64, mode 1 shows the picture part at 240 by 330, and
    // another mode leaves size and region at zero.
    FramePoint size = {0, 0}, region = {0, 0};
    if (msg.mode == 0)
        size = ICON_SIZE, region = {1, 1};
    else if (msg.mode == 1)
        size = PICTURE_SIZE, region = PICTURE_EXTENT;
    const FramePoint origin = {0, 0};
    CtlImageSetImage(image, material, &size, &region, &origin);
    HandleCloseIfOpen(material);
}

} // namespace

// Releasing first keeps a second call from leaking handles and clears rows that the new type does
// not use. The type is a shift count on a 32-bit mask, so it must be below 32.
void BookArtInit(uint32_t bookType) {
    BookArtRelease();
    // The shift binds before the AND. For type 1, row 6 gives 3 >> 1 & 1 = 1 and is built, while
    // row 3 gives 1 >> 1 & 1 = 0 and stays null.
    for (uint32_t art = 0; art < BOOK_ART_FILES; ++art)
        if (ART_FILES[art].types >> bookType & 1)
            Materials()[art] = FileMaterial(FileTexture(ART_FILES[art].file, TEXTURE_FLAGS));
}

// Each slot is nulled after closing, so BookArtIsBuilt turns false and a repeated call finds no
// stale handle.
void BookArtRelease() {
    for (HandleRec*& material : Materials()) {
        HandleCloseIfOpen(material);
        material = nullptr;
    }
}

// The range test comes before the lookup, so an art number past the table simply yields false.
bool BookArtIsBuilt(uint32_t art) {
    return art < BOOK_ART_FILES && Materials()[art];
}

// The row must be built, so callers check BookArtIsBuilt first. The result is a duplicate that the
// caller has to close; closing it leaves the table's handle alone.
HandleRec* BookArtGetMaterial(uint32_t art) {
    ASSERTMSG(art < Materials().size(), "file < arrsize(m_materials)");
    ASSERTMSG(Materials()[art], "m_materials[file]");
    return HandleDuplicate(Materials()[art]);
}

// Reads the constant table, so it also answers for rows that are not built for the open book.
FramePoint BookArtGetSize(uint32_t art) {
    ASSERTMSG(art < BOOK_ART_FILES, "file < ART_FILES");
    return ART_FILES[art].size;
}

uint32_t BookArtGetFile(uint32_t art) {
    ASSERTMSG(art < BOOK_ART_FILES, "file < ART_FILES");
    return ART_FILES[art].file;
}

// The extent is the fraction of the texture to show. The letter sheet, for example, passes 400/512
// by 500/512 for its 512 by 512 row.
void BookArtPaint(uint32_t frameId, uint32_t art, const FrameRectF& rect, FramePoint extent) {
    if (!BookArtIsBuilt(art))
        return;
    HandleRec* material = BookArtGetMaterial(art);
    FrameAddMaterial(frameId, &rect, material, extent, {0, 0}, 0, nullptr);
    HandleClose(material);
}

// The corner is a 64 by 64 box measured from the rect's edges. With x1 = 0 the left one runs from
// x 60 to -4, overhanging the edge by 4; with x2 = 500 the right one runs from 436 to 500.
void BookArtDrawCorner(uint32_t frameId, const FrameRectF& rect, bool left) {
    if (!BookArtIsBuilt(ART_CORNER))
        return;
    // A mirrored corner runs from right to left: its x range is given reversed.
    const FrameRectF corner = left
                                  ? FrameRectF{rect.x1 + 60, rect.y1 + 2, rect.x1 - 4, rect.y1 + 66}
                                  : FrameRectF{rect.x2 - 64, rect.y1 + 2, rect.x2, rect.y1 + 66};
    HandleRec* material = BookArtGetMaterial(ART_CORNER);
    FrameAddMaterial(frameId, &corner, material, {1, 1}, {0, 0}, CORNER_LAYER, nullptr);
    HandleClose(material);
}

// The shadow strips of a turning sheet; message 70 points at the mirror flag.
uint32_t BookShadowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Two values are kept per frame: the art number in the user data, and the mirror flag in the
    // parameter word.
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // A nonzero create parameter selects row 9, zero selects row 8. The choice is fixed for
        // the life of the frame.
        FrameSetUserData(hdr->frameId, static_cast<const FrameCreateMsg*>(arg)->createParam
                                           ? ART_SHADOW_B
                                           : ART_SHADOW_A);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case BOOK_SHADOW_MSG_MIRROR: {
        const auto* flag = static_cast<const uint32_t*>(arg);
        // A null pointer counts as not mirrored, and other nonzero values become 1, so the
        // comparison below repaints only on a real change.
        const uintptr_t mirrored = flag && *flag ? 1 : 0;
        if (*hdr->param != mirrored) {
            *hdr->param = mirrored;
            FrameInvalidate(hdr->frameId);
        }
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        const uint32_t art = FrameGetUserData(hdr->frameId);
        if (!BookArtIsBuilt(art))
            break;
        FrameRectF rect = paint->client;
        // Exchanging the x edges gives the strip a reversed x range, which draws it mirrored.
        if (*hdr->param)
            std::swap(rect.x1, rect.x2);
        HandleRec* material = BookArtGetMaterial(art);
        FrameAddMaterial(hdr->frameId, &rect, material, {1, 1}, {0, 0}, 0, nullptr);
        HandleClose(material);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// A frame around one picture child. It starts out empty and gets its art through
// BOOK_ICON_MSG_SET; the collection uses it both in its slots and as the image under the cursor
// during a drag.
uint32_t BookPageIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t image =
            FrameCreate(hdr->frameId, ICON_IMAGE_STYLE, ICON_IMAGE, CtlImageProc, 0, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t image = FrameGetChild(hdr->frameId, ICON_IMAGE))
            FramePlaceInMargins(image, ICON_FILL, &margins, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
        // Stays zero when there is no picture child, so the icon then asks for no space.
        FramePoint occupied = {0, 0};
        if (const uint32_t image = FrameGetChild(hdr->frameId, ICON_IMAGE))
            FrameMeasureInMargins(image, ICON_MEASURE, &margins, &occupied, nullptr);
        *msg->desired = occupied;
        return 0;
    }
    // A null argument changes nothing but still counts as handled.
    case BOOK_ICON_MSG_SET:
        if (arg)
            IconSet(hdr->frameId, *static_cast<const BookIconMsg*>(arg));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The scroll bar draws its elements from the book's own art.
uint32_t BookScrollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlScrollProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        // Four 16 by 16 images fill the 64 by 16 strip; BookScrollArrowImage defines their order.
        UiCtlImageListOpen(&ScrollArrows(), "!s_btnImage", 17, {16, 16}, {64, 16}, SCROLL_ARROWS,
                           4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&ScrollArrows());
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Elements are numbered from 1, so the initial 0 matches neither arrow if the query writes
        // nothing.
        uint32_t pushed = 0;
        FrameSendMsg(hdr->frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &pushed);
        switch (msg->element) {
        case 1:
        case 2:
            FrameAddImage(hdr->frameId, &msg->rect, ScrollArrows(),
                          BookScrollArrowImage(msg->element, pushed == msg->element), msg->layer,
                          msg->model);
            return 0;
        case 3:
            UiCtlAddArt(hdr->frameId, msg->rect, SCROLL_TRACK, {16, 16}, TEX_OP, 0, msg->layer,
                        msg->model);
            return 0;
        case 4: {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(SCROLL_THUMB, path);
            FrameAddArtNineSliceThirds(hdr->frameId, &msg->rect, path, {16, 16}, TEX_OP, 0,
                                       msg->layer, msg->model);
            return 0;
        }
        default:
            break;
        }
        break;
    }
    case CTL_SCROLL_MSG_SKIN_SIZES: {
        // The asker must supply room for two floats in out.
        float* sizes = static_cast<float*>(out);
        sizes[0] = 16, sizes[1] = 16;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The strip holds idle images first, then pushed ones: 0 and 2 for element 2, 1 and 3 for element
// 1. Values other than 1 are treated as element 2.
uint32_t BookScrollArrowImage(uint32_t element, bool pushed) {
    if (element == 1)
        return pushed ? 3 : 1;
    return pushed ? 2 : 0;
}

// A standard view with one change: when asked for a scroll skin it answers with BookScrollProc.
uint32_t BookViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, UiCtlViewProc);
        return 0;
    case CTL_VIEW_MSG_SCROLL_SKIN:
        *static_cast<FrameProc*>(out) = BookScrollProc;
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

namespace {

// The shared body of the four text classes. The base must be the same for each message of a class,
// because it is reported once in the base query and tested again at creation.
uint32_t StyledText(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t style,
                    FrameProc base) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, base);
        return 0;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, style);
        // Only the markup classes lose their mouse flags; plain text keeps those of its base.
        if (base == CtlTextMlProc)
            FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

} // namespace

uint32_t BookTextTitleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return StyledText(hdr, arg, out, 13, CtlTextProc);
}

uint32_t BookTextHeadProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return StyledText(hdr, arg, out, 14, CtlTextProc);
}

uint32_t BookTextSmallProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return StyledText(hdr, arg, out, 12, CtlTextProc);
}

// Has the same style number as the small text but sits on the markup control, so its content is
// set with CtlTextMlSetText, as the letter page does.
uint32_t BookMarkupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return StyledText(hdr, arg, out, 12, CtlTextMlProc);
}
