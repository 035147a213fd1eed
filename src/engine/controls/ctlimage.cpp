// The picture controls: one image of a frame image list at its natural size, and a region of
// a material stretched, fitted or cropped into the frame. Both hold their own references of
// what they show and report presses, hovering and drag starts to the parent.
#include <cmath>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"

namespace {

// Both controls draw on this one layer; its bit is used to test paint requests and to invalidate
// just the picture.
constexpr uint32_t IMAGE_LAYER = 5;
constexpr uint32_t IMAGE_LAYER_BIT = 1u << IMAGE_LAYER;

// Starts from identity so that nothing left by an earlier entry is mixed into this one, then gives
// the result to the entry's slot of the model.
void DefaultTexTransform(HandleRec* model, const CtlImageTexTransform& entry) {
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, entry.matrix[0], entry.matrix[1], entry.matrix[2]);
    GrModelSetTexTransform(model, entry.slot);
}

// One function pointer is shared by all image controls. It is returned by reference, so the setter
// below can replace it, and it holds the default from first use on.
CtlImageTexTransformFunc& TexTransformFunc() {
    static CtlImageTexTransformFunc s_func = DefaultTexTransform;
    return s_func;
}

// Presses, hovering and drag starts go to the parent with the mouse record.
void NotifyMouse(const FrameMsgHdr* hdr, const void* arg) {
    uint32_t id = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_HOVER:
        id = CTL_IMAGE_NOTIFY_HOVER;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        id = CTL_IMAGE_NOTIFY_PRESS;
        break;
    case FRAME_MSG_DRAG_END:
        id = CTL_IMAGE_NOTIFY_DRAG;
        break;
    // Every other message ends here without a notice, which lets the handlers call this from their
    // default case.
    default:
        return;
    }
    FrameNotify(hdr->frameId, id, CtlArg(arg), 0);
}

struct ImageListImage {
    uint32_t frameId = 0;
    HFrameImageList list = nullptr;
    uint32_t index = CTL_IMAGE_NONE;

    // Gives back the reference taken in SetListImage; a control that never got a list has a null
    // handle here.
    ~ImageListImage() { HandleCloseIfOpen(list); }
};

void SetListImage(ImageListImage& img, const CtlImageListImage& image) {
    ASSERTMSG(image.imageList, "image.imageList");
    // The new reference is taken before the old one is closed. If the caller passes the list
    // already held, closing first could drop its last reference.
    HFrameImageList kept = HandleDuplicate(image.imageList);
    HandleCloseIfOpen(img.list);
    img.list = kept;
    img.index = image.imageIndex;
    FrameInvalidateLayers(img.frameId, IMAGE_LAYER_BIT);
}

void HandleListImage(ImageListImage& img, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        // Nothing is drawn without a list, without a chosen index, or when this paint does not ask
        // for the image layer.
        if (!img.list || img.index == CTL_IMAGE_NONE || !(paint->layers & IMAGE_LAYER_BIT))
            break;
        FrameRectF rect = {0, 0, paint->width, paint->height};
        FrameAddImage(hdr->frameId, &rect, img.list, img.index, IMAGE_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The available space is not looked at: the answer is the list's image size, or 0 by 0 as
        // long as there is nothing to show.
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = img.list && img.index != CTL_IMAGE_NONE
                            ? FrameImageListGetImageDims(img.list)
                            : FramePoint{0, 0};
        break;
    }
    case CTL_IMAGELIST_MSG_GET_IMAGE: {
        CtlImageListImage* image = CtlOut<CtlImageListImage>(out, "image");
        // The caller gets a reference of its own and has to close it; the control's reference
        // stays untouched.
        image->imageList = img.list ? HandleDuplicate(img.list) : nullptr;
        image->imageIndex = img.index;
        break;
    }
    case CTL_IMAGELIST_MSG_GET_INDEX:
        *CtlOut<uint32_t>(out, "imageIndex") = img.index;
        break;
    case CTL_IMAGELIST_MSG_SET_INDEX:
        // An index means nothing without a list, so the list must be set first. The index itself
        // travels in the pointer value of arg, not behind it.
        ASSERTMSG(img.list, "m_imageList");
        img.index = uint32_t(CtlArg(arg));
        FrameInvalidateLayers(img.frameId, IMAGE_LAYER_BIT);
        break;
    case CTL_IMAGELIST_MSG_SET_IMAGE:
        ASSERTMSG(arg, "image");
        SetListImage(img, *static_cast<const CtlImageListImage*>(arg));
        break;
    default:
        NotifyMouse(hdr, arg);
        break;
    }
}

