// The controls and frame classes the store's pages share: the image button of the navigation bar
// and the category tabs, the page art, the hover highlight, the error line of the checkout pages,
// the filter that keeps '<' and '>' out of the store's edit fields, the picture that flies into
// the cart, and the store's click sound.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "hv/ui/controls/uictlinstance.h"

// Messages and notifications of the image button.
enum : uint32_t {
    STORE_BUTTON_MSG_PRESS = 70,
    STORE_BUTTON_MSG_GLOW = 71,   // flag
    STORE_BUTTON_MSG_SELECT = 72, // flag
    STORE_BUTTON_NOTIFY_CLICK = 6,
    STORE_ERROR_LINE_MSG_SET = 70, // flag: the warning image when set
};

// Image button styles choosing its image list.
enum : uint32_t {
    STORE_BUTTON_TAB_LEFT = 0x1000,
    STORE_BUTTON_TAB_RIGHT = 0x10000,
    STORE_BUTTON_EXIT = 0x2000,
    STORE_BUTTON_CART = 0x4000,
    STORE_BUTTON_CHECKOUT = 0x8000,
};

// The fly-to-cart popup's create record (floats but the first word).
struct StoreFlyToCart {
    uint32_t fileId;
    float startX, startY;
    float startW, startH;
    float endX, endY;
    float unused;
    float endSide;
};

constexpr uint32_t STORE_SOUND_CLICK = 175330;
constexpr uint32_t STORE_ART_ICON = 200559; // the 16 x 16 store icon

// A window whose layout and measure share one walk of its children: Arrange places them, or with
// `used` set only adds up the room they take.
class StoreArrangedInstance : public UiCtlInstance {
public:
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight, nullptr);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint used = {};
        Arrange(msg->availWidth, msg->availHeight, &used);
        *msg->desired = used;
    }

protected:
    virtual void Arrange(float width, float height, FramePoint* used) = 0;
};

// clang-format off
uint32_t StoreButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: coded text
uint32_t StoreFrameArtClass(const FrameMsgHdr* hdr, const void* arg, void* out);  // class parameter bit 0: the editable art
uint32_t StoreHoverClass(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreBadgeProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // create: const uint32_t* flag
uint32_t StoreErrorLineProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: const uint32_t* text id
uint32_t StoreKeyFilterProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // a class over an edit
uint32_t StoreFlyToCartProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: StoreFlyToCart*
uint32_t StoreCategoriesProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the two category tabs
uint32_t StoreIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // the 16 x 16 store icon
// Layout and measure share one walk of the margins: with `used` set nothing moves and the room
// taken adds up there.
void     StorePlace(uint32_t child, uint32_t flags, FrameRectF* margins, FramePoint* used,
                    FrameMarginsParams* params = nullptr);
void     StoreInset(float amount, uint32_t edges, FrameRectF* margins, FramePoint* used);
// A frame placed at pos and size unless it sits there already (placing queues a new layout).
void     StoreSetRect(uint32_t frameId, FramePoint pos, FramePoint size);
void     StoreClickSound();
// A one-layer material of the art; adjust dims and desaturates a copy of its own.
HGrMaterial StoreArtMaterial(const char16_t* artPath, uint32_t adjust);
// Which image list a button of these styles draws from (0-4).
uint32_t StoreButtonListOf(uint32_t styles);
// clang-format on
