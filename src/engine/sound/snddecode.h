// The decode layer: the "DsDecodeThread" thread decodes sound files into device buffers,
// keeps streams fed through rings on the device and fades out stopped buffers. The game
// thread creates tasks, polls their results through HDecodeTask handles and reaps finished
// ones; only the decode thread steps them. Closing a task's handle is what stops a stream.
#pragma once

#include <cstdint>

#include "base/file/fileapi.h"
#include "engine/sound/snddev.h"

class SndFilter;
using HDecodeTask = HandleRec*; // kind "HDecodeTask", access key 'sdec'
using DecodeDoneProc = void (*)(void* param);

constexpr uint32_t DECODE_STREAM_MIN_BYTES = 0x40000; // larger files stream
constexpr uint32_t DECODE_TRIM_HEADER_BYTES = 11;     // "AMP", leading and trailing trim

// Decodes one frame after another. Decode answers 1 while there is more, 0 at the end and a
// negative value on an error; it moves *dst on and *dstBytes down by what it wrote.
class SndDecoder {
public:
    virtual ~SndDecoder() = default;
    virtual bool Open(const uint8_t* data, uint32_t bytes, SndFormat* format) = 0; // from the start
    virtual int32_t Decode(uint8_t** dst, uint32_t* dstBytes) = 0;
    virtual uint32_t FrameBytes() = 0; // PCM bytes one frame gives
};
using SndDecoderFactory = SndDecoder* (*)();

// clang-format off
bool        DecodeStartup();
void        DecodeShutdown();                     // the thread first, then every task
HDecodeTask DecodeTaskCreate(HFile file, const uint8_t* data, uint32_t bytes, uint32_t flags,
                             SndFilter* filter);  // streams with SND_FLAG_STREAMING
HDecodeTask DecodeTaskCreateOutsideStream(uint32_t id); // the outside library's stream
bool        DecodeTaskGetResult(HDecodeTask* task, SndDeviceSound** buffer, uint32_t* bytes,
                                SndFormat* format); // true when ready or gone; the buffer gets a reference
void        DecodeTaskSetDoneCallback(HDecodeTask task, DecodeDoneProc proc, void* param);
void        DecodeFadeOut(SndDeviceSound* buffer, uint32_t ms, int32_t baseVolume);
bool        DecodeShouldStream(const uint8_t* data, uint32_t bytes, uint32_t flags);
bool        DecodeReadTrims(const uint8_t* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing);
void        DecodeReapTasks();
uint32_t    DecodeMemTaskCount();                 // decode-to-memory tasks alive
bool        DecodeIsRunning();                    // the thread runs

// Test seams: the decoder the tasks use (null: the MP3 decoder), and a start without the
// thread, whose passes the test then runs itself on the calling thread.
void        DecodeSetDecoderFactory(SndDecoderFactory factory);
SndDecoder* DecodeCreateMp3Decoder();             // a factory over the MP3 decoder
void        DecodeSetThreadless(bool threadless);
uint32_t    DecodeRunPass();                      // ms until a task wants its next step
// clang-format on
