/*
 * Registers the five Windows outputs with the plugin factory, picks a default output from the OS
 * major version, and splits a ring-buffer range into the one or two contiguous pieces a lock hands
 * back.
 */
#include "external/smx/win32/src/smx_output_win32.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/win32/src/asio/smx_output_asio.h"

namespace Smx {

Result OutputRegisterWin32(PluginFactory* factory) {
    const OutputDescription* outputs[] = {OutputDSoundDescription(), OutputWinMMDescription(),
                                          OutputWASAPIDescription(), OutputASIODescription(),
                                          OutputOpenALDescription()};
    for (const OutputDescription* description : outputs)
        factory->registerOutput(description, nullptr);
    return ResultOk;
}

Result OutputDefaultType(int* type) {
    if (!type)
        return ResultInvalidParam;
    int major = 0, minor = 0;
    OsGetVersion(&major, &minor);
    *type = major < 6 ? OUTPUT_DSOUND : OUTPUT_WASAPI;
    return ResultOk;
}

void OutputRingLock(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t length, void** pointer1,
                    void** pointer2, uint32_t* length1, uint32_t* length2) {
    *pointer1 = ring + offset;
    // A range that passes the end wraps to the ring's start: size 1000, offset 900, length 300
    // gives 100 bytes, then 200. Expects offset below size and length at most size.
    if (offset + length > size) {
        *length1 = size - offset;
        *pointer2 = ring;
        *length2 = length - *length1;
    } else {
        *length1 = length;
        *pointer2 = nullptr;
        *length2 = 0;
    }
}

} // namespace Smx
