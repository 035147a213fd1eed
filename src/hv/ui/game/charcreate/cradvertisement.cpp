/*
 * Builds a panel of four child frames and fills the image child from an archive file picked by the
 * chapter index in the create parameter. OnCreate does all the setup in one pass: children first,
 * then text styling, then the picture, and the form last. Afterwards the class itself reacts only
 * to a click on Ok, which destroys the panel's frame. A chapter with no picture is logged and the
 * panel is still built, with no image sent to it.
 */
#include "hv/ui/game/charcreate/cradvertisement.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t PICTURES[CR_AD_CHAPTERS] = {205458, 164433, 205460};
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 0x30;
constexpr uint32_t PICTURE_OP = 7;
constexpr uint32_t PICTURE_MATERIAL_FLAGS = 0x3E0;
constexpr float PICTURE_EXTENT = 0.7802734f; // 799 of 1024 texels across
constexpr FramePoint PICTURE_SIZE = {1024, 512};
constexpr uint32_t TEXT_COMING_SOON = 181;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t STYLE_CAPTION = CTLTEXT_STYLE_CENTER;
constexpr uint32_t STYLE_PICTURE = FRAME_STYLE_FILL;
constexpr uint32_t STYLE_OK = 0x26000;
constexpr uint32_t CAPTION_COLOR = 0xFFFFFFFF;
constexpr uint32_t TEXT_STYLE = 8;
constexpr int32_t TEXT_DEPTH = 1;

// Returns a material handle that the caller must close, or null when the chapter has no picture.
HandleRec* PictureMaterial(uint32_t chapter) {
    const uint32_t file = CrAdvertisementPicture(chapter);
    if (!file) {
        LogMsgA(2, "Chapter advertisement: no picture for chapter %u", chapter);
        return nullptr;
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    HandleRec* texture = GrTextureCreateFromFile(path, PICTURE_TEXTURE_FLAGS);
    const uint32_t op = PICTURE_OP, layer = 0;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
    HandleClose(texture); // the material keeps its own reference
    return material;
}

class CrAdvertisement : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* create = reinterpret_cast<const CrAdvertisementCreate*>(msg->createParam);
        ASSERTMSG(create, "msg.createParam");
        const uint32_t picture =
            FrameCreate(m_frameId, STYLE_PICTURE, CR_AD_PICTURE, CtlImageProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_OK, CR_AD_OK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_OK)), u"Ok");
        // The text control receives the address of this one-entry array, while the Ok button above
        // receives its text pointer directly. The array lives only until OnCreate returns.
        const char16_t* caption[1] = {TextEncode(TEXT_COMING_SOON)};
        const uint32_t text = FrameCreate(m_frameId, STYLE_CAPTION, CR_AD_CAPTION, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(caption), u"ComingSoon");
        CtlTextSetColor(text, &CAPTION_COLOR);
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSetDepth(text, TEXT_DEPTH);
        const uint32_t url =
            FrameCreate(m_frameId, 0, CR_AD_URL, UiCtlUrlProc, CR_AD_URL_INDEX, u"Url");
        FrameSetTextStyle(url, TEXT_STYLE);
        FrameSetDepth(url, TEXT_DEPTH);
        // The material handle belongs to this block, so it is closed after the image message has
        // been sent. A null result skips both steps.
        if (HandleRec* material = PictureMaterial(create->chapter)) {
            const CtlImageProps props = {material, {PICTURE_EXTENT, 1.0f}, {0, 0}, PICTURE_SIZE};
            FrameSendMsg(picture, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
            HandleClose(material);
        }
        FrameApplyForm(m_frameId, u"CharCreate-AdBrisvane");
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Both the child code and the notification must match, so a click reported by the link
        // leaves the panel open.
        if (msg->childCode == CR_AD_OK && msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameDestroy(m_frameId);
    }
};

} // namespace

uint32_t CrAdvertisementProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<CrAdvertisement>(hdr, arg, out);
}

// The bound test comes before the table access: chapter 2 gives 205460, while 3 or more gives 0,
// which PictureMaterial takes as no picture.
uint32_t CrAdvertisementPicture(uint32_t chapter) {
    return chapter < CR_AD_CHAPTERS ? PICTURES[chapter] : 0;
}
