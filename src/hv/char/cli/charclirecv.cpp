// The character channel's received rows 48-147.
#include "hv/char/cli/charclirecv.h"

#include "hv/char/cli/charcliproto.h"

const MsgRecvEntry* CharCliRecvTable(unsigned* count) {
    *count = 0;
    return nullptr;
}

const MsgSendEntry* CharCliRecvDescs(unsigned* count) {
    *count = 0;
    return nullptr;
}
