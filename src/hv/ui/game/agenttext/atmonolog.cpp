/*
 * Shows what an agent says in a balloon. A hidden text control decodes the coded text and notifies
 * the balloon, which copies the result, cleans it, shows itself and asks to be measured and
 * painted. The decoded text is also kept uncleaned, so a new filter level starts from the full
 * wording. One timer, set at creation or after decoding, starts the fade. The frame procedure
 * passes messages it does not finish to the base procedure.
 */
#include "hv/ui/game/agenttext/atmonolog.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/chat/ctapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/uicapture.h"

namespace {

// The options' broadcast of a new chat filter level {level}; the shell names it.
constexpr uint32_t MSG_FILTER_LEVEL = 0x1000013D;
constexpr uint32_t SPEECH_STYLE = FRAME_STYLE_HIDDEN | CTLTEXT_STYLE_MODEL;
constexpr uint32_t FADE_TIMER = 0;
constexpr uint32_t FADE_DESTROY = 1;
constexpr float FADE_SECONDS = 1.0f;
constexpr float READ_BASE = 1.0f, READ_PER_CHAR = 0.075f;
constexpr uint32_t CLASS_FLAG_MONOLOG = 0x1;
constexpr float INSET_SIDE = 4, INSET_BOTTOM = 10, INSET_TOP = 4;
constexpr uint32_t BALLOON_FORMAT = 0x101;

struct BalloonVertex {
    float position[3];
    float uv[2];
};

} // namespace

// Works in place, and the order matters: markup goes first so that the filter sees plain words,
// and shortening comes last so that the limit applies to the filtered text.
void AtCleanText(std::u16string* text, unsigned level, bool shorten) {
    std::u16string& t = *text;
    // Link details: "[name;details]" shows as "[name]".
    for (size_t at = 0;;) {
        const size_t open = t.find(u'[', at);
        if (open == t.npos)
            break;
        const size_t semi = t.find(u';', open);
        if (semi == t.npos)
            break;
        const size_t close = t.find(u']', semi);
        // An empty name or empty details ends the scan, as an unclosed link does, and later links
        // stay as they are.
        if (close == t.npos || semi == open + 1 || close == semi + 1)
            break;
        // "[Sword;12]" has its semicolon at 6 and its bracket at 9, so three characters go and the
        // search resumes at 7, just past the bracket.
        t.erase(semi, close - semi);
        at = semi + 1;
    }
    // Paragraph tags, up to the first other tag.
    for (size_t at = 0; (at = t.find(u'<', at)) != t.npos;) {
        if (t.compare(at, 3, u"<p>") != 0)
            break;
        // The position stays put, so a tag directly behind the erased one is found next.
        t.erase(at, 3);
    }
    // The filter edits a zero-ended buffer; the resize afterwards cuts the string at its first
    // zero, which also drops the one added here.
    t.push_back(0);
    ChatFilterCheck(t.data(), level);
    t.resize(std::char_traits<char16_t>::length(t.c_str()));
    // A text of exactly 31 characters stays whole; one of 32 or more is cut.
    if (shorten && t.size() > AT_MONOLOG_SHORT)
        t = t.substr(0, AT_MONOLOG_SHORT - 3) + u"...";
}

// Twenty characters stay for 1 + 20 * 0.075 = 2.5 seconds.
float AtDisplaySeconds(const std::u16string& text) {
    return READ_BASE + READ_PER_CHAR * float(text.size());
}

// The tail is 8 units wide, so 4 is taken off to centre it on the anchor. An anchor at 150 over a
// frame at 100, with box width 80 and width 88, gives 50 and then 46. The upper bound leaves room
// for the tail and a 4 unit corner; the lower bound is applied last and wins when the balloon is
// too narrow for both.
float AtBalloonTail(float anchorX, float frameX, float boxWidth, float width) {
    const float t = std::max(std::min(anchorX - frameX, boxWidth), 0.0f);
    return std::max(std::min(t - 4, width - 12), 4.0f);
}

