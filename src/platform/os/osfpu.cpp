#include "platform/os/osfpu.h"

#if !defined(__x86_64__) && !defined(__i386__)
namespace {
uint16_t s_controlWord = 0x037F; // the x87 reset value
}
#endif

uint16_t OsFpuReadControlWord() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t word;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
#else
    return s_controlWord;
#endif
}

void OsFpuWriteControlWord(uint16_t word) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ __volatile__("fldcw %0" : : "m"(word));
#else
    s_controlWord = word;
#endif
}
