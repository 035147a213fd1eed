// filepeer: a loopback file server for trying the file client by hand.
//   filepeer [-port N] [-files N | -archive FILE] [-stored] [-chunk N]
//            [-fault none|corrupt|badseq|unasked|duplicate|header]
// Serves a generated set of N files (base ids 10001.., file ids 20001..) of mixed sizes, half
// of them compressible, or every file of a data archive (each its own base id), and its
// dependency table (file id 30001), until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tools/filepeer/filepeer.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

bool ParseFault(const char* name, FilePeerFault* fault) {
    const struct {
        const char* name;
        FilePeerFault fault;
    } faults[] = {{"none", FILEPEER_FAULT_NONE},           {"corrupt", FILEPEER_FAULT_CORRUPT},
                  {"badseq", FILEPEER_FAULT_BAD_SEQUENCE}, {"unasked", FILEPEER_FAULT_UNASKED},
                  {"duplicate", FILEPEER_FAULT_DUPLICATE}, {"header", FILEPEER_FAULT_HEADER}};
    for (const auto& entry : faults) {
        if (!std::strcmp(name, entry.name)) {
            *fault = entry.fault;
            return true;
        }
    }
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: filepeer [-port N] [-files N | -archive FILE] [-stored] [-chunk N] "
                 "[-fault none|corrupt|badseq|unasked|duplicate|header]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    FilePeerConfig config;
    config.depTableFileId = 30001;
    unsigned files = 100;
    const char* archive = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-stored")) {
            config.compress = false;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (!std::strcmp(argv[i - 1], "-port"))
            config.port = uint16_t(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i - 1], "-archive"))
            archive = value;
        else if (!std::strcmp(argv[i - 1], "-files"))
            files = unsigned(std::strtoul(value, nullptr, 10));
        else if (!std::strcmp(argv[i - 1], "-chunk"))
            config.chunkBytes = unsigned(std::strtoul(value, nullptr, 10));
        else if (std::strcmp(argv[i - 1], "-fault") || !ParseFault(value, &config.fault))
            return Usage();
    }
    if (files > 10000)
        return Usage();
    FilePeer* peer = FilePeerStart(config);
    if (!peer) {
        std::fprintf(stderr, "filepeer: cannot listen\n");
        return 1;
    }
    std::vector<FilePeerDep> table;
    if (archive) {
        if (!FilePeerServeArchive(peer, archive, &table)) {
            std::fprintf(stderr, "filepeer: cannot read the archive %s\n", archive);
            FilePeerStop(peer);
            return 1;
        }
        files = unsigned(table.size());
    }
    for (unsigned i = 0; !archive && i < files; ++i) {
        const unsigned bytes = 1024u << (i % 11); // 1 KB to 1 MB
        FilePeerAddFile(peer, 20001 + i, FilePeerContent(i, bytes, i % 2 == 0));
        table.push_back({20001 + i, 10001 + i, {}});
    }
    FilePeerAddFile(peer, config.depTableFileId, FilePeerDepTable(table));
    std::signal(SIGINT, [](int) { s_stop = 1; });
    std::signal(SIGTERM, [](int) { s_stop = 1; });
    std::printf("filepeer: %u files on 127.0.0.1:%u\n", files, FilePeerGetPort(peer));
    std::fflush(stdout);
    while (!s_stop)
        pause();
    std::printf("filepeer: %u connections, %u files sent\n", FilePeerSessions(peer),
                FilePeerFilesSent(peer));
    FilePeerStop(peer);
    return 0;
}