struct Image {
    uint32_t frameId = 0;
    FramePoint natural = {0, 0};
    // Where the whole picture lies in frame coordinates, as of the last Fit. In the cover styles
    // it can reach beyond the frame, because it includes the cropped parts. Point mapping relies
    // on it.
    FrameRectF imageRect = {0, 0, 0, 0};
    HandleRec* material = nullptr;
    FramePoint texSize = {0, 0};
    FramePoint texPos = {0, 0};
    std::vector<CtlImageTexTransform> transforms;

    ~Image() { HandleCloseIfOpen(material); }
};

void SetProps(Image& img, const CtlImageProps& props) {
    // A null material is allowed and leaves the control with nothing to draw. As with the list,
    // the new reference is taken before the old one is closed.
    HandleRec* kept = props.material ? HandleDuplicate(props.material) : nullptr;
    HandleCloseIfOpen(img.material);
    img.material = kept;
    img.texSize = props.texSize;
    img.texPos = props.texPos;
    img.natural = props.naturalSize;
    FrameInvalidate(img.frameId);
    // The natural size decides what the control measures, so new properties can change the layout
    // as well as the picture.
    FrameNotifySizeChanged(img.frameId);
}

// Where the texture region goes and which part of it shows, by the fit style.
struct Placement {
    FrameRectF model;
    FramePoint texSize;
    FramePoint texPos;
};

// Computes what to draw for a frame size and, as a side effect, stores the full picture's
// rectangle in imageRect. The starting result is a plain stretch: the whole frame showing the
// whole region.
Placement Fit(Image& img, float width, float height) {
    const FrameRectF frame = {0, 0, width, height};
    Placement p = {frame, img.texSize, img.texPos};
    const bool anchored = FrameTestStyles(img.frameId, CTL_IMAGE_STYLE_COVER_ANCHORED) != 0;
    const bool centred = FrameTestStyles(img.frameId, CTL_IMAGE_STYLE_COVER) != 0;
    const bool contain = FrameTestStyles(img.frameId, CTL_IMAGE_STYLE_CONTAIN) != 0;
    img.imageRect = frame;
    // An empty frame or image has no aspect to keep: it is stretched (and draws nothing).
    if (!(anchored || centred || contain) || width <= 0 || height <= 0 || img.natural.x <= 0 ||
        img.natural.y <= 0)
        return p;
    const float frameAspect = width / height;
    const float imageAspect = img.natural.x / img.natural.y;
    // Cover is tested before contain, and anchored overrides centred wherever both are set.
    if (anchored || centred) {
        // The share of the picture that stays visible on each axis. A 200 by 100 picture in a 100
        // by 100 frame has aspect 2 against 1, so half its width and all of its height show.
        const FramePoint shown = imageAspect >= frameAspect
                                     ? FramePoint{frameAspect / imageAspect, 1}
                                     : FramePoint{1, imageAspect / frameAspect};
        // Dividing by the visible share gives the size of the uncropped picture: 100 / 0.5 = 200
        // wide in that example, which centring starts at x = -50.
        const float w = width / shown.x, h = height / shown.y;
        const float x = anchored ? 0 : (width - w) / 2, y = anchored ? 0 : (height - h) / 2;
        img.imageRect = {x, y, x + w, y + h};
        p.texSize = {img.texSize.x * shown.x, img.texSize.y * shown.y};
        // Centring skips half of the hidden share. A region 0.5 wide at 0.25 starts at 0.25 + 0.5
        // * 0.5 / 2 = 0.375; the anchored style keeps the original start.
        if (!anchored)
            p.texPos = {img.texPos.x + img.texSize.x * (1 - shown.x) / 2,
                        img.texPos.y + img.texSize.y * (1 - shown.y) / 2};
        return p;
    }
    // Contain shrinks one axis instead of cropping: the same picture keeps the full width and half
    // the height, so it lies from y = 25 to 75 with the whole region visible.
    const FramePoint scale = imageAspect >= frameAspect ? FramePoint{1, frameAspect / imageAspect}
                                                        : FramePoint{imageAspect / frameAspect, 1};
    const float w = width * scale.x, h = height * scale.y;
    img.imageRect = {(width - w) / 2, (height - h) / 2, (width + w) / 2, (height + h) / 2};
    p.model = img.imageRect;
    return p;
}

