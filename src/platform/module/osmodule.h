// Loadable libraries, as the program expects of the system's library loader. Here no outside
// code is ever loaded: a "library" is an entry table that this process registered under a
// file name, looked up by the file-name part of the path (ASCII case-blind); any other name
// is refused as a missing library would be.
#pragma once

struct OsModule;

struct OsModuleEntry {
    const char* name; // entry point name
    void* proc;
};

// clang-format off
void      OsModuleRegister(const char* fileName, const OsModuleEntry* entries, unsigned count); // replaces one of the same name
void      OsModuleUnregister(const char* fileName);
OsModule* OsModuleLoad(const char* path);                   // null: no such library
void*     OsModuleGetProc(OsModule* module, const char* name); // null: no such entry point
void      OsModuleFree(OsModule* module);                   // null is ignored
// clang-format on
