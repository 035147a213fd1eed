/*
 * Keeps the one GuildContext behind a file-level pointer: create must come before get and clear,
 * which assert that it exists, while destroy without one does nothing.
 */
#include "hv/ui/game/guild/guildcontext.h"

#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"

namespace {

GuildContext* s_context = nullptr;

} // namespace

void GuildContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new (MemNew(sizeof(GuildContext))) GuildContext{0, 0, 0};
}

void GuildContextDestroy() {
    if (!s_context)
        return;
    GuildContext* context = s_context;
    // Nulled before the delete, so GuildContextExists is false by then.
    s_context = nullptr;
    MemDelete(context);
}

void GuildContextClear() {
    ASSERTMSG(s_context, "s_context");
    *s_context = GuildContext{0, 0, 0};
}

GuildContext* GuildContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

bool GuildContextExists() {
    return s_context != nullptr;
}
