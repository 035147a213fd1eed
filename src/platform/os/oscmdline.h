// The process command line as the program expects it from its system: one UTF-16 text,
// the program name first, the arguments after it separated by blanks. The host hands us
// an argv of UTF-8 strings instead, so the entry captures it here before anything reads it.
#pragma once

// Builds the command line from the host's argv; arguments holding blanks, tabs, line breaks
// or U+001A are put between double quotes, and double quotes inside an argument are dropped
// because the system's grammar has no way to escape them. Call before other threads start.
void OsCmdLineCapture(int argc, const char* const argv[]);
// The captured command line; empty until OsCmdLineCapture ran.
const char16_t* OsCmdLineGet();
// Overwrites, in the host's argv, the value of every switch named name (matched case-blind
// after a leading - or /, as "-name:value", "-name=value", "-namevalue" or "-name value"),
// so a secret given on the command line does not stay readable in the process list. Call
// after OsCmdLineCapture, which keeps the only copy the program reads.
void OsCmdLineHideValue(int argc, char* argv[], const char* name);
