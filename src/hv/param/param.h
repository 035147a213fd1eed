// The program's command-line parameters: 33 switches parsed once at start-up into flags,
// strings and values, read everywhere by parameter id. Code may set them too, which is how
// start-up and the network layer override what the command line said. Nothing given means
// 0 or an empty string; there are no defaults.
#pragma once

#include <cstdint>

constexpr unsigned PARAM_FLAG_FIRST = 0;
constexpr unsigned PARAM_FLAG_COUNT = 36;
constexpr unsigned PARAM_STRING_FIRST = 36;
constexpr unsigned PARAM_STRING_COUNT = 12;
constexpr unsigned PARAM_STRING_CHARS = 260; // terminator included
constexpr unsigned PARAM_VALUE_FIRST = 48;
constexpr unsigned PARAM_VALUE_COUNT = 4;

// Parameter ids, named after their switches; ids without a switch only code sets.
enum : unsigned {
    PARAM_FLAG_BMP = 1,
    PARAM_FLAG_DIAG = 3,
    PARAM_FLAG_DSOUND = 4,
    PARAM_FLAG_IMAGE = 5,
    PARAM_FLAG_6 = 6, // no switch
    PARAM_FLAG_NOFQDN = 7,
    PARAM_FLAG_FQDN = 8,
    PARAM_FLAG_LOCALSERVERS = 10, // no switch
    PARAM_FLAG_LODFULL = 11,
    PARAM_FLAG_NOINSTANCELOCK = 13, // no switch
    PARAM_FLAG_MUTE = 14,
    PARAM_FLAG_START_BIT0 = 15, // no switch
    PARAM_FLAG_NODOWNLOAD = 16, // no switch
    PARAM_FLAG_NOSHADERS = 17,
    PARAM_FLAG_NOSOUND = 18,
    PARAM_FLAG_NOUI = 19,
    PARAM_FLAG_OLDFOV = 20,
    PARAM_FLAG_PERF = 21,
    PARAM_FLAG_START_BIT1 = 22, // no switch
    PARAM_FLAG_MCE = 23,
    PARAM_FLAG_REPAIR = 24,
    PARAM_FLAG_RESETMAP = 25,
    PARAM_FLAG_SNDASIO = 26,
    PARAM_FLAG_SNDFASTBUF = 27,
    PARAM_FLAG_SNDWINMM = 28,
    PARAM_FLAG_UNINSTALL = 31,
    PARAM_FLAG_UPDATE = 32,
    PARAM_FLAG_WINDOWED = 33,
    PARAM_FLAG_PREFRESETLOCAL = 34,
    PARAM_FLAG_EXIT = 35,

    PARAM_STRING_AUTHSRV = 37,
    PARAM_STRING_CHARACTER = 38,
    PARAM_STRING_EMAIL = 39,
    PARAM_STRING_MAP = 40,
    PARAM_STRING_PASSWORD = 42,
    PARAM_STRING_PLAYBACK = 43, // no switch
    PARAM_STRING_44 = 44,       // no switch
    PARAM_STRING_PORTALDLL = 45,
    PARAM_STRING_PORTAL = 46,
    PARAM_STRING_RECORDFILE = 47, // no switch

    PARAM_VALUE_PORT = 48,
    PARAM_VALUE_49 = 49, // no switch
    PARAM_VALUE_FPS = 50,
    PARAM_VALUE_51 = 51, // no switch
};

void ParamInitialize();                                 // parses the process command line once
uint32_t ParamGetFlag(unsigned id);                     // 0 when not given
const char16_t* ParamGetString(unsigned id);            // the 260-unit string; empty when not given
uint32_t ParamGetValue(unsigned id);                    // 0 when not given
bool ParamSetFlag(unsigned id, uint32_t value);         // true
bool ParamSetString(unsigned id, const char16_t* text); // cut to 259 units; true

// Parses text (null: the process command line without the program name) into the
// parameters that have switches, as ParamInitialize does once.
void ParamParse(const char16_t* text);
