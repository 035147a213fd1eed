#include "hv/char/cli/charcliview.h"

#include "hv/char/cli/charcliservices.h"

namespace {

// The agent view's entries, as it installed them.
void SendToView(const CharCliViewCall& call) {
    CharCliViewGet().send(call);
}

void (*s_send)(const CharCliViewCall&) = SendToView;

} // namespace

void CharCliViewSend(const CharCliViewCall& call) {
    s_send(call);
}

void CharCliSetViewForTest(void (*record)(const CharCliViewCall&)) {
    s_send = record ? record : SendToView;
}
