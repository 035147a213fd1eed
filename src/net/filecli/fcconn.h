// One file-server connection's protocol: the hello, the packets the client sends, and the
// receive walk with its sequence, window and acknowledgement rules and the reassembly of
// files. It owns no socket: received bytes go in, bytes to send collect in an output
// buffer, and finished files, server information and cancel answers go to a handler.
// Every server packet is outside data: any violation answers "drop the connection".
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr unsigned FC_HELLO_BYTES = 21;
constexpr unsigned FC_MAX_REQUEST_FILES = 16;
constexpr unsigned FC_MAX_FILE_BYTES = 66060288; // 63 x 2^20
constexpr unsigned FC_WINDOW_MIN = 512;
constexpr unsigned FC_WINDOW_MAX = 0x8000;

// Client packet types.
enum {
    FC_PKT_REQUEST = 3,
    FC_PKT_ACK = 7,
    FC_PKT_KEEPALIVE = 8,
    FC_PKT_CANCEL = 15,
    FC_PKT_WINDOW = 16,
};

// Server packet types.
enum {
    FC_PKT_SERVER_INFO = 2,
    FC_PKT_FILE_HEADER = 5,
    FC_PKT_FILE_DATA = 6,
    FC_PKT_CANCELLED = 15,
};

struct FcRequestPair {
    uint32_t fileId;
    uint32_t haveFileId; // older version held, for a delta; 0 for the whole file
};

struct FcFileHeader {
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t checkValue;
};

// Receives what a connection delivers; called from inside CFcConn::OnData.
class IFcConnHandler {
public:
    virtual void OnServerInfo(uint32_t programFileId, uint32_t depTableFileId) = 0;
    // Takes the file's bytes; false when the file was not asked for (drops the connection).
    virtual bool OnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data) = 0;
    virtual void OnCancelled(uint32_t fileId) = 0;

protected:
    ~IFcConnHandler() = default;
};

void FcWriteHello(uint8_t out[FC_HELLO_BYTES]); // the first bytes sent on a connection

class CFcConn {
public:
    void Connected(unsigned nowMs); // sequences 0xF1, default windows, nothing in progress
    // Walks received bytes; *consumed tells how many the caller may release (the rest come
    // again with the next delivery). False: the connection must end.
    bool OnData(const uint8_t* data, unsigned bytes, bool isCurrent, unsigned nowMs,
                IFcConnHandler* handler, unsigned* consumed);

    void SendRequest(unsigned count, const FcRequestPair pairs[], unsigned nowMs); // 1..16
    void SendCancel();
    void SendKeepAlive();
    void SetMode(unsigned mode); // 0 or 1; sends the mode's window when it was not sent last
    void SetBusy(bool busy) { m_busy = busy; }
    void SendWindowIfChanged(); // the current mode's window, when it differs from the last sent

    TArray<uint8_t>* Output() { return &m_out; } // bytes to send; the caller empties it
    unsigned Window(unsigned mode) const { return m_window[mode]; }
    unsigned TotalReceived() const { return m_totalReceived; }
    unsigned FileReceived() const { return m_fileActive ? m_fileReceived : 0; }
    unsigned FileCompressed() const { return m_fileActive ? m_file.compressedBytes : 0; }
    unsigned FileBytesHeld() const {
        return m_fileData.Allocated();
    } // storage of the file in progress

private:
    bool CheckSequence(uint8_t sequence, unsigned nowMs);
    void Turnaround(unsigned elapsedMs);
    bool Dispatch(const uint8_t* packet, unsigned length, bool isCurrent, unsigned nowMs,
                  IFcConnHandler* handler);
    bool OnFileHeader(const uint8_t* packet);
    bool OnFileData(const uint8_t* packet, unsigned length, unsigned nowMs,
                    IFcConnHandler* handler);
    void BumpSequence(unsigned nowMs);
    void PutHeader(uint8_t type, uint16_t length);
    void SendAck();

    TArray<uint8_t> m_out;
    TArray<uint8_t> m_msgAlloc; // reassembly of packets over 1460 bytes
    unsigned m_msgFill = 0;
    unsigned m_msgEnd = 0; // 0 while nothing is being reassembled
    TArray<uint8_t> m_fileData;
    FcFileHeader m_file = {};
    bool m_fileActive = false;
    unsigned m_fileReceived = 0;
    unsigned m_unacked = 0;
    unsigned m_totalReceived = 0;
    uint8_t m_clientSeq = 0xF1;
    uint8_t m_serverSeq = 0xF1;
    unsigned m_bumpTime = 0;
    unsigned m_fastStreak = 0;
    unsigned m_slowStreak = 0;
    unsigned m_windowSent = 0x4000;
    unsigned m_window[2] = {0x4000, FC_WINDOW_MIN};
    unsigned m_mode = 0;
    bool m_busy = false;
};
