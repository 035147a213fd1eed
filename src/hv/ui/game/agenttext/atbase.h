// What every agent text shares: the record that follows its agent on the screen, the anchor
// projected over the agent, the box kept inside the game view, the background materials and
// the frame procedure every family ends in (painting, hit tests, clicks and hover).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Flags of AtBase::m_flags.
constexpr uint32_t AT_FLAG_BACKGROUND = 0x1;
constexpr uint32_t AT_FLAG_STRONG = 0x2; // the darker background
constexpr uint32_t AT_FLAG_HIDDEN = 0x4;
constexpr uint32_t AT_FLAG_MONOLOG = 0x8;
constexpr uint32_t AT_FLAG_CLICKABLE = 0x10;
constexpr uint32_t AT_FLAG_HEAD = 0x20; // 12 units above the agent
constexpr uint32_t AT_FLAG_BODY = 0x40; // three quarters up the agent plus 12
constexpr uint32_t AT_FLAG_KIND = 0x80; // the kind's own meaning

constexpr uint32_t AT_CHILD_MAIN = 0;   // the line the box is centred on
constexpr uint32_t AT_CHILD_DETAIL = 1; // a label's description line
constexpr uint32_t AT_CHILD_TEXT = 2;   // a floater's text

class AtBase {
public:
    explicit AtBase(uint32_t frame) : m_frame(frame) {}
    AtBase(const AtBase&) = delete;
    AtBase& operator=(const AtBase&) = delete;
    virtual void Update(); // the anchor, then the box
    virtual ~AtBase() = default;

    // clang-format off
    bool     UpdateAnchor();                 // false: off the screen or the agent gone (hidden)
    void     SetBoxSize(float width, float height); // the box of this size over the anchor
    void     Show();
    void     Hide();
    void     PlaceFrame();                   // the frame moves to m_position
    void     PaintBackground(const FramePaintMsg* paint);
    // clang-format on

    uint32_t m_agent = 0;
    float m_position[2] = {};
    float m_box[4] = {}; // left, bottom, right, top in the game view
    float m_anchor[2] = {};
    uint32_t m_flags = 0;
    uint32_t m_frame;
    float m_offset[2] = {};
    float m_scale = 1.0f;
    uint32_t m_style = 2;
    int32_t m_value = 0;
};

// clang-format off
uint32_t AtBaseProc(const FrameMsgHdr* hdr, const void* arg, void* out);
AtBase*  AtGet(const FrameMsgHdr* hdr);      // the frame's object; null before create
void     AtBackgroundCreate();                // both must not exist yet
void     AtBackgroundDestroy();               // both must exist
HandleRec* AtBackgroundMaterial(bool strong);
// The game view's size the boxes keep inside: the frame's parent's client area.
float    AtViewWidth(uint32_t frame);
// Whether a projected point (x, y, w) lies on the screen (edges included).
bool     AtOnScreen(const float point[3]);
// The box of this size centred over the anchor plus offset, pushed inside [1, width - 1].
void     AtPlaceBox(const float anchor[2], const float offset[2], float w, float h, float width,
                    float box[4]);
// clang-format on
