// The mission picture control. It keeps no state of its own: the image child holds the
// material of the picture shown.
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/download/downloadapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t ART_MISSION_0 = 164483; // mission 0 has its own picture, not row 0's
constexpr uint32_t COLOR_NO_PICTURE = 0xFFFF00FF;
constexpr uint32_t MISSION_PIC_COLOR_CAPTION = 0xFFE6E6E6;
constexpr uint32_t TEXT_CAPTION = 691;
constexpr uint32_t STYLE_IMAGE = FRAME_STYLE_FILL;
constexpr uint32_t STYLE_CAPTION =
    FRAME_STYLE_FILL | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t DOWNLOAD_NOW = 16;
constexpr FramePoint NATURAL_SIZE = {256, 256};

// Requests the file before trying to open it as a texture, and returns null if that fails. The
// caller owns the returned material.
HandleRec* FileMaterial(uint32_t fileId) {
    DownloadRequestFiles(1, &fileId, DOWNLOAD_NOW);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    if (!texture)
        return nullptr;
    const uint32_t op = 7;
    const uint32_t transform = 402;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &transform, nullptr, nullptr, 0x3E0, 0);
    HandleClose(texture); // the material keeps its own reference
    return material;
}

uint32_t RowPicture(uint32_t mission) {
    return ConstMissionGetClientData(mission)->words[CONST_MISSION_WORD_MAP_FILE];
}

HandleRec* ColorMaterial(uint32_t argb) {
    return GrMaterialCreateColor(argb, 0x3E0, 0);
}

const UiMissionPictureSource MISSION_PIC_SYSTEM_SOURCE = {RowPicture, FileMaterial, ColorMaterial};

// Returns a reference to the pointer itself, so the test setter can assign through it.
const UiMissionPictureSource*& MissionPicSource() {
    static const UiMissionPictureSource* s_source = &MISSION_PIC_SYSTEM_SOURCE;
    return s_source;
}

// Mission 0 is answered here and does not reach the source; a result of 0 from the source means no
// picture file.
uint32_t PictureFile(uint32_t mission) {
    if (mission == 0)
        return ART_MISSION_0;
    return MissionPicSource()->pictureFile(mission);
}

// Shows a mission in child 0. The range check must precede PictureFile, which by default looks the
// mission up in the constant table.
void ShowMission(uint32_t frameId, uint32_t mission) {
    uint32_t image = FrameGetChild(frameId, 0);
    if (!image || mission >= CONST_MISSIONS)
        return; // a mission id past the table (or "none") shows nothing new
    const uint32_t file = PictureFile(mission);
    // File 0 gives a plain colour instead of a picture. A file that fails to load is different: it
    // leaves the material null, and that null is what the image receives.
    HandleRec* material = file ? MissionPicSource()->fileMaterial(file)
                               : MissionPicSource()->colorMaterial(COLOR_NO_PICTURE);
    CtlImageProps props = {material, {1, 1}, {0, 0}, NATURAL_SIZE};
    CtlImageSetMaterial(image, &props);
    // This function owns the handle from either maker and closes it after handing the material to
    // the image; the IfOpen form covers the null case.
    HandleCloseIfOpen(material);
}

// A square control with the picture as child 0 and an optional caption as child 1; style flags
// leave out the panel or the caption.
class MissionPicture : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Child code 0 is what ShowMission looks up, so the image must exist before the first
        // picture is set below.
        uint32_t image = FrameCreate(m_frameId, STYLE_IMAGE, 0, CtlImageProc, 0, nullptr);
        FrameSetDepth(image, 1);
        if (!FrameTestStyles(m_frameId, UI_MISSIONPIC_STYLE_NO_PANEL))
            FrameAddClass(image, UiCtlPanelProc, 1);
        if (!FrameTestStyles(m_frameId, UI_MISSIONPIC_STYLE_NO_CAPTION)) {
            const char16_t* caption[1] = {TextEncode(TEXT_CAPTION)};
            uint32_t text = FrameCreate(m_frameId, STYLE_CAPTION, 1, CtlTextProc,
                                        reinterpret_cast<uintptr_t>(caption), nullptr);
            FrameSetTextStyle(text, 8);
            const uint32_t color = MISSION_PIC_COLOR_CAPTION;
            CtlTextSetColor(text, &color);
        }
        // Without a create message the control starts empty and waits for UI_MISSIONPIC_MSG_SET.
        const uint32_t mission = uint32_t(msg ? msg->createParam : UI_MISSIONPIC_NONE);
        if (mission != UI_MISSIONPIC_NONE)
            ShowMission(m_frameId, mission);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // Takes the shorter side to stay square: 300 x 200 available gives 200 x 200.
        const float side = msg->availWidth < msg->availHeight ? msg->availWidth : msg->availHeight;
        *msg->desired = {side, side};
    }
};

} // namespace

// The set message is handled before the instance dispatch, since changing the picture needs only
// the frame id. The mission id travels in the pointer value of arg, which must not be
// dereferenced.
uint32_t UiMissionPictureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == UI_MISSIONPIC_MSG_SET) {
        ShowMission(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    }
    return UiCtlInstanceProc<MissionPicture>(hdr, arg, out);
}

// Null restores the system source. Pictures already shown stay as they are until the next set
// message.
void UiMissionPictureSetSourceForTest(const UiMissionPictureSource* source) {
    MissionPicSource() = source ? source : &MISSION_PIC_SYSTEM_SOURCE;
}
