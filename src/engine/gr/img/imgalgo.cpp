// The one start-up call that fills the algorithm registries; ImgStartup runs it.
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgapi.h"

void ImgAlgoRegisterAll() {
    ImgAdjustRegisterAll();
    ImgFlipRegisterAll();
    ImgMipRegisterAll();
    ImgUnpackRegisterAll();
}