void AtMonolog::Create(const AtMonologMsg* r) {
    ASSERTMSG(r, "msg.createParam");
    m_agent = r->agent;
    if (r->shorten)
        m_flags |= AT_FLAG_MONOLOG;
    // A given time counts from creation, before the text has decoded. The flag tells OnDecoded not
    // to replace this timer with one based on length.
    if (r->milliseconds) {
        FrameSetTimer(m_frame, FADE_TIMER, float(r->milliseconds) / 1000);
        m_flags |= AT_FLAG_KIND;
    }
    // This child serves to decode the text and stays hidden; Paint draws the words from m_text.
    const uint32_t speech =
        FrameCreate(m_frame, SPEECH_STYLE, AT_CHILD_SPEECH, CtlTextProc, 0, nullptr);
    CtlTextSetText(speech, r->text ? r->text : u"");
    CtlTextSetModelColor(speech, 0xFFFFFFFF);
    FrameRegisterMsg(m_frame, MSG_FILTER_LEVEL);
    FrameEnable(m_frame, 0);
    m_flags |= AT_FLAG_HEAD;
}

void AtMonolog::OnDecoded() {
    CtlTextGetDecodedText(FrameGetChild(m_frame, AT_CHILD_SPEECH), &m_text);
    // Copied before cleaning, which cannot be undone.
    m_rawText = m_text;
    AtCleanText(&m_text, PrefGetChatFilterLevel(), m_flags & AT_FLAG_MONOLOG);
    // The length is taken after cleaning, so a shortened text of 31 characters gets 3.325 seconds.
    if (!(m_flags & AT_FLAG_KIND))
        FrameSetTimer(m_frame, FADE_TIMER, AtDisplaySeconds(m_text));
    Show();
    FrameInvalidate(m_frame);
    const FramePoint size = Measure({AT_MONOLOG_MAX_WIDTH, AT_MONOLOG_MAX_WIDTH});
    UiInputNoteSpeech(m_agent, uint32_t(m_text.size()), size.x, size.y);
}

// Before decoding both strings are empty and there is nothing to redo. The timer keeps running as
// it was set, even if the new text has another length.
void AtMonolog::OnFilterLevel(unsigned level) {
    if (m_text.empty() || m_rawText.empty())
        return;
    m_text = m_rawText;
    AtCleanText(&m_text, level, m_flags & AT_FLAG_MONOLOG);
    FrameInvalidate(m_frame);
}

// The width is capped before measuring, and 2 units are added both ways. An empty text asks for no
// room.
FramePoint AtMonolog::Measure(FramePoint avail) {
    avail.x = std::min(avail.x, AT_MONOLOG_MAX_WIDTH);
    if (m_text.empty())
        return {0, 0};
    const FrameRectF rect = {0, 0, avail.x, avail.y};
    const FramePoint size = FrameMeasureText(m_frame, m_text.c_str(), -1, &rect, 0, -1, 0, nullptr);
    return {size.x + 2, size.y + 2};
}

