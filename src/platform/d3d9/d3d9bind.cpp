// Process-wide side of the device: the library, the profile, faults, trace and log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/d3d9/d3d9int.h"

namespace {

// A window of calls, counted from 1: from 3 with count 2 makes calls 3 and 4 give result, and call
// 5 succeeds again.
struct Fault {
    uint32_t from = 0; // 0: none
    uint32_t count = 0;
    uint32_t result = 0;
};

struct Binding {
    D3d9Profile profile = D3d9DefaultProfile();
    Fault faults[D3D9_CALL_COUNT];
    // Counted by ID3d9Fault whether or not a fault is set, so D3d9InjectFault can place a window
    // relative to the present.
    uint32_t calls[D3D9_CALL_COUNT] = {};
    bool tracing = false;
    std::vector<std::string> trace;
    std::vector<std::string> log;
    // Holds formatted text, so one format with different arguments is logged once for each
    // distinct result.
    std::set<std::string> logged;
    uint32_t liveObjects = 0;
};

Binding& State() {
    static Binding binding;
    return binding;
}

// Indexed by the D3d9Call value: the order here must follow the enumeration.
const char* const s_callNames[D3D9_CALL_COUNT] = {
    "LoadLibrary",
    "GetProcAddress",
    "CreateDevice",
    "GetDeviceCaps",
    "GetAdapterIdentifier",
    "EnumAdapterModes",
    "CheckDeviceFormat",
    "TestCooperativeLevel",
    "Reset",
    "Present",
    "BeginScene",
    "EndScene",
    "Clear",
    "CreateTexture",
    "CreateCubeTexture",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "CreateOffscreenPlainSurface",
    "CreateRenderTarget",
    "CreateDepthStencilSurface",
    "SetRenderTarget",
    "SetDepthStencilSurface",
    "GetRenderTargetData",
    "StretchRect",
    "Lock",
    "SetViewport",
    "SetGammaRamp",
    "Draw",
};

// Text beyond 511 characters is cut off. The call uses up args, so a caller can only end the list
// afterwards.
std::string Format(const char* format, va_list args) {
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

struct D3d9Library {
    int loaded;
};

const char* D3d9CallName(D3d9Call call) {
    return call < D3D9_CALL_COUNT ? s_callNames[call] : "?";
}

uint32_t ID3d9Fault(D3d9Call call) {
    Binding& b = State();
    uint32_t n = ++b.calls[call];
    const Fault& f = b.faults[call];
    // The n < f.from test comes first so that the unsigned subtraction cannot wrap. Subtracting,
    // rather than adding count to from, keeps a very large count from overflowing.
    if (f.from == 0 || n < f.from || n - f.from >= f.count)
        return D3D9_OK;
    return f.result;
}

void ID3d9Trace(const char* format, ...) {
    Binding& b = State();
    if (!b.tracing)
        return;
    va_list args;
    va_start(args, format);
    b.trace.push_back(Format(format, args));
    va_end(args);
}

void ID3d9Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = Format(format, args);
    va_end(args);
    fprintf(stderr, "d3d9: %s\n", line.c_str());
    State().log.push_back(line);
}

void ID3d9LogOnce(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = Format(format, args);
    va_end(args);
    if (!State().logged.insert(line).second)
        return;
    // The line is already formatted; passed as the format itself, a percent sign in it would be
    // read as a conversion.
    ID3d9Log("%s", line.c_str());
}

void ID3d9CountObject(int delta) {
    // A delta of -1 becomes 4294967295, and unsigned addition wraps, so the total drops by one.
    State().liveObjects += static_cast<uint32_t>(delta);
}

D3d9Library* D3d9LoadLibrary(const char* name) {
    static D3d9Library library{1};
    // Asked before the name is checked, so a call with a wrong name counts towards the fault
    // window too.
    if (ID3d9Fault(D3D9_CALL_LOAD_LIBRARY) != D3D9_OK)
        return nullptr;
    if (name == nullptr || strcasecmp(name, "d3d9.dll") != 0)
        return nullptr;
    return &library;
}

D3d9CreateProc D3d9GetProcAddress(D3d9Library* library, const char* entry) {
    if (ID3d9Fault(D3D9_CALL_GET_PROC) != D3D9_OK)
        return nullptr;
    if (library == nullptr || entry == nullptr || strcmp(entry, "Direct3DCreate9") != 0)
        return nullptr;
    return &D3d9Create;
}

// The handle points to a static object in D3d9LoadLibrary, so there is nothing to release and it
// stays usable.
void D3d9FreeLibrary(D3d9Library* library) {
    (void)library;
}

CD3d9* D3d9Create(uint32_t sdkVersion) {
    if (sdkVersion != D3D9_SDK_VERSION) {
        ID3d9Log("Direct3DCreate9: SDK version %u, not %u", sdkVersion, D3D9_SDK_VERSION);
        return nullptr;
    }
    return new CD3d9();
}

void D3d9SetProfile(const D3d9Profile& profile) {
    State().profile = profile;
}

// The reference is to the live profile: a later D3d9SetProfile or D3d9Reset changes what its
// holder sees.
const D3d9Profile& D3d9GetProfile() {
    return State().profile;
}

// Runs while State() is constructing its static Binding, so it must not call State() itself.
D3d9Profile D3d9DefaultProfile() {
    D3d9Profile profile;
    D3d9AdapterProfile adapter;
    adapter.modes = {{1024, 768, 60, D3D9_FMT_X8R8G8B8},
                     {640, 480, 60, D3D9_FMT_X8R8G8B8},
                     {800, 600, 60, D3D9_FMT_X8R8G8B8},
                     {1280, 720, 60, D3D9_FMT_X8R8G8B8},
                     {1280, 1024, 60, D3D9_FMT_X8R8G8B8}};
    profile.adapters.push_back(adapter);
    return profile;
}

D3d9Profile D3d9MultisampleProfile() {
    D3d9Profile profile = D3d9DefaultProfile();
    // Sets bits 2 and 4, the value 20. Index 0 exists because the default profile adds one
    // adapter.
    profile.adapters[0].multisampleTypes = (1u << 2) | (1u << 4);
    return profile;
}

bool D3d9DiagGetDisplayProperty(uint32_t device, const char* property, std::string* value) {
    const D3d9Profile& profile = State().profile;
    if (device >= profile.adapters.size() || property == nullptr || value == nullptr)
        return false;
    if (strcmp(property, "szDisplayMemoryEnglish") != 0 || profile.displayMemoryEnglish.empty())
        return false;
    *value = profile.displayMemoryEnglish;
    return true;
}

// A total of 0 stands for failure and leaves both outputs untouched. Otherwise both receive the
// same figure, and either pointer may be null.
uint32_t D3d9DirectDrawGetVidMem(uint32_t caps, uint32_t* total, uint32_t* free) {
    (void)caps;
    const D3d9Profile& profile = State().profile;
    if (profile.directDrawTotal == 0)
        return D3D9_E_FAIL;
    if (total != nullptr)
        *total = profile.directDrawTotal;
    if (free != nullptr)
        *free = profile.directDrawTotal;
    return D3D9_OK;
}

void D3d9InjectFault(D3d9Call call, uint32_t fromNth, uint32_t count, uint32_t result) {
    if (call >= D3D9_CALL_COUNT)
        return;
    Binding& b = State();
    // Turns a position relative to now into an absolute call number: after 7 calls, fromNth 2
    // gives 9. Zero is taken as 1, the next call. An earlier fault for the same call is replaced.
    b.faults[call] = {b.calls[call] + (fromNth == 0 ? 1 : fromNth), count, result};
}

// The call counters keep running; only the windows go.
void D3d9ClearFaults() {
    for (Fault& f : State().faults)
        f = Fault{};
}

void D3d9TraceStart() {
    State().trace.clear();
    State().tracing = true;
}

void D3d9TraceStop() {
    State().tracing = false;
}

// Lines remain readable after D3d9TraceStop, until the next D3d9TraceStart or D3d9Reset empties
// them.
const std::vector<std::string>& D3d9TraceLines() {
    return State().trace;
}

const std::vector<std::string>& D3d9LogLines() {
    return State().log;
}

uint32_t D3d9LiveObjects() {
    return State().liveObjects;
}

void D3d9Reset() {
    Binding& b = State();
    uint32_t live = b.liveObjects;
    b = Binding{};
    b.liveObjects = live; // objects still held keep counting down as they go
    // Zero drops a fixed thread count, so the next draw again takes it from HV_DRAW_THREADS or the
    // processors allowed.
    D3d9SetDrawThreads(0);
    D3d9SetStillFrames(true);
    D3d9SetSkipUnseenFrames(false);
}