void PaintImage(Image& img, const FramePaintMsg* paint) {
    // Returning here leaves imageRect as it was, which is all zero for a control that has never
    // drawn.
    if (!img.material || !(paint->layers & IMAGE_LAYER_BIT))
        return;
    FrameNotifySizeChanged(img.frameId);
    const Placement p = Fit(img, paint->width, paint->height);
    HandleRec* model = nullptr;
    FrameAddMaterial(img.frameId, &p.model, img.material, p.texSize, p.texPos, IMAGE_LAYER, &model);
    if (!model)
        return;
    // The transforms belong to the model produced by this paint, so they are applied again each
    // time, in the order they were given.
    for (const CtlImageTexTransform& entry : img.transforms)
        TexTransformFunc()(model, entry);
    // Gives back the model reference received from FrameAddMaterial, once the transforms are set.
    FrameDrawGetOps()->release(model);
}

// Only shrinks and keeps the aspect. The height check works on the size already narrowed: 200 by
// 100 in 50 by 20 first becomes 50 by 25, then 40 by 20. The tests for zero guard the divisions.
FramePoint MeasureImage(const Image& img, FramePoint avail) {
    FramePoint size = img.natural;
    if (size.x > avail.x && size.x > 0) {
        size = {avail.x, size.y * avail.x / size.x};
    }
    if (size.y > avail.y && size.y > 0) {
        size = {size.x * avail.y / size.y, avail.y};
    }
    return size;
}

// Either side being zero counts as empty, since mapping to the image divides by both width and
// height.
bool ImageRectEmpty(const Image& img) {
    return img.imageRect.x2 - img.imageRect.x1 == 0 || img.imageRect.y2 - img.imageRect.y1 == 0;
}

void HandleImage(Image& img, const FrameMsgHdr* hdr, const void* arg) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        PaintImage(img, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = MeasureImage(img, {msg->availWidth, msg->availHeight});
        break;
    }
    // Image points run from 0 to 1 with y counted against the frame's y: a point with y = 1 lands
    // on y1 and one with y = 0 on y2.
    case CTL_IMAGE_MSG_TO_FRAME: {
        const CtlImagePointMsg* msg = static_cast<const CtlImagePointMsg*>(arg);
        const FrameRectF& r = img.imageRect;
        *msg->result = {msg->point.x * (r.x2 - r.x1) + r.x1,
                        (1 - msg->point.y) * (r.y2 - r.y1) + r.y1};
        break;
    }
    // The inverse of the mapping above. Points outside the picture give values below 0 or above 1;
    // nothing is clamped.
    case CTL_IMAGE_MSG_TO_IMAGE: {
        const CtlImagePointMsg* msg = static_cast<const CtlImagePointMsg*>(arg);
        const FrameRectF& r = img.imageRect;
        *msg->result = ImageRectEmpty(img) ? FramePoint{0, 0}
                                           : FramePoint{(msg->point.x - r.x1) / (r.x2 - r.x1),
                                                        1 - (msg->point.y - r.y1) / (r.y2 - r.y1)};
        break;
    }
    case CTL_IMAGE_MSG_SET_IMAGE:
        ASSERTMSG(arg, "prop");
        SetProps(img, *static_cast<const CtlImageProps*>(arg));
        break;
    case CTL_IMAGE_MSG_SET_TEX_TRANSFORMS: {
        const CtlImageTexTransforms* msg = static_cast<const CtlImageTexTransforms*>(arg);
        // The entries are copied, so the sender's array need not outlive the message. A count of 0
        // clears the list.
        img.transforms.assign(msg->entries, msg->entries + msg->count);
        FrameInvalidate(img.frameId);
        break;
    }
    default:
        NotifyMouse(hdr, arg);
        break;
    }
}

} // namespace

// Passing null brings back the default function.
void ICtlImageSetTexTransformFunc(CtlImageTexTransformFunc func) {
    TexTransformFunc() = func ? func : DefaultTexTransform;
}

