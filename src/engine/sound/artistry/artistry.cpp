#include "engine/sound/artistry/artistry.h"

#include <atomic>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osreg.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/path.h"
#include "engine/sound/snddev.h"
#include "platform/module/osmodule.h"

namespace {

constexpr unsigned PATH_CHARS = 512;

using InitializeProc = int32_t (*)();
using DestroyProc = int32_t (*)();
using SetLoggingProc = int32_t (*)();
using StartProc = int32_t (*)(const int32_t* block);
using StopProc = int32_t (*)();
using GetFormatProc = int32_t (*)(SndFormat* format);
using GetDataProc = int32_t (*)(void* dest, uint32_t bytes);
using GetVolumeProc = int32_t (*)(uint32_t id);

struct Instance {
    InitializeProc initialize;
    DestroyProc destroy;
    SetLoggingProc setLogging;
    StartProc start;
    StopProc stop;
    GetFormatProc getFormat;
    GetDataProc getData;
    GetVolumeProc getVolume;
};

constexpr const char* ENTRY_NAMES[] = {
    "ArtistryInitialize", "ArtistryDestroy",   "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",    "ArtistryGetVolume"};

struct Bridge {
    OsModule* module = nullptr;
    Instance instance{};
    // Read by the decode thread while the game thread starts and stops streams.
    std::atomic<uint32_t> streamId{0};
    std::atomic<int32_t> state{ARTISTRY_NOT_INSTALLED};
};

Bridge& State() {
    static Bridge s_bridge;
    return s_bridge;
}

void Unload() {
    Bridge& bridge = State();
    if (bridge.instance.destroy)
        bridge.instance.destroy();
    bridge.instance = {};
    bridge.streamId.store(0);
    OsModuleFree(bridge.module);
    bridge.module = nullptr;
    if (bridge.state.load() != ARTISTRY_INSTALLED)
        bridge.state.store(ARTISTRY_NOT_INSTALLED);
}

bool ResolveEntries(OsModule* module, Instance* instance) {
    void* procs[8] = {};
    for (unsigned i = 0; i < 8; ++i) {
        procs[i] = OsModuleGetProc(module, ENTRY_NAMES[i]);
        if (!procs[i])
            return false;
    }
    instance->initialize = reinterpret_cast<InitializeProc>(procs[0]);
    instance->destroy = reinterpret_cast<DestroyProc>(procs[1]);
    instance->setLogging = reinterpret_cast<SetLoggingProc>(procs[2]);
    instance->start = reinterpret_cast<StartProc>(procs[3]);
    instance->stop = reinterpret_cast<StopProc>(procs[4]);
    instance->getFormat = reinterpret_cast<GetFormatProc>(procs[5]);
    instance->getData = reinterpret_cast<GetDataProc>(procs[6]);
    instance->getVolume = reinterpret_cast<GetVolumeProc>(procs[7]);
    return true;
}

bool IsCurrent(uint32_t id) {
    return id && id == State().streamId.load();
}

} // namespace

bool ArtistryLibStartup() {
    Bridge& bridge = State();
    bridge.state.store(ARTISTRY_NOT_INSTALLED);
    // Only the machine-wide key names the library's folder: a per-user value would let any
    // program of the user choose which library the client loads.
    char16_t folder[PATH_CHARS] = {};
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_MACHINE, u"Software\\Artistry", OS_KEY_READ);
    OsRegReadString(key, u"MusicPath", PATH_CHARS, folder);
    OsRegCloseKey(key);
    if (!folder[0])
        return false;
    bridge.state.store(ARTISTRY_INSTALLED);
    char16_t path[PATH_CHARS];
    PathJoin(path, folder, u"ds_Halvorn.dll", PATH_CHARS);
    char ansi[PATH_CHARS * 3];
    OsStrToAnsi(ansi, path, sizeof(ansi));
    bridge.module = OsModuleLoad(ansi);
    if (!bridge.module || !ResolveEntries(bridge.module, &bridge.instance) ||
        !bridge.instance.initialize()) {
        Unload();
        return false;
    }
    bridge.state.store(ARTISTRY_LOADED);
    return true;
}

void ArtistryLibShutdown() {
    Unload();
}

uint32_t ArtistryLibStart(const int32_t block[6]) {
    Bridge& bridge = State();
    if (!bridge.instance.start || !bridge.instance.start(block))
        return 0;
    uint32_t id = bridge.streamId.load() + 1;
    bridge.streamId.store(id);
    bridge.state.store(ARTISTRY_STREAMING);
    return id;
}

void ArtistryLibStop(uint32_t id) {
    if (!IsCurrent(id))
        return;
    Bridge& bridge = State();
    ASSERTMSG(bridge.instance.stop, "s_instance.stop");
    bridge.instance.stop();
    bridge.streamId.store(0);
    bridge.state.store(ARTISTRY_LOADED);
}

bool ArtistryLibGetFormat(uint32_t id, SndFormat* format) {
    if (!IsCurrent(id))
        return false;
    ASSERTMSG(State().instance.getFormat, "s_instance.getFormat");
    return State().instance.getFormat(format) != 0;
}

uint32_t ArtistryLibGetData(uint32_t id, void* dest, uint32_t bytes) {
    if (!IsCurrent(id))
        return 0;
    ASSERTMSG(State().instance.getData, "s_instance.getData");
    auto* cursor = static_cast<uint8_t*>(dest);
    uint32_t delivered = 0;
    while (delivered < bytes) {
        int32_t got = State().instance.getData(cursor + delivered, bytes - delivered);
        // The library is outside code: a count beyond the request is taken as nothing.
        if (got <= 0 || uint32_t(got) > bytes - delivered)
            break;
        delivered += uint32_t(got);
    }
    return delivered;
}

int32_t ArtistryLibGetVolume(uint32_t id) {
    if (!IsCurrent(id))
        return 0;
    ASSERTMSG(State().instance.getVolume, "s_instance.getVolume");
    return State().instance.getVolume(id);
}

int32_t ArtistryLibGetState() {
    return State().state.load();
}
