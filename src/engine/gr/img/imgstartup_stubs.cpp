// Empty registration calls until the algorithm and converter modules define their own.
#include "engine/gr/img/imgapi.h"

void ImgAlgoRegisterAll() {}
void ImgBlitRegisterAll() {}
