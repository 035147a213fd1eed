// Software Direct3D 9 device: the part of the platform's 3-D interface the back end uses,
// kept in memory and drawn by the processor. Numbers (results, formats, states, flags) are
// the published interface's; names are our own.
//
// The rule a reader must know: every call answers a result and never trusts its arguments.
// Anything outside the offered subset answers D3D9_ERR_INVALIDCALL and logs one line; a
// test profile (D3d9SetProfile) says what the adapters offer, D3d9InjectFault makes any
// call fail on cue, and D3d9LoseDevice / D3d9RegainDevice drive the lost-device cycle.
//
// Objects are reference counted like the original's: Create… hands out one reference,
// Get… that return an object add one, Release drops one. Resources hold their device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Results.
constexpr uint32_t D3D9_OK = 0;
constexpr uint32_t D3D9_ERR_DEVICELOST = 0x88760868;
constexpr uint32_t D3D9_ERR_DEVICENOTRESET = 0x88760869;
constexpr uint32_t D3D9_ERR_NOTAVAILABLE = 0x8876086A;
constexpr uint32_t D3D9_ERR_INVALIDCALL = 0x8876086C;
constexpr uint32_t D3D9_ERR_DRIVERINTERNALERROR = 0x88760827;
constexpr uint32_t D3D9_ERR_OUTOFVIDEOMEMORY = 0x8876017C;
constexpr uint32_t D3D9_E_OUTOFMEMORY = 0x8007000E;
constexpr uint32_t D3D9_E_FAIL = 0x80004005;

constexpr uint32_t D3D9_SDK_VERSION = 32;

// Formats.
constexpr uint32_t D3D9_FMT_UNKNOWN = 0;
constexpr uint32_t D3D9_FMT_R8G8B8 = 20;
constexpr uint32_t D3D9_FMT_A8R8G8B8 = 21;
constexpr uint32_t D3D9_FMT_X8R8G8B8 = 22;
constexpr uint32_t D3D9_FMT_R5G6B5 = 23;
constexpr uint32_t D3D9_FMT_X1R5G5B5 = 24;
constexpr uint32_t D3D9_FMT_A1R5G5B5 = 25;
constexpr uint32_t D3D9_FMT_A4R4G4B4 = 26;
constexpr uint32_t D3D9_FMT_A8 = 28;
constexpr uint32_t D3D9_FMT_L8 = 50;
constexpr uint32_t D3D9_FMT_A8L8 = 51;
constexpr uint32_t D3D9_FMT_A4L4 = 52;
constexpr uint32_t D3D9_FMT_V8U8 = 60;
constexpr uint32_t D3D9_FMT_D24S8 = 75;
constexpr uint32_t D3D9_FMT_D16 = 80;
constexpr uint32_t D3D9_FMT_INDEX16 = 101;
constexpr uint32_t D3D9_FMT_R32F = 114;
constexpr uint32_t D3D9_FMT_DXT1 = 0x31545844; // four-character codes, first character lowest
constexpr uint32_t D3D9_FMT_DXT2 = 0x32545844;
constexpr uint32_t D3D9_FMT_DXT3 = 0x33545844;
constexpr uint32_t D3D9_FMT_DXT4 = 0x34545844;
constexpr uint32_t D3D9_FMT_DXT5 = 0x35545844;

// Pools, usages, lock flags, resource types.
constexpr uint32_t D3D9_POOL_DEFAULT = 0;
constexpr uint32_t D3D9_POOL_MANAGED = 1;
constexpr uint32_t D3D9_POOL_SYSTEMMEM = 2;
constexpr uint32_t D3D9_USAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3D9_USAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3D9_USAGE_WRITEONLY = 0x8;
constexpr uint32_t D3D9_USAGE_SOFTWAREPROCESSING = 0x10; // buffers of a software-vertex device
constexpr uint32_t D3D9_USAGE_DYNAMIC = 0x200;
constexpr uint32_t D3D9_LOCK_READONLY = 0x10;
constexpr uint32_t D3D9_LOCK_NOSYSLOCK = 0x800;
constexpr uint32_t D3D9_LOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3D9_LOCK_DISCARD = 0x2000;
constexpr uint32_t D3D9_LOCK_NO_DIRTY_UPDATE = 0x8000;
constexpr uint32_t D3D9_RTYPE_SURFACE = 1;
constexpr uint32_t D3D9_RTYPE_TEXTURE = 3;
constexpr uint32_t D3D9_RTYPE_CUBETEXTURE = 5;

// Device types, behaviour flags, clear flags, multisample types.
constexpr uint32_t D3D9_DEVTYPE_HAL = 1;
constexpr uint32_t D3D9_CREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3D9_CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3D9_CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3D9_CLEAR_TARGET = 0x1;
constexpr uint32_t D3D9_CLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3D9_CLEAR_STENCIL = 0x4;
constexpr uint32_t D3D9_MULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t D3D9_SWAPEFFECT_DISCARD = 1;
constexpr uint32_t D3D9_PRESENTFLAG_LOCKABLE_BACKBUFFER = 1;

// Capability bits the adapter query reads.
constexpr uint32_t D3D9_CAPS2_FULLSCREENGAMMA = 0x20000;
constexpr uint32_t D3D9_DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3D9_DEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3D9_PTEXTURECAPS_POW2 = 0x2;
constexpr uint32_t D3D9_PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3D9_PTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr uint32_t D3D9_PTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3D9_PTFILTERCAPS_MIPFLINEAR = 0x20000;

