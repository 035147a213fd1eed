// Command-line parser: a parser object built from a table of argument definitions parses a
// command line (by default the process's own, without the program name) into typed values
// and reports problems through an optional callback. Grammar: tokens are separated by
// blanks, tabs and line breaks and grouped by double quotes; -name or /name sets a switch,
// with its value glued on, after = or :, or in the next token; booleans take + or - and may
// share one token (-ab); @file parses a UTF-16 response file; anything else is positional.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

using HCmdParser = HandleRec*;

constexpr uint32_t CMD_HANDLE_KEY = 0x00636D64; // "cmd"

// Definition flags: bits 0-7 the kind, bits 8-15 the type, and two option bits.
constexpr uint32_t CMD_KIND_MASK = 0xFF;
constexpr uint32_t CMD_KIND_SWITCH = 0;   // named switch
constexpr uint32_t CMD_KIND_OPTIONAL = 1; // optional positional (any kind but 0 and 2)
constexpr uint32_t CMD_KIND_REQUIRED = 2; // required positional
constexpr uint32_t CMD_TYPE_MASK = 0xFF00;
constexpr uint32_t CMD_TYPE_BOOL = 0;
constexpr uint32_t CMD_TYPE_FLOAT = 0x100;
constexpr uint32_t CMD_TYPE_INT = 0x200;
constexpr uint32_t CMD_TYPE_STRING = 0x300;
constexpr uint32_t CMD_TYPE_UNSIGNED = 0x400;
constexpr uint32_t CMD_FLAG_DEFAULT_TRUE = 1u << 17;   // boolean that naming alone makes false
constexpr uint32_t CMD_FLAG_CASE_SENSITIVE = 1u << 24; // name compares case-sensitively

// Error codes handed to the error callback.
constexpr unsigned CMD_ERROR_INVALID_ARG = 0;     // "Invalid argument: %s"
constexpr unsigned CMD_ERROR_INVALID_FILE = 1;    // "Invalid file: %s"
constexpr unsigned CMD_ERROR_INVALID_VALUE = 2;   // "Argument %s invalid value: %s"
constexpr unsigned CMD_ERROR_TOO_FEW = 3;         // "Too few arguments"
constexpr unsigned CMD_ERROR_TOO_MANY = 4;        // "Too many arguments: %s"
constexpr unsigned CMD_ERROR_FILES_TOO_LARGE = 5; // "Response files exceed their limit at: %s"

// Response files are outside input: bounded in size and nesting, and one parse reads at
// most so many files and bytes in all, so files that include each other many times over
// cannot keep it busy for minutes.
constexpr uint32_t CMD_FILE_MAX_BYTES = 1u << 20;
constexpr unsigned CMD_FILE_MAX_DEPTH = 16;
constexpr uint64_t CMD_FILES_MAX_TOTAL_BYTES = 4u << 20;
constexpr unsigned CMD_FILES_MAX_READS = 256;

struct CmdArgDef {
    uint32_t flags;
    const char16_t* name; // null for a positional argument
    uint32_t id;          // the caller's number for the argument
};

// True when it accepts a bare argument that no positional definition takes.
using CmdExtraArgProc = bool (*)(const char16_t* token, void* user);
// Receives the formatted message; the parser frees it afterwards.
using CmdErrorProc = void (*)(const char16_t* message, unsigned code, const char16_t* text1,
                              const char16_t* text2, void* user);

HCmdParser CmdParserCreate(const CmdArgDef definitions[], unsigned count); // close with HandleClose
// Parses text, or the process command line without the program name when text is null;
// false when a file could not be read, a bare argument found no place, or too few
// positional arguments were given.
bool CmdParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc,
              const char16_t* text, void* user);
// The value word of the argument with that id: 0/1, the float's bits, the integer, or a
// string pointer that stays valid until the next parse of that argument or the close.
uintptr_t CmdGetValue(HCmdParser parser, uint32_t id);

// The process command line, program name first; empty until the entry captured it.
const char16_t* OsGetCommandLine();
