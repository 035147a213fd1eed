// What a socket's notify procedure receives. Every notification runs on the socket thread
// "W9xSock", without the socket layer's locks, with the address of the socket's user word.
// A procedure returning false asks for the connection to be shut down.
//
// A socket is closed (ExeSocketClose) once its connection failed (it is closed for you), once
// it is disconnected (code 2), or before it ever connected; a connected socket must first be
// disconnected. Closing inside the socket's own notification is allowed: the object is
// freed when the notification returns, and no notification for it follows.
//
// An open whose connect fails at once returns that error and still reports code 0; an open
// that cannot even create its socket returns the error with id 0 and reports nothing.
#pragma once

#include <cstdint>

#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"

// Notification codes.
constexpr unsigned EXE_SOCKET_CONNECT_FAILED = 0; // socket null; record ExeSocketConnectRecord
constexpr unsigned EXE_SOCKET_CONNECTED = 1;      // record ExeSocketConnectRecord
constexpr unsigned EXE_SOCKET_DISCONNECTED = 2;   // once, after being connected; no record
constexpr unsigned EXE_SOCKET_READ = 4;           // record ExeSocketReadRecord
constexpr unsigned EXE_SOCKET_WRITTEN = 5;        // after a write with notification; no record

constexpr unsigned EXE_SOCKET_RECV_BYTES = 2920; // the per-socket receive buffer

struct ExeSocketConnectRecord {
    void* connectParam; // as given to ExeSocketOpen
    uintptr_t reserved; // 0
    ExeAddr peer;       // zeroed when the connection failed
    uint8_t firstByte;  // first byte of the initial data, 0 without any
};

struct ExeSocketReadRecord {
    uintptr_t reserved[2]; // 0
    const uint8_t* data;   // the receive buffer: bytes left over from before, then new ones
    unsigned bytes;
    unsigned consumed; // set by the procedure; the rest stays for the next notification
};