// Render states (SetRenderState). Render states below 64 are the ones state strings cache.
constexpr uint32_t D3D9_RS_ZENABLE = 7;
constexpr uint32_t D3D9_RS_FILLMODE = 8;
constexpr uint32_t D3D9_RS_SHADEMODE = 9;
constexpr uint32_t D3D9_RS_ZWRITEENABLE = 14;
constexpr uint32_t D3D9_RS_ALPHATESTENABLE = 15;
constexpr uint32_t D3D9_RS_SRCBLEND = 19;
constexpr uint32_t D3D9_RS_DESTBLEND = 20;
constexpr uint32_t D3D9_RS_CULLMODE = 22;
constexpr uint32_t D3D9_RS_ZFUNC = 23;
constexpr uint32_t D3D9_RS_ALPHAREF = 24;
constexpr uint32_t D3D9_RS_ALPHAFUNC = 25;
constexpr uint32_t D3D9_RS_DITHERENABLE = 26;
constexpr uint32_t D3D9_RS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3D9_RS_FOGENABLE = 28;
constexpr uint32_t D3D9_RS_FOGCOLOR = 34;
constexpr uint32_t D3D9_RS_FOGEND = 37;
constexpr uint32_t D3D9_RS_FOGDENSITY = 38;
constexpr uint32_t D3D9_RS_STENCILENABLE = 52;
constexpr uint32_t D3D9_RS_STENCILFAIL = 53;
constexpr uint32_t D3D9_RS_STENCILZFAIL = 54;
constexpr uint32_t D3D9_RS_STENCILPASS = 55;
constexpr uint32_t D3D9_RS_STENCILFUNC = 56;
constexpr uint32_t D3D9_RS_STENCILREF = 57;
constexpr uint32_t D3D9_RS_STENCILMASK = 58;
constexpr uint32_t D3D9_RS_STENCILWRITEMASK = 59;
constexpr uint32_t D3D9_RS_TEXTUREFACTOR = 60;
constexpr uint32_t D3D9_RS_LIGHTING = 137;
constexpr uint32_t D3D9_RS_AMBIENT = 139;
constexpr uint32_t D3D9_RS_COLORVERTEX = 141;
constexpr uint32_t D3D9_RS_LOCALVIEWER = 142;
constexpr uint32_t D3D9_RS_NORMALIZENORMALS = 143;
constexpr uint32_t D3D9_RS_CLIPPLANEENABLE = 152;
constexpr uint32_t D3D9_RS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t D3D9_RS_COLORWRITEENABLE = 168; // D3D9_COLORWRITE_ bits
constexpr uint32_t D3D9_RS_DEPTHBIAS = 195;        // a float's bits

// Render-state values: fill and cull modes, compare functions, stencil operations, blend
// factors, colour-write bits.
constexpr uint32_t D3D9_FILL_POINT = 1;
constexpr uint32_t D3D9_FILL_WIREFRAME = 2;
constexpr uint32_t D3D9_FILL_SOLID = 3;
constexpr uint32_t D3D9_SHADE_GOURAUD = 2;
constexpr uint32_t D3D9_CULL_NONE = 1;
constexpr uint32_t D3D9_CULL_CW = 2;
constexpr uint32_t D3D9_CULL_CCW = 3;
constexpr uint32_t D3D9_CMP_NEVER = 1;
constexpr uint32_t D3D9_CMP_LESS = 2;
constexpr uint32_t D3D9_CMP_EQUAL = 3;
constexpr uint32_t D3D9_CMP_LESSEQUAL = 4;
constexpr uint32_t D3D9_CMP_GREATER = 5;
constexpr uint32_t D3D9_CMP_NOTEQUAL = 6;
constexpr uint32_t D3D9_CMP_GREATEREQUAL = 7;
constexpr uint32_t D3D9_CMP_ALWAYS = 8;
constexpr uint32_t D3D9_STENCILOP_KEEP = 1;
constexpr uint32_t D3D9_STENCILOP_ZERO = 2;
constexpr uint32_t D3D9_STENCILOP_REPLACE = 3;
constexpr uint32_t D3D9_STENCILOP_INCRSAT = 4;
constexpr uint32_t D3D9_STENCILOP_DECRSAT = 5;
constexpr uint32_t D3D9_STENCILOP_INVERT = 6;
constexpr uint32_t D3D9_STENCILOP_INCR = 7;
constexpr uint32_t D3D9_STENCILOP_DECR = 8;
constexpr uint32_t D3D9_BLEND_ZERO = 1;
constexpr uint32_t D3D9_BLEND_ONE = 2;
constexpr uint32_t D3D9_BLEND_SRCCOLOR = 3;
constexpr uint32_t D3D9_BLEND_INVSRCCOLOR = 4;
constexpr uint32_t D3D9_BLEND_SRCALPHA = 5;
constexpr uint32_t D3D9_BLEND_INVSRCALPHA = 6;
constexpr uint32_t D3D9_BLEND_DESTALPHA = 7;
constexpr uint32_t D3D9_BLEND_INVDESTALPHA = 8;
constexpr uint32_t D3D9_BLEND_DESTCOLOR = 9;
constexpr uint32_t D3D9_BLEND_INVDESTCOLOR = 10;
constexpr uint32_t D3D9_COLORWRITE_ALPHA = 0x8;
constexpr uint32_t D3D9_COLORWRITE_ALL = 0xF; // red 1, green 2, blue 4, alpha 8

// Texture-stage states (SetTextureStageState) and their values: operations, arguments,
// transform flags.
constexpr uint32_t D3D9_TSS_COLOROP = 1;
constexpr uint32_t D3D9_TSS_COLORARG1 = 2;
constexpr uint32_t D3D9_TSS_COLORARG2 = 3;
constexpr uint32_t D3D9_TSS_ALPHAOP = 4;
constexpr uint32_t D3D9_TSS_ALPHAARG1 = 5;
constexpr uint32_t D3D9_TSS_ALPHAARG2 = 6;
constexpr uint32_t D3D9_TSS_BUMPENVMAT00 = 7; // 00, 01, 10, 11 follow in order, float bits
constexpr uint32_t D3D9_TSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3D9_TSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t D3D9_TSS_COLORARG0 = 26;
constexpr uint32_t D3D9_TSS_ALPHAARG0 = 27;
constexpr uint32_t D3D9_TSS_RESULTARG = 28;
constexpr uint32_t D3D9_TOP_DISABLE = 1;
constexpr uint32_t D3D9_TOP_SELECTARG1 = 2;
constexpr uint32_t D3D9_TOP_SELECTARG2 = 3;
constexpr uint32_t D3D9_TOP_MODULATE = 4;
constexpr uint32_t D3D9_TOP_MODULATE2X = 5;
constexpr uint32_t D3D9_TOP_ADD = 7;
constexpr uint32_t D3D9_TOP_ADDSMOOTH = 11;
constexpr uint32_t D3D9_TOP_BLENDTEXTUREALPHA = 13;
constexpr uint32_t D3D9_TOP_BLENDTEXTUREALPHAPM = 15;
constexpr uint32_t D3D9_TOP_BLENDCURRENTALPHA = 16;
constexpr uint32_t D3D9_TOP_MODULATEALPHA_ADDCOLOR = 18;
constexpr uint32_t D3D9_TOP_BUMPENVMAP = 22;
constexpr uint32_t D3D9_TA_DIFFUSE = 0;
constexpr uint32_t D3D9_TA_CURRENT = 1;
constexpr uint32_t D3D9_TA_TEXTURE = 2;
constexpr uint32_t D3D9_TA_TFACTOR = 3;
constexpr uint32_t D3D9_TA_SELECTMASK = 0xF;
constexpr uint32_t D3D9_TA_COMPLEMENT = 0x10; // 1 - the argument
constexpr uint32_t D3D9_TTFF_PROJECTED = 0x100;

