// Internals of the marked-up text control shared by the control and its markup pass: the
// instance, the records behind link buttons, the bullet art and the pass itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctltextmltag.h"

struct HandleRec;

namespace ctltextml {

constexpr uint32_t CODE_IMAGE = 0;
constexpr uint32_t CODE_LINK_IMAGE = 1;
constexpr uint32_t CODE_LINK = 2;
constexpr uint32_t IMAGE_LAYER_VALUE = 410;
constexpr uint32_t BULLET_LAYER_VALUE = 18;

// The anchor id and link text behind one link button (its user value indexes them).
struct AnchorParam {
    int32_t anchorId;
    char16_t text[CTL_TEXTML_TEXT_CHARS];
};

// The list bullet of every control.
struct Bullet {
    HandleRec* material = nullptr;
    FramePoint artSize = {0, 0};
    FramePoint viewPos = {0, 0};
    FramePoint viewSize = {0, 0}; // also the default bullet size
    FramePoint offset = {0, 0};
};

struct TextMl {
    uint32_t frameId = 0;
    std::vector<char16_t> text; // coded text and its 0, then the decoded text and its 0
    int32_t decodedStart = -1;
    uint32_t filter = 0;
    CtlTextMlStyle base = CtlTextMlDefaultStyle();
    std::vector<std::u16string> anchorTexts;
    std::vector<CtlTextMlAnchor> anchors;
    std::vector<std::unique_ptr<AnchorParam>> records;
    std::vector<HandleRec*> images; // materials of the image list

    ~TextMl();
    void CloseImages();
    bool IsDecoded() const { return decodedStart >= 0 && size_t(decodedStart) < text.size(); }
    const char16_t* Decoded() const { return IsDecoded() ? text.data() + decodedStart : u""; }
    uint32_t DecodedLength() const {
        return IsDecoded() ? uint32_t(text.size() - size_t(decodedStart) - 1) : 0;
    }
    bool Styled(uint32_t style) const { return FrameTestStyles(frameId, style) != 0; }
};

enum PassKind { PASS_PAINT, PASS_MEASURE, PASS_LAYOUT, PASS_ANCHORS };

// clang-format off
Bullet&    BulletArt();
HandleRec* MakeMaterial(const char16_t* fileName, uint32_t layerValue); // one layer over the file's texture
FramePoint RunPass(TextMl& ml, PassKind kind, const FrameRectF& area);  // the size of what was placed
// clang-format on

} // namespace ctltextml