// Builds the balloon as one textured grid of 6 by 4 points, then adds the text over it. The
// corners and the tail column keep their size while the columns between them stretch.
void AtMonolog::Paint(const FramePaintMsg* paint) {
    if (!(paint->layers & 1))
        return;
    const FrameRectF& r = paint->frame;
    const float a = AtBalloonTail(m_anchor[0], m_position[0], m_box[2] - m_box[0], r.x2 - r.x1);
    // For a frame from 0 to 100 and a tail at 46 the columns fall at 0, 4, 46, 54, 96 and 100.
    const float xs[6] = {r.x1, r.x1 + 4, r.x1 + a, r.x1 + a + 8, r.x2 - 4, r.x2};
    const float us[6] = {0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1};
    // Rows run from the top edge down. The last strip is 10 units tall, matches the bottom inset
    // and holds the tail.
    const float ys[4] = {r.y2, r.y2 - 4, r.y1 + 10, r.y1};
    const float vs[4] = {0, 0.0625f, 0.84375f, 1};
    auto* vertices =
        static_cast<BalloonVertex*>(MemAlloc(sizeof(BalloonVertex) * 24, 0, __FILE__, __LINE__));
    // Points are stored column by column, so point (c, row) is at 4 * c + row. The index loop
    // below relies on this.
    for (int c = 0; c < 6; ++c)
        for (int row = 0; row < 4; ++row)
            vertices[4 * c + row] = {{xs[c], ys[row], 0}, {us[c], vs[row]}};
    auto* indices = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * 90, 0, __FILE__, __LINE__));
    int n = 0;
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t c = 0; c < 5; ++c) {
            const uint16_t k = uint16_t(4 * c + row);
            // Two triangles a cell: the first cell gives 0, 4, 5 and 0, 5, 1. Fifteen cells of six
            // indices make the 90.
            const uint16_t tri[6] = {k, uint16_t(k + 4), uint16_t(k + 5),
                                     k, uint16_t(k + 5), uint16_t(k + 1)};
            for (uint16_t i : tri)
                indices[n++] = i;
        }
    // Without a device no geoset adopts the two buffers, so they are freed here. In the other
    // branch the adopt flags hand them over, and freeing them here would release them twice.
    if (!GrDeviceExists()) {
        MemFree(vertices);
        MemFree(indices);
    } else {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(AT_FILE_BALLOON, name);
        HandleRec* texture = GrTextureCreateFromFile(name, 0x30);
        const uint32_t op = 7, second = 402;
        HandleRec* material =
            GrMaterialCreate(1, &texture, &op, &second, nullptr, nullptr, 0x3E0, 0);
        HandleRec* geoset = GrGeosetCreate(24, BALLOON_FORMAT, vertices, 90, indices,
                                           GR_GEOSET_ADOPT_VERTICES | GR_GEOSET_ADOPT_INDICES);
        HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        // The frame's opacity becomes the top byte of the colour: 0.5 gives floor(127.5) = 127.
        const uint32_t alpha = uint32_t(std::floor(FrameGetOpacity(m_frame) * 255));
        GrModelSetColor(model, alpha << 24 | 0xFFFFFF);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        FrameAddModels(m_frame, 1, &model, 0);
        // Each paint makes its own handles, so they are closed once the model has been given to
        // the frame.
        for (HandleRec* h : {texture, material, geoset, model})
            HandleCloseIfOpen(h);
    }
    if (!m_text.empty()) {
        // The text rectangle starts at zero and keeps just the client area's width and height.
        const FrameRectF client = {0, 0, paint->client.x2 - paint->client.x1,
                                   paint->client.y2 - paint->client.y1};
        FrameAddText(m_frame, m_text.c_str(), -1, &client, 0, -1, 0, 0xFFFFFFFF, nullptr, nullptr,
                     6);
    }
}

uint32_t AtMonologProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    auto* at = static_cast<AtMonolog*>(AtGet(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        if (query->baseFlags)
            *query->baseFlags |= CLASS_FLAG_MONOLOG;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        auto* monolog = new AtMonolog(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(monolog));
        monolog->Create(reinterpret_cast<const AtMonologMsg*>(
            static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The parameter is cleared before the base procedure sees the message, so the deleted
        // object is not reached through it.
        delete at;
        *hdr->param = 0;
        break;
    case FRAME_MSG_PAINT:
        if (at)
            at->Paint(static_cast<const FramePaintMsg*>(arg));
        return 0;
    case FRAME_MSG_NONCLIENT_INSETS:
        if (out) {
            float* insets = static_cast<float*>(out);
            // The order is left, bottom, right, top; the bottom is deeper to keep the text clear
            // of the tail.
            insets[0] = INSET_SIDE, insets[1] = INSET_BOTTOM, insets[2] = INSET_SIDE;
            insets[3] = INSET_TOP;
        }
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
        if (at && notify->childCode == AT_CHILD_SPEECH &&
            notify->notifyId == CTLTEXT_NOTIFY_DECODED)
            at->OnDecoded();
        break;
    }
    case FRAME_MSG_MEASURE:
        if (at) {
            const auto* measure = static_cast<const FrameMeasureMsg*>(arg);
            *measure->desired = at->Measure({measure->availWidth, measure->availHeight});
            return 0;
        }
        break;
    case FRAME_MSG_TIMER:
        // Both the given and the computed time arrive under this code.
        if (static_cast<const FrameMsgTimer*>(arg)->code == FADE_TIMER)
            FrameFade(hdr->frameId, 1, 0, FADE_SECONDS, FADE_DESTROY);
        return 0;
    case MSG_FILTER_LEVEL:
        if (at && arg)
            at->OnFilterLevel(*static_cast<const uint32_t*>(arg));
        return 0;
    default:
        break;
    }
    return AtBaseProc(hdr, arg, out);
}
