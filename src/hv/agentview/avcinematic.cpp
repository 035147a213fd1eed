// Gadget views and the cinematic orders: no view is made yet, so every order finds none.
#include "hv/agentview/avapi.h"

void AvCreateGadgetView(uint32_t, uint32_t) {}

void AvDestroyGadgetView(uint32_t) {}

void AvGadgetLaunch(uint32_t) {}

void AvGadgetOpen(uint32_t, uint32_t) {}

void AvGadgetClose(uint32_t, uint32_t) {}

void AvGadgetSetColor(uint32_t, uint32_t) {}

void AvGadgetSetMarked(uint32_t, uint32_t) {}

void AvGadgetSetTeam(uint32_t, uint32_t) {}
