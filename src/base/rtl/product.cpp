#include "base/rtl/product.h"

const char16_t* ProductGetCode() {
    return u"hv1";
}

uint32_t ProductGetId() {
    return 1;
}

const char16_t* ProductGetShortName() {
    return u"Hv";
}

const char16_t* ProductGetName() {
    return u"Halvorn";
}

uint32_t ProductGetBuild() {
    return 37339;
}
