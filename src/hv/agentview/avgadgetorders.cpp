// Gadget view orders while the gadget view is a stand-in: every order does nothing.
#include "hv/agentview/avapi.h"

void AvGadgetOpen(uint32_t, uint32_t) {}

void AvGadgetClose(uint32_t, uint32_t) {}

void AvGadgetSetColor(uint32_t, uint32_t) {}

void AvGadgetSetMarked(uint32_t, uint32_t) {}

void AvGadgetSetTeam(uint32_t, uint32_t) {}