// Sampler states (SetSamplerState) and their values.
constexpr uint32_t D3D9_SAMP_ADDRESSU = 1;
constexpr uint32_t D3D9_SAMP_ADDRESSV = 2;
constexpr uint32_t D3D9_SAMP_ADDRESSW = 3;
constexpr uint32_t D3D9_SAMP_MAGFILTER = 5;
constexpr uint32_t D3D9_SAMP_MINFILTER = 6;
constexpr uint32_t D3D9_SAMP_MIPFILTER = 7;
constexpr uint32_t D3D9_SAMP_MIPMAPLODBIAS = 8; // a float's bits
constexpr uint32_t D3D9_SAMP_MAXMIPLEVEL = 9;
constexpr uint32_t D3D9_SAMP_MAXANISOTROPY = 10;
constexpr uint32_t D3D9_TADDRESS_WRAP = 1;
constexpr uint32_t D3D9_TADDRESS_MIRROR = 2;
constexpr uint32_t D3D9_TADDRESS_CLAMP = 3;
constexpr uint32_t D3D9_TEXF_NONE = 0;
constexpr uint32_t D3D9_TEXF_POINT = 1;
constexpr uint32_t D3D9_TEXF_LINEAR = 2;
constexpr uint32_t D3D9_TEXF_ANISOTROPIC = 3;

// Primitive types of the draw calls.
constexpr uint32_t D3D9_PT_LINELIST = 2;
constexpr uint32_t D3D9_PT_LINESTRIP = 3;
constexpr uint32_t D3D9_PT_TRIANGLELIST = 4;

// Flexible vertex format bits: a position kind, then what follows it in this order.
constexpr uint32_t D3D9_FVF_RESERVED0 = 0x1;
constexpr uint32_t D3D9_FVF_XYZ = 0x2;
constexpr uint32_t D3D9_FVF_XYZRHW = 0x4; // pre-transformed
constexpr uint32_t D3D9_FVF_XYZB1 = 0x6;  // with one blend weight
constexpr uint32_t D3D9_FVF_POSITION_MASK = 0x400E;
constexpr uint32_t D3D9_FVF_NORMAL = 0x10;
constexpr uint32_t D3D9_FVF_PSIZE = 0x20;
constexpr uint32_t D3D9_FVF_DIFFUSE = 0x40;
constexpr uint32_t D3D9_FVF_SPECULAR = 0x80;
constexpr uint32_t D3D9_FVF_TEX1 = 0x100;
constexpr uint32_t D3D9_FVF_TEX2 = 0x200;
constexpr uint32_t D3D9_FVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3D9_FVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3D9_FVF_LASTBETA_D3DCOLOR = 0x8000; // the blend weight holds indices

// Vertex-declaration element types and usages.
constexpr uint8_t D3D9_DECLTYPE_FLOAT2 = 1;
constexpr uint8_t D3D9_DECLTYPE_FLOAT3 = 2;
constexpr uint8_t D3D9_DECLTYPE_D3DCOLOR = 4;
constexpr uint8_t D3D9_DECLTYPE_UBYTE4 = 5;
constexpr uint8_t D3D9_DECLTYPE_UNUSED = 17; // the end marker's
constexpr uint8_t D3D9_DECLUSAGE_POSITION = 0;
constexpr uint8_t D3D9_DECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t D3D9_DECLUSAGE_NORMAL = 3;
constexpr uint8_t D3D9_DECLUSAGE_TEXCOORD = 5;
constexpr uint8_t D3D9_DECLUSAGE_TANGENT = 6;
constexpr uint8_t D3D9_DECLUSAGE_BINORMAL = 7;
constexpr uint8_t D3D9_DECLUSAGE_COLOR = 10;

// Vertex-shader tokens of version 1.1: the version and end tokens, instruction opcodes (the
// low 16 bits of an instruction token) and the register files of parameter tokens.
constexpr uint32_t D3D9_VS_VERSION_1_1 = 0xFFFE0101;
constexpr uint32_t D3D9_VS_END = 0x0000FFFF;
enum D3d9VsOpcode : uint32_t {
    D3D9_VSOP_NOP = 0,
    D3D9_VSOP_MOV = 1,
    D3D9_VSOP_ADD = 2,
    D3D9_VSOP_SUB = 3,
    D3D9_VSOP_MAD = 4,
    D3D9_VSOP_MUL = 5,
    D3D9_VSOP_RCP = 6,
    D3D9_VSOP_RSQ = 7,
    D3D9_VSOP_DP3 = 8,
    D3D9_VSOP_DP4 = 9,
    D3D9_VSOP_MIN = 10,
    D3D9_VSOP_MAX = 11,
    D3D9_VSOP_SLT = 12,
    D3D9_VSOP_SGE = 13,
    D3D9_VSOP_EXP = 14,
    D3D9_VSOP_LOG = 15,
    D3D9_VSOP_LIT = 16,
    D3D9_VSOP_DST = 17,
    D3D9_VSOP_FRC = 19,
    D3D9_VSOP_M4X4 = 20,
    D3D9_VSOP_M4X3 = 21,
    D3D9_VSOP_M3X4 = 22,
    D3D9_VSOP_M3X3 = 23,
    D3D9_VSOP_M3X2 = 24,
    D3D9_VSOP_DCL = 31,
    D3D9_VSOP_EXPP = 78,
    D3D9_VSOP_LOGP = 79,
    D3D9_VSOP_DEF = 81,
    D3D9_VSOP_COMMENT = 0xFFFE,
};
enum D3d9VsRegister : uint8_t {
    D3D9_VSREG_TEMP = 0,
    D3D9_VSREG_INPUT = 1,
    D3D9_VSREG_CONST = 2,
    D3D9_VSREG_ADDR = 3,
    D3D9_VSREG_RASTOUT = 4, // 0 oPos, 1 oFog
    D3D9_VSREG_ATTROUT = 5, // oD0, oD1
    D3D9_VSREG_TEXCRDOUT = 6,
};