uint32_t CtlImageListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The frame's slot must still be empty, or the object already stored there would be lost.
        ASSERTMSG(hdr->param && !*hdr->param, "!obj");
        ImageListImage* img = CtlSlotCreate<ImageListImage>(hdr);
        // The id has to be stored before the image is set, because SetListImage invalidates the
        // frame through it.
        img->frameId = hdr->frameId;
        // Mouse input starts switched off; the owner turns it on with the same call if it wants
        // notices.
        FrameSetMouseFlags(hdr->frameId, 0, ICTL_MOUSE_FLAGS_ALL);
        uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        if (param)
            SetListImage(*img, *reinterpret_cast<const CtlImageListImage*>(param));
        break;
    }
    case FRAME_MSG_DESTROY:
        ASSERTMSG(CtlSlotGet<ImageListImage>(hdr), "obj");
        CtlSlotDestroy<ImageListImage>(hdr);
        break;
    default:
        if (ImageListImage* img = CtlSlotGet<ImageListImage>(hdr))
            HandleListImage(*img, hdr, arg, out);
        // A notice to the parent can end with this frame being destroyed. The default procedure
        // must then not run on it, and img is gone as well.
        if (hdr->frameId && !FrameIsValid(hdr->frameId))
            return 0;
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// It has no base class and passes nothing on: what it does not handle ends here.
uint32_t CtlImageProc(const FrameMsgHdr* hdr, const void* arg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        Image* img = CtlSlotCreate<Image>(hdr);
        img->frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, ICTL_MOUSE_FLAGS_ALL);
        uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        if (param)
            SetProps(*img, *reinterpret_cast<const CtlImageProps*>(param));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Image>(hdr);
        return 0;
    // Messages reach HandleImage only if they are listed here, so a new one needs a case in both
    // switches.
    case FRAME_MSG_PAINT:
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_HOVER:
    case FRAME_MSG_DRAG_END:
    case CTL_IMAGE_MSG_TO_FRAME:
    case CTL_IMAGE_MSG_TO_IMAGE:
    case CTL_IMAGE_MSG_SET_IMAGE:
    case CTL_IMAGE_MSG_SET_TEX_TRANSFORMS:
        if (Image* img = CtlSlotGet<Image>(hdr))
            HandleImage(*img, hdr, arg);
        return 0;
    default:
        return 0;
    }
}

void CtlImageListGetImage(uint32_t frameId, HFrameImageList* list, uint32_t* index) {
    ASSERTMSG(frameId, "frameId");
    // These values stand if the frame does not answer, so the caller then gets a null list and
    // CTL_IMAGE_NONE.
    CtlImageListImage image = {nullptr, CTL_IMAGE_NONE};
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, &image);
    // With a list pointer the new reference passes to the caller, who must close it. Without one
    // it is closed here, or it would leak.
    if (list)
        *list = image.imageList;
    else
        HandleCloseIfOpen(image.imageList);
    if (index)
        *index = image.imageIndex;
}

uint32_t CtlImageListGetIndex(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t index = CTL_IMAGE_NONE;
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, &index);
    return index;
}

// The control takes its own reference, so the caller keeps and still has to close the one passed
// in.
void CtlImageListSetImage(uint32_t frameId, HFrameImageList list, uint32_t index) {
    ASSERTMSG(frameId, "frameId");
    CtlImageListImage image = {list, index};
    FrameSendMsg(frameId, CTL_IMAGELIST_MSG_SET_IMAGE, &image, nullptr);
}

void CtlImageSetImage(uint32_t frameId, HandleRec* material, const FramePoint* naturalSize,
                      const FramePoint* texSize, const FramePoint* texPos) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(naturalSize, "naturalSize");
    ASSERTMSG(texSize, "texSize");
    ASSERTMSG(texPos, "texPos");
    // The record's order differs from the parameters': natural size comes last. All but the
    // material are the same type, so a mix-up would compile.
    CtlImageProps props = {material, *texSize, *texPos, *naturalSize};
    FrameSendMsg(frameId, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
}

// Sends the same message as CtlImageSetImage, for callers that already have a filled record.
void CtlImageSetMaterial(uint32_t frameId, const CtlImageProps* props) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(props, "prop");
    FrameSendMsg(frameId, CTL_IMAGE_MSG_SET_IMAGE, props, nullptr);
}
