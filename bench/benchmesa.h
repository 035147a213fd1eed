// Mesa keeps a few allocations of its OSMesa contexts until the process ends; in the sanitized
// builds the leak checker leaves the anchor's own to it. Included once per bench program.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
