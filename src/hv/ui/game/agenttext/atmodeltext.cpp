/*
 * Turns a coded text into a text model that floats over an agent. The create message copies the
 * request and asks the frame to decode the text; the decoded text returns as a message of its own,
 * is measured and built into models, and the first model starts the float. Messages not finished
 * here go on to the shared float procedure.
 */
#include "hv/ui/game/agenttext/atmodeltext.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/agenttext/atapi.h"

namespace {

constexpr uint32_t SPLINE_TEXT = 2;
constexpr float CELL = 32.0f;
constexpr uint32_t LAYOUT_FLAGS = 1;
constexpr uint32_t BUILD_FONT_FLAGS = 0x40;

struct DecodedMsg {
    uint32_t value;
    const char16_t* text;
};

} // namespace

void AtModelText::Create(uintptr_t createParam) {
    ASSERTMSG(createParam, "msg.createParam");
    const auto* msg = reinterpret_cast<const AvFloatTextMsg*>(createParam);
    m_agent = msg->agent;
    m_color = msg->color;
    m_source = msg->source;
    m_time = 0;
    m_textStyle = msg->textStyle;
    m_style = msg->style;
    m_value = 0;
    m_spline = SPLINE_TEXT;
    FrameSetTextStyle(m_frame, m_textStyle);
    const char16_t* coded = msg->text ? msg->text : u"";
    m_text.assign(coded);
    // The stored zero ends the coded part, so the decoded text can follow in the same buffer.
    m_text.push_back(0);
    m_decodeMark = -1;
    // Comes last because the answer is appended behind the text and mark set above.
    FrameDecodeText(m_frame, coded, 0);
}

// A null text cuts off the decoded part again. With the coded text "abc" the buffer holds 4
// characters, so the mark is 4 and the decoded text starts at index 4.
void AtModelText::OnDecodedText(const char16_t* text) {
    if (!text) {
        if (m_decodeMark != -1) {
            m_text.resize(size_t(m_decodeMark));
            m_decodeMark = -1;
        }
        return;
    }
    m_decodeMark = int32_t(m_text.size());
    m_text.append(text);
    m_text.push_back(0);
    const char16_t* decoded = m_text.c_str() + m_decodeMark;
    const float length = float(std::char_traits<char16_t>::length(decoded));
    // One cell a character gives the measuring room, 160 by 32 for five characters; the rectangle
    // then shrinks to the measured size.
    FrameRectF rect = {0, 0, CELL * length, CELL};
    const FramePoint size =
        FrameMeasureText(m_frame, decoded, -1, &rect, LAYOUT_FLAGS, -1, 0, nullptr);
    m_modelSize[0] = size.x;
    m_modelSize[1] = size.y;
    rect = {0, 0, size.x, size.y};
    FrameModelList models;
    FrameBuildTextModels(m_frame, decoded, -1, &rect, LAYOUT_FLAGS, -1, BUILD_FONT_FLAGS, m_color,
                         nullptr, &models);
    // A text that lays out no model (an empty one) keeps no model and never shows; of several
    // models only the first is kept.
    if (models.empty()) {
        LogMsgA(2, "AtModelText: agent %u text laid out no model", m_agent);
        return;
    }
    // Decoding again replaces the model, so the earlier handle is closed first.
    HandleCloseIfOpen(m_model);
    m_model = models[0];
    for (size_t i = 1; i < models.size(); ++i)
        HandleCloseIfOpen(models[i]);
    Start();
}

uint32_t AtModelTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* at = new AtModelText(hdr->frameId);
        *hdr->param = reinterpret_cast<uintptr_t>(static_cast<AtBase*>(at));
        at->Create(static_cast<const FrameCreateMsg*>(arg)->createParam);
        return 0;
    }
    case FRAME_MSG_DESTROY: // it joins the floater list only once its text has decoded
        // The parameter is cleared because the float procedure still gets this message.
        delete AtGet(hdr);
        *hdr->param = 0;
        break;
    case FRAME_MSG_DECODED_TEXT:
        if (auto* at = static_cast<AtModelText*>(AtGet(hdr)))
            at->OnDecodedText(static_cast<const DecodedMsg*>(arg)->text);
        return 0;
    default:
        break;
    }
    return AtModelFloatProc(hdr, arg, out);
}