constexpr uint32_t D3D9_MAX_TEXTURE_SIDE = 4096;
constexpr uint32_t D3D9_MAX_STAGES = 8;
constexpr uint32_t D3D9_DRAW_BAND_MINIMUM = 256 * 256; // pixels before a draw takes threads

// Calls that can be traced and faulted. The library and its entry point count as calls.
enum D3d9Call : uint32_t {
    D3D9_CALL_LOAD_LIBRARY,
    D3D9_CALL_GET_PROC,
    D3D9_CALL_CREATE_DEVICE,
    D3D9_CALL_GET_DEVICE_CAPS,
    D3D9_CALL_GET_ADAPTER_IDENTIFIER,
    D3D9_CALL_ENUM_ADAPTER_MODES,
    D3D9_CALL_CHECK_DEVICE_FORMAT,
    D3D9_CALL_TEST_COOPERATIVE_LEVEL,
    D3D9_CALL_RESET,
    D3D9_CALL_PRESENT,
    D3D9_CALL_BEGIN_SCENE,
    D3D9_CALL_END_SCENE,
    D3D9_CALL_CLEAR,
    D3D9_CALL_CREATE_TEXTURE,
    D3D9_CALL_CREATE_CUBE_TEXTURE,
    D3D9_CALL_CREATE_VERTEX_BUFFER,
    D3D9_CALL_CREATE_INDEX_BUFFER,
    D3D9_CALL_CREATE_OFFSCREEN_PLAIN_SURFACE,
    D3D9_CALL_CREATE_RENDER_TARGET,
    D3D9_CALL_CREATE_DEPTH_STENCIL_SURFACE,
    D3D9_CALL_SET_RENDER_TARGET,
    D3D9_CALL_SET_DEPTH_STENCIL_SURFACE,
    D3D9_CALL_GET_RENDER_TARGET_DATA,
    D3D9_CALL_STRETCH_RECT,
    D3D9_CALL_LOCK,
    D3D9_CALL_SET_VIEWPORT,
    D3D9_CALL_SET_GAMMA_RAMP,
    D3D9_CALL_DRAW,
    D3D9_CALL_COUNT
};

const char* D3d9CallName(D3d9Call call);

struct D3d9Rect {
    int32_t left, top, right, bottom;
};

struct D3d9Caps {
    uint32_t deviceType = D3D9_DEVTYPE_HAL;
    uint32_t adapterOrdinal = 0;
    uint32_t caps2 = D3D9_CAPS2_FULLSCREENGAMMA;
    uint32_t devCaps = D3D9_DEVCAPS_HWRASTERIZATION | D3D9_DEVCAPS_HWTRANSFORMANDLIGHT;
    uint32_t textureCaps = D3D9_PTEXTURECAPS_POW2 | D3D9_PTEXTURECAPS_NONPOW2CONDITIONAL;
    uint32_t textureFilterCaps = D3D9_PTFILTERCAPS_MINFANISOTROPIC | D3D9_PTFILTERCAPS_MIPFPOINT |
                                 D3D9_PTFILTERCAPS_MIPFLINEAR;
    uint32_t cubeTextureFilterCaps = D3D9_PTFILTERCAPS_MIPFPOINT | D3D9_PTFILTERCAPS_MIPFLINEAR;
    uint32_t maxTextureWidth = D3D9_MAX_TEXTURE_SIDE;
    uint32_t maxTextureHeight = D3D9_MAX_TEXTURE_SIDE;
    uint32_t maxAnisotropy = 16;
    uint32_t maxUserClipPlanes = 6;
    uint32_t maxTextureBlendStages = D3D9_MAX_STAGES;
    uint32_t maxSimultaneousTextures = D3D9_MAX_STAGES;
    uint32_t vertexShaderVersion = D3D9_VS_VERSION_1_1;
    uint32_t maxVertexShaderConst = 256;
    uint32_t pixelShaderVersion = 0; // none: CreatePixelShader refuses every program
    uint32_t maxStreams = 1;
    uint32_t maxPrimitiveCount = 0xFFFFF;
    uint32_t maxVertexIndex = 0xFFFF;
};

struct D3d9AdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
    uint64_t driverVersion; // w.x.y.z, w in the top 16 bits
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t subSysId;
    uint32_t revision;
};

struct D3d9DisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

// The identity the default profile gives its adapter: our own software device, in no row of
// the compatibility database, which the program knows as its own.
constexpr uint32_t D3D9_SOFTWARE_VENDOR_ID = 0xFFFF;
constexpr uint32_t D3D9_SOFTWARE_DEVICE_ID = 0xFFFF;

// One adapter as a profile describes it.
struct D3d9AdapterProfile {
    std::string description = "Halvorn software rasterizer";
    std::string driver = "hvd3d9.dll";
    uint64_t driverVersion = 0x0006000E000A1770; // 6.14.10.6000
    uint32_t vendorId = D3D9_SOFTWARE_VENDOR_ID;
    uint32_t deviceId = D3D9_SOFTWARE_DEVICE_ID;
    D3d9Caps caps;
    bool capsReadable = true;           // false: GetDeviceCaps fails
    std::vector<D3d9DisplayMode> modes; // X8R8G8B8 modes, desktop first
    uint32_t multisampleTypes = 0;      // bit n: type n offered (2..16)
    uint32_t nonMaskableQualities = 0;  // quality levels of type 1; 0: not offered
};

struct D3d9Profile {
    std::vector<D3d9AdapterProfile> adapters;
    std::string displayMemoryEnglish = "256 MB"; // the diagnostics text; "" when absent
    uint32_t directDrawTotal = 256u << 20;       // DirectDraw's total video memory
    uint64_t videoMemoryBytes = 256ull << 20;    // budget of default-pool resources
};

struct D3d9PresentParameters {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t swapEffect;
    uint32_t deviceWindow; // a window of the window stand-in
    uint32_t windowed;
    uint32_t enableAutoDepthStencil;
    uint32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval; // D3D9_PRESENT_INTERVAL_...
};

