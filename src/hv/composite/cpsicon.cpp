// Icon textures and creation choice tables: absent until the composite layer exists.
#include "hv/composite/cpsapi.h"

HandleRec* CompositeItemIconTexture(uint32_t) {
    return nullptr;
}

HandleRec* CompositeFileIconTexture(uint32_t, uint32_t) {
    return nullptr;
}

HandleRec* CompositeFileIconTextureEx(uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}

void CompositeGetChoiceCount(unsigned, unsigned, unsigned, uint32_t* count) {
    *count = 0;
}
