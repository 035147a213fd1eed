// Form bindings as the layout code asks for them. No form is loaded yet, so no frame has an
// entry: every size and position from a form is 0.
#include "engine/frame/frint.h"

FramePoint IFrameFormDesignSize(const Frame*) {
    return {0, 0};
}

FramePoint IFrameFormFixedSize(const Frame*) {
    return {0, 0};
}

bool IFrameFormHasEntry(const Frame*) {
    return false;
}

FramePoint IFrameFormPosition(const Frame*, FramePoint, FramePoint, FramePoint) {
    return {0, 0};
}

FramePoint IFrameFormSize(const Frame*, FramePoint) {
    return {0, 0};
}