// Presentation intervals: Present waits for that many refreshes of the display (default:
// one); immediate does not wait.
constexpr uint32_t D3D9_PRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3D9_PRESENT_INTERVAL_ONE = 1;
constexpr uint32_t D3D9_PRESENT_INTERVAL_TWO = 2;
constexpr uint32_t D3D9_PRESENT_INTERVAL_THREE = 4;
constexpr uint32_t D3D9_PRESENT_INTERVAL_FOUR = 8;
constexpr uint32_t D3D9_PRESENT_INTERVAL_IMMEDIATE = 0x80000000;

struct D3d9Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct D3d9LockedRect {
    int32_t pitch;
    void* bits;
};

struct D3d9SurfaceDesc {
    uint32_t format;
    uint32_t type;
    uint32_t usage;
    uint32_t pool;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t width;
    uint32_t height;
};

struct D3d9GammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

class CD3d9Device;
class CD3d9Texture;

// Every object: a reference count. Release returns the count left.
class CD3d9Unknown {
public:
    virtual ~CD3d9Unknown();
    uint32_t AddRef();
    uint32_t Release();
    uint32_t RefCount() const { return m_refCount; }

protected:
    CD3d9Unknown();
    void SetOwner(CD3d9Unknown* owner) { m_owner = owner; } // references go to the owner
    virtual void LastRelease() {} // the last reference is going, the object still whole

private:
    uint32_t m_refCount = 1;
    CD3d9Unknown* m_owner = nullptr;
};

// Base of resources: the owning device, the pool and the video memory it takes.
class CD3d9Resource : public CD3d9Unknown {
public:
    CD3d9Device* Device() const { return m_device; }
    uint32_t Pool() const { return m_pool; }
    uint64_t Bytes() const { return m_bytes; }
    uint32_t SetPriority(uint32_t priority); // the previous; only managed resources keep one
    uint32_t GetPriority() const { return m_priority; }
    void PreLoad(); // resources already live where they are drawn from: traced only
    uint64_t Serial() const { return m_serial; }   // never given to another resource
    uint64_t Version() const { return m_version; } // new after every write, lock and upload

protected:
    // A resource of its own holds its device and its video memory; parts of a texture and
    // the swap chain's surfaces hold neither.
    CD3d9Resource(CD3d9Device* device, uint32_t pool, uint64_t bytes, bool own);
    ~CD3d9Resource() override;
    void LastRelease() override; // draws the recorded commands that still use it

private:
    friend class CD3d9Device;
    friend struct ID3d9Still;
    CD3d9Device* m_device;
    uint64_t m_serial;
    uint64_t m_version;
    uint64_t m_recordMark = 0;   // the recording whose commands use it
    uint64_t m_clearedFrame = 0; // the frame whose commands overwrote all of it
    uint32_t m_pool;
    uint64_t m_bytes;
    bool m_own;
    uint32_t m_priority = 0;
};

// A rectangle of texels, depth or stencil values. A level of a texture forwards its
// references to the texture.
class CD3d9Surface : public CD3d9Resource {
public:
    uint32_t GetDesc(D3d9SurfaceDesc* desc) const;
    uint32_t LockRect(D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags);
    uint32_t UnlockRect();

    // Direct access for tests: the texels once every recorded command has been drawn.
    uint8_t* Bits();
    const uint8_t* Bits() const;
    // The device's own access: the texels as they stand.
    uint8_t* Storage() { return m_bits.data(); }
    const uint8_t* Storage() const { return m_bits.data(); }
    CD3d9Texture* Container() const { return m_container; }
    int32_t Pitch() const { return m_pitch; }
    const D3d9SurfaceDesc& Desc() const { return m_desc; }
    bool Lockable() const { return m_lockable; }

private:
    friend class CD3d9Device;
    friend class CD3d9Texture;
    CD3d9Surface(CD3d9Device* device, const D3d9SurfaceDesc& desc, bool lockable, bool own,
                 CD3d9Texture* container);

    D3d9SurfaceDesc m_desc;
    bool m_lockable;
    bool m_locked = false;
    int32_t m_pitch = 0;
    std::vector<uint8_t> m_bits;
    CD3d9Texture* m_container; // null for a surface of its own
};

// A 2-D or cube texture: faces x levels of surfaces.
class CD3d9Texture : public CD3d9Resource {
public:
    uint32_t GetLevelCount() const { return m_levels; }
    uint32_t GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) const;
    uint32_t GetSurfaceLevel(uint32_t level, CD3d9Surface** surface); // 2-D
    uint32_t GetCubeMapSurface(uint32_t face, uint32_t level, CD3d9Surface** surface);
    uint32_t LockRect(uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags);
    uint32_t UnlockRect(uint32_t level);
    uint32_t LockCubeRect(uint32_t face, uint32_t level, D3d9LockedRect* locked,
                          const D3d9Rect* rect, uint32_t flags);
    uint32_t UnlockCubeRect(uint32_t face, uint32_t level);
    uint32_t SetLOD(uint32_t lod); // the previous value; managed textures only
    // Marks a changed area of level 0 (null: all); checked only, as there is no other copy.
    uint32_t AddDirtyRect(const D3d9Rect* rect);
    uint32_t Usage() const { return m_usage; }
    uint32_t Format() const { return m_format; }
    uint32_t GetLOD() const { return m_lod; }
    bool IsCube() const { return m_faces == 6; }
    CD3d9Surface* Level(uint32_t face, uint32_t level) {
        return m_surfaces[face * m_levels + level];
    }

private:
    friend class CD3d9Device;
    friend struct ID3d9Still;
    CD3d9Texture(CD3d9Device* device, uint32_t pool, uint64_t bytes, uint32_t faces,
                 uint32_t levels);
    ~CD3d9Texture() override;
    uint32_t LockLevel(uint32_t face, uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect,
                       uint32_t flags);
    uint32_t UnlockLevel(uint32_t face, uint32_t level);

    uint32_t m_faces;
    uint32_t m_levels;
    uint32_t m_usage = 0;
    uint32_t m_format = 0;
    uint32_t m_lod = 0;
    std::vector<CD3d9Surface*> m_surfaces;
};

