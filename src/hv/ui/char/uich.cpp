#include "hv/ui/char/uichapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "hv/ui/absent/uiabsent.h"

void UiCharRecordGetName(const uint8_t* record, char16_t name[UI_CHAR_NAME_CHARS + 1]) {
    ASSERTMSG(record && name, "record");
    for (unsigned i = 0; i < UI_CHAR_NAME_CHARS; ++i)
        name[i] = char16_t(LoadU16(record + UI_CHAR_RECORD_NAME + 2 * i));
    name[UI_CHAR_NAME_CHARS] = 0;
}

void UiChModel::Release() {
    ASSERTMSG(m_refs, "m_refs");
    if (!--m_refs)
        delete this;
}

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "Character selection");
}

void UiChModelSetPlacement(UiChModel* model, const float position[3], const float facing[3]) {
    ASSERTMSG(model, "model");
    for (int i = 0; i < 3; ++i) {
        model->m_position[i] = position[i];
        model->m_facing[i] = facing[i];
    }
}

void UiChModelUpdate(UiChModel* model, float seconds) {
    ASSERTMSG(model, "model");
    (void)seconds;
}

void UiChModelMeasure(UiChModel* model, float size[2], float* height) {
    ASSERTMSG(model, "model");
    size[0] = 0;
    size[1] = 0;
    if (height)
        *height = 0;
}
