// Plain whole-file reads by host path (UTF-8, '/'), for small files the program reads at
// start-up, and the path of the running program.
#pragma once

#include <cstddef>
#include <cstdint>

struct OsFileInfo {
    uint64_t size;
    uint64_t device; // device and inode name the file itself, whatever path reached it
    uint64_t inode;
};

int OsFileOpenRead(const char* path, OsFileInfo* info);   // regular files only; -1 on failure
bool OsFileReadAll(int file, void* buffer, size_t bytes); // exactly bytes from the start
void OsFileClose(int file);                               // -1 is ignored
int OsGetProgramPath(char* dst, size_t dstBytes);         // 0, or the host error code