// Vertex or index data.
class CD3d9Buffer : public CD3d9Resource {
public:
    uint32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    uint32_t Unlock();
    uint32_t Size() const { return static_cast<uint32_t>(m_data.size()); }
    uint32_t Usage() const { return m_usage; }
    uint32_t Format() const { return m_format; } // index format, or the FVF of vertices
    bool IsIndex() const { return m_index; }
    bool IsLocked() const { return m_locks != 0; }
    const uint8_t* Data() const { return m_data.data(); }

private:
    friend class CD3d9Device;
    CD3d9Buffer(CD3d9Device* device, bool index, uint32_t size, uint32_t usage, uint32_t format,
                uint32_t pool);

    bool m_index;
    uint32_t m_locks = 0;
    uint32_t m_usage;
    uint32_t m_format;
    std::vector<uint8_t> m_data;
};

// A checked vertex shader; the program lives in d3d9vs.h.
struct D3d9VertexShaderProgram;
struct D3d9VsOutput;
class CD3d9VertexShader : public CD3d9Resource {
public:
    const D3d9VertexShaderProgram& Program() const { return *m_program; }

private:
    friend class CD3d9Device;
    CD3d9VertexShader(CD3d9Device* device, D3d9VertexShaderProgram* program);
    ~CD3d9VertexShader() override;
    D3d9VertexShaderProgram* m_program;
};

// One element of a vertex declaration, in the published order of fields.
struct D3d9VertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;   // D3D9_DECLTYPE_
    uint8_t method; // 0
    uint8_t usage;  // D3D9_DECLUSAGE_
    uint8_t usageIndex;
};
constexpr D3d9VertexElement D3D9_DECL_END = {0xFF, 0, D3D9_DECLTYPE_UNUSED, 0, 0, 0};

class CD3d9VertexDeclaration : public CD3d9Resource {
public:
    const std::vector<D3d9VertexElement>& Elements() const { return m_elements; }

private:
    friend class CD3d9Device;
    CD3d9VertexDeclaration(CD3d9Device* device, std::vector<D3d9VertexElement> elements);
    std::vector<D3d9VertexElement> m_elements;
};

// The Direct3D object: adapters and device creation.
class CD3d9 : public CD3d9Unknown {
public:
    uint32_t GetAdapterCount();
    uint32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3d9AdapterIdentifier* id);
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format);
    uint32_t EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                              D3d9DisplayMode* out);
    uint32_t GetAdapterDisplayMode(uint32_t adapter, D3d9DisplayMode* out);
    uint32_t GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3d9Caps* caps);
    uint32_t CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                             uint32_t backBufferFormat, uint32_t windowed);
    uint32_t CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                               uint32_t usage, uint32_t resourceType, uint32_t format);
    uint32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                        uint32_t windowed, uint32_t type, uint32_t* qualities);
    uint32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                    uint32_t renderTargetFormat, uint32_t depthFormat);
    uint32_t CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow,
                          uint32_t behaviour, D3d9PresentParameters* params, CD3d9Device** device);

private:
    friend CD3d9* D3d9Create(uint32_t sdkVersion);
    CD3d9() = default;
};

struct GdiBitmap;
struct ID3d9PictureFree {
    void operator()(GdiBitmap* picture) const;
};
struct D3d9Recording;
struct ID3d9RecordingFree {
    void operator()(D3d9Recording* recording) const;
};
class CD3d9PrimitiveList;

// The device: resources, the state it keeps for drawing, scenes and presenting.
class CD3d9Device : public CD3d9Unknown {
public:
    static constexpr uint32_t RENDER_STATES = 256;
    static constexpr uint32_t SAMPLER_STATES = 14;
    static constexpr uint32_t STAGE_STATES = 33;
    static constexpr uint32_t SAMPLERS = 16;

    // clang-format off
    uint32_t TestCooperativeLevel();
    uint32_t Reset(D3d9PresentParameters* params); // refused while any default-pool object lives
    uint32_t Present(const D3d9Rect* src, const D3d9Rect* dst, uint32_t window, const void* dirty);
    uint32_t GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, CD3d9Surface** out);
    uint32_t GetDepthStencilSurface(CD3d9Surface** out); // not found without one
    uint32_t GetRenderTarget(uint32_t index, CD3d9Surface** out);
    uint32_t SetRenderTarget(uint32_t index, CD3d9Surface* surface); // also resets the viewport
    uint32_t SetDepthStencilSurface(CD3d9Surface* surface);
    uint32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           uint32_t format, uint32_t pool, CD3d9Texture** out);
    uint32_t CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                               uint32_t pool, CD3d9Texture** out);
    uint32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                CD3d9Buffer** out);
    uint32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                               CD3d9Buffer** out);
    uint32_t CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t pool, CD3d9Surface** out);
    uint32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                uint32_t multiSample, uint32_t quality, uint32_t lockable,
                                CD3d9Surface** out);
    uint32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSample, uint32_t quality, uint32_t discard,
                                       CD3d9Surface** out);
    uint32_t UpdateTexture(CD3d9Texture* source, CD3d9Texture* dest); // system memory -> default
    uint32_t GetRenderTargetData(CD3d9Surface* target, CD3d9Surface* dest); // refuses multisample
    uint32_t StretchRect(CD3d9Surface* source, const D3d9Rect* sourceRect, CD3d9Surface* dest,
                         const D3d9Rect* destRect, uint32_t filter); // resolves multisample
    uint32_t BeginScene();
    uint32_t EndScene();
    uint32_t Clear(uint32_t count, const D3d9Rect* rects, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil);
    uint32_t SetViewport(const D3d9Viewport* viewport);
    uint32_t GetViewport(D3d9Viewport* viewport);
    uint32_t SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state, uint32_t* value);
    uint32_t SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value);
    uint32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    uint32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value);
    uint32_t SetTexture(uint32_t sampler, CD3d9Texture* texture); // a texture that goes unbinds
    uint32_t SetStreamSource(uint32_t stream, CD3d9Buffer* buffer, uint32_t offset, uint32_t stride);
    uint32_t SetIndices(CD3d9Buffer* buffer);
    uint32_t SetFVF(uint32_t fvf);
    uint32_t SetMaterial(const float material[17]); // kept, never lit
    uint32_t SetClipPlane(uint32_t index, const float plane[4]);
    uint32_t SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3d9GammaRamp* ramp);
    void     GetGammaRamp(uint32_t swapChain, D3d9GammaRamp* ramp);
    uint32_t SetDialogBoxMode(uint32_t enable); // needs a lockable back buffer
    uint32_t GetDisplayMode(uint32_t swapChain, D3d9DisplayMode* mode);
    uint32_t EvictManagedResources();
    // Drawing: primitive types D3D9_PT_LINELIST, _LINESTRIP and _TRIANGLELIST, inside a
    // scene. A primitive reaching outside the bound buffers is dropped and counted.
    uint32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count);
    uint32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                  uint32_t numVertices, uint32_t startIndex, uint32_t count);
    uint32_t DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
    uint64_t DroppedPrimitives() const { return m_dropped; }
    // Shaders and declarations. Token streams come with their length, so the device never
    // reads past the caller's buffer looking for the end token.
    uint32_t CreateVertexShader(const uint32_t* tokens, size_t count, CD3d9VertexShader** out);
    uint32_t SetVertexShader(CD3d9VertexShader* shader);
    uint32_t SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
    uint32_t CreatePixelShader(const uint32_t* tokens, size_t count, CD3d9Unknown** out); // never
    uint32_t SetPixelShader(CD3d9Unknown* shader); // null only
    uint32_t SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count); // c0-c31
    uint32_t CreateVertexDeclaration(const D3d9VertexElement* elements, CD3d9VertexDeclaration** out);
    uint32_t SetVertexDeclaration(CD3d9VertexDeclaration* declaration);
    uint32_t GetAvailableTextureMem(); // bytes left of the video memory, rounded down to 1 MB

    uint64_t VideoMemoryUsed() const { return m_videoUsed; }
    uint32_t DefaultPoolObjects() const { return m_defaultObjects; } // the app's, not the swap chain's
    const D3d9PresentParameters& Params() const { return m_params; }
    CD3d9Surface* BackBuffer() { return m_backBuffer; }
    // clang-format on

