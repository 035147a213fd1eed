// The library's result codes. Every operation returns one; 0 is success. The numbers are
// part of the interface and are compared inside the library (22 and 25 while probing
// codecs), so they never change.
#pragma once

#include <cstdint>

namespace Smx {

enum Result : int32_t {
    ResultOk = 0,
    ResultUnsupported = 2,
    ResultNoFreeChannel = 10,
    ResultChannelStolen = 11,
    ResultCom = 12,
    ResultDspNotReady = 14,
    ResultUnsupportedConversion = 15,
    ResultDspTooManyInputs = 18,
    ResultLockFailed = 19,
    ResultCannotSeek = 20,
    ResultRefillAccepted = 21, // taken like success by the file layer's refill; never returned
    ResultEndOfData = 22,
    ResultFileNotFound = 23,
    ResultFormat = 25,
    ResultHttp = 26,
    ResultHttpAccess = 27,
    ResultHttpProxyAuth = 28,
    ResultHttpServerError = 29,
    ResultHttpTimeout = 30,
    ResultNoSystem = 31,
    ResultInitialized = 32,
    ResultNoDsp = 33,
    ResultInvalidHandle = 36,
    ResultInvalidParam = 37,
    ResultInvalidSpeaker = 38,
    ResultBadListenerVectors = 39,
    ResultMaxAudible = 41,
    ResultMemory = 42,
    ResultInPlaceUnsupported = 43,
    ResultNot3D = 47,
    ResultNeedsSoftware = 49,
    ResultNetConnect = 50,
    ResultNetSocket = 51,
    ResultNetHostLookup = 52,
    ResultNetWouldBlock = 53,
    ResultNotReady = 54,
    ResultOutputAllocated = 55,
    ResultOutputCreateBuffer = 56,
    ResultOutputDriverCall = 57,
    ResultOutputFormat = 59,
    ResultOutputInit = 60,
    ResultOutputNotSet = 61,
    ResultPluginMissing = 66,
    ResultUnsupportedDriver = 67,
    ResultRecordStart = 68,
    ResultReverbInstance = 69,
    ResultSubsoundHasParent = 70,
    ResultSubsoundShared = 71,
    ResultSubsoundMismatch = 72,
    ResultSubsoundsIncomplete = 73,
    ResultTagNotFound = 74,
    ResultTooManyChannels = 75,
    ResultUninitialized = 77,
    ResultNoCodec = 78,
};

} // namespace Smx
