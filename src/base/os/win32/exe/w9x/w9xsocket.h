// Inside the socket layer: what its tests reach beyond the operation table.
#pragma once

#include <cstdint>

struct ExeSocket;
struct OsSocket;

OsSocket* W9xSocketGetOs(ExeSocket* socket); // the operating-system socket behind it
void W9xSocketSetLastId(uint32_t id);        // the next socket id follows id
unsigned W9xSocketCount();                   // sockets in the registry
void W9xSocketSync(); // returns once the socket thread has handled what was queued before
unsigned W9xSocketSendBuffered(ExeSocket* socket); // bytes waiting to be sent