private:
    friend class CD3d9;
    friend class CD3d9Resource;
    friend class CD3d9Surface;
    friend void D3d9LoseDevice(CD3d9Device*);
    friend void D3d9RegainDevice(CD3d9Device*);
    friend struct D3d9StillCounts D3d9GetStillCounts(const CD3d9Device*);
    friend struct ID3d9Capture; // d3d9capture.cpp: a recorded frame written out, drawn again
    enum State { DEVICE_OK, DEVICE_LOST, DEVICE_NOT_RESET };

    CD3d9Device(CD3d9* d3d, uint32_t adapter);
    ~CD3d9Device() override;
    uint32_t CreateSwapChain(const D3d9PresentParameters& params);
    void ReleaseSwapChain();
    void ResetStates();
    void ReleaseBindings();
    void Unbind(const CD3d9Resource* resource);      // a resource going away
    uint32_t Reserve(uint32_t pool, uint64_t bytes); // video memory for a new resource
    uint32_t NewSurface(const D3d9SurfaceDesc& desc, bool lockable, CD3d9Surface** out);
    uint32_t NewTexture(uint32_t faces, uint32_t width, uint32_t height, uint32_t levels,
                        uint32_t usage, uint32_t format, uint32_t pool, CD3d9Texture** out);
    uint32_t Draw(uint32_t type, uint32_t count, const uint8_t* vertices, uint32_t vertexCount,
                  uint32_t stride, const uint16_t* indices, int32_t baseVertex);
    bool StatesDrawable();
    uint32_t DrawShaded(const struct D3d9DrawState& state, uint32_t type, uint32_t count,
                        const uint8_t* vertices, uint32_t vertexCount, uint32_t stride,
                        const uint16_t* indices, int32_t baseVertex, uint64_t input);
    // Still frames (d3d9still.cpp): while recording, draws, clears and copies are kept with
    // a hash of what they read, and drawn at Present unless the frame equals the last one.
    bool Recording() const;
    uint64_t InputHash(uint32_t type, uint32_t count, const uint8_t* vertices, uint32_t vertexCount,
                       uint32_t stride, const uint16_t* indices,
                       int32_t baseVertex); // the vertices and the state the draw reads
    CD3d9PrimitiveList& DrawList();         // where the next draw's primitives go
    void Submit(const struct D3d9DrawState& state, CD3d9PrimitiveList& list, uint64_t input);
    void SubmitClear(CD3d9Surface* surface, const D3d9Rect& rect, uint32_t flags, uint32_t color,
                     float z, uint32_t stencil);
    void SubmitCopy(CD3d9Surface* source, const D3d9Rect& from, CD3d9Surface* dest,
                    const D3d9Rect& to);
    void Settle();                                  // draws every recorded command now
    void Replay(const struct D3d9Command& command); // one recorded command, drawn now
    void ReplayBanded(std::span<const struct D3d9Command> commands, uint32_t workers);
    void SettleIfUsed(const CD3d9Resource* resource); // ... when one of them uses the resource
    void DropRecorded();                              // forgets them undrawn
    bool SkipsUnseen() const;                         // Present may leave the back buffer undrawn
    void SettleOffscreen();   // keeps the commands that write other surfaces, drops the rest
    void KeepLiveOffscreen(); // ... and of those, drops the ones a later one overwrites unread
    void WrittenOutside(CD3d9Surface* surface);             // a lock or a copy changed it
    void WrittenOutside(CD3d9Texture* texture);             // an upload changed it
    bool KeepsLastFrame(uint32_t window, bool windowHolds); // Present: keep the picture?
    bool ChecksThisFrame() const;                           // ... or to draw it and compare
    void CountChecked(bool differed);
    void StartFrame(bool pictureKept); // after Present: whether the picture is ours to show again
    bool InputLayout(std::vector<D3d9VertexElement>* elements, uint32_t* size);
    void ClearSurface(CD3d9Surface* surface, const D3d9Rect& rect, uint32_t flags, uint32_t color,
                      float z, uint32_t stencil);
    void WaitForRefresh(); // Present's wait for the display, by the presentation interval

    CD3d9* m_d3d;
    uint32_t m_adapter;
    State m_state = DEVICE_OK;
    D3d9PresentParameters m_params{};
    CD3d9Surface* m_backBuffer = nullptr;
    CD3d9Surface* m_autoDepth = nullptr;
    CD3d9Surface* m_renderTarget = nullptr;
    CD3d9Surface* m_depthStencil = nullptr;
    CD3d9Texture* m_textures[SAMPLERS] = {};
    CD3d9Buffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0;
    uint32_t m_streamStride = 0;
    CD3d9Buffer* m_indices = nullptr;
    uint32_t m_fvf = 0;
    CD3d9VertexShader* m_vertexShader = nullptr;
    CD3d9VertexDeclaration* m_declaration = nullptr; // replaces the FVF while set
    float m_vsConstants[256][4] = {};
    float m_psConstants[32][4] = {};
    std::vector<float> m_shaderInputs;          // one draw's input registers
    std::vector<D3d9VsOutput> m_shadedVertices; // one draw's shaded vertices
    bool m_inScene = false;
    bool m_dialogBoxMode = false;
    D3d9Viewport m_viewport{};
    uint32_t m_renderStates[RENDER_STATES] = {};
    uint32_t m_samplerStates[SAMPLERS][SAMPLER_STATES] = {};
    uint32_t m_stageStates[D3D9_MAX_STAGES][STAGE_STATES] = {};
    float m_material[17] = {};
    float m_clipPlanes[6][4] = {};
    D3d9GammaRamp m_gamma{};
    std::unique_ptr<GdiBitmap, ID3d9PictureFree> m_picture; // Present's, kept between frames
    std::unique_ptr<D3d9Recording, ID3d9RecordingFree> m_recording;
    uint64_t m_shownPresents = 0; // the window's present count after the last Present
    int64_t m_lastRefreshNs = 0;  // steady-clock time of the refresh the last Present waited for
    uint64_t m_videoUsed = 0;
    uint64_t m_dropped = 0;
    uint32_t m_defaultObjects = 0;
};

// The library and its entry point, as the back end loads them at run time.
struct D3d9Library;
using D3d9CreateProc = CD3d9* (*)(uint32_t sdkVersion);

struct D3d9Color {
    float r, g, b, a;
};

// clang-format off

// Texels, as sampling reads them: every texture format to red, green, blue, alpha in 0..1
// (V8U8 in -1..1). Block formats decode their 4 x 4 block from the published layout.
D3d9Color      D3d9ReadTexel(uint32_t format, const uint8_t* bits, int32_t pitch, uint32_t x, uint32_t y);
void           D3d9DecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t argb[16]); // row by row

// Binding
D3d9Library*   D3d9LoadLibrary(const char* name);  // "d3d9.dll"; null when missing or faulted
D3d9CreateProc D3d9GetProcAddress(D3d9Library* library, const char* entry); // "Direct3DCreate9"
void           D3d9FreeLibrary(D3d9Library* library);
CD3d9*         D3d9Create(uint32_t sdkVersion);    // null unless the version is 32

// Profile: what the adapters offer. Set before the Direct3D object is created.
void           D3d9SetProfile(const D3d9Profile& profile);
const D3d9Profile& D3d9GetProfile();
D3d9Profile    D3d9DefaultProfile();               // one hardware adapter, see the header top
D3d9Profile    D3d9MultisampleProfile();           // the default with multisample types 2 and 4

// Display diagnostics and DirectDraw, as the adapter code queries them.
bool           D3d9DiagGetDisplayProperty(uint32_t device, const char* property, std::string* value);
uint32_t       D3d9DirectDrawGetVidMem(uint32_t caps, uint32_t* total, uint32_t* free); // result

// Faults: from the n-th call (1 = the next) of `call`, `count` calls answer `result`.
void           D3d9InjectFault(D3d9Call call, uint32_t fromNth, uint32_t count, uint32_t result);
void           D3d9ClearFaults();

// Lost device: lost until regained, then not reset until a successful Reset.
void           D3d9LoseDevice(CD3d9Device* device);
void           D3d9RegainDevice(CD3d9Device* device);

// Trace: one line per device call with its arguments, in order.
void           D3d9TraceStart();
void           D3d9TraceStop();
const std::vector<std::string>& D3d9TraceLines();

// Log: lines this layer wrote (unsupported calls, formats and states), kept for tests.
const std::vector<std::string>& D3d9LogLines();

uint32_t       D3d9LiveObjects();                  // objects not yet released
// Drawing threads: a draw whose primitives' boxes cover at least `minimumPixels` splits its
// rows over `threads` (0: the processors the process may run on, at most 8); the picture is
// the same either way.
void           D3d9SetDrawThreads(uint32_t threads, uint32_t minimumPixels = D3D9_DRAW_BAND_MINIMUM);
// Still frames: a frame whose commands, states and every resource they read equal the last
// presented frame's is not drawn again, and Present shows the kept picture. The default is
// on, or what HV_STILL_FRAMES says ("off", "draw", "check"). Devices take a change at their
// next Present.
enum D3d9StillMode : uint32_t {
    D3D9_STILL_ON,
    D3D9_STILL_OFF,      // every draw at once, as without recording
    D3D9_STILL_DRAW_ALL, // hashed, every draw at once: what a changing frame costs
    D3D9_STILL_CHECK,    // as DRAW_ALL, and a frame that would be kept is compared with it
};
struct D3d9StillCounts {
    uint64_t kept;     // presents that showed the kept picture
    uint64_t checked;  // frames that would have been kept, drawn and compared (check mode)
    uint64_t differed; // of those, frames whose drawing differs from the kept picture
    uint64_t blocks;   // state blocks the recording holds (for the draws of one frame)
    uint64_t unseen;   // presents whose back buffer was left undrawn (unseen frames skipped)
    uint64_t undrawn;  // commands of unseen frames dropped undrawn
};
void           D3d9SetStillMode(D3d9StillMode mode);
void           D3d9SetStillFrames(bool on);                 // on or off
D3d9StillCounts D3d9GetStillCounts(const CD3d9Device* device);
// Unseen frames: a run whose pictures nobody watches (headless, read only by captures) may
// skip drawing what each frame put in the back buffer, which a discarding swap chain leaves
// undefined after Present anyway. Whatever reads the back buffer before Present draws the
// frame as always; draws into other surfaces, which later frames may sample, wait recorded
// until something reads those, and the ones a later command overwrites unread are never
// drawn. Off by default, or what HV_UNSEEN_FRAMES says ("skip"); needs still frames' recording.
void           D3d9SetSkipUnseenFrames(bool skip);

void           D3d9Reset();                        // default profile, no faults, no trace (tests)
// clang-format on
