#include "tools/filepeer/filepeer.h"

#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "platform/os/ostcp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned HELLO_BYTES = 21;
constexpr unsigned POLL_MS = 20;
constexpr unsigned PACKET_MAX = 32772;
constexpr uint32_t UNASKED_FILE_ID = 0x7FFF0000;

struct Session {
    FilePeer* peer;
    int fd;
    std::thread thread;
};

struct Outgoing {
    uint32_t fileId = 0;
    std::vector<uint8_t> data; // compressed or stored
    size_t sent = 0;
    bool active = false;
};

} // namespace

struct FilePeer {
    FilePeerConfig config;
    int listenFd = -1;
    uint16_t port = 0;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::list<Session> sessions;
    // Ids naming the same stored file share its one copy: an archive names some files by
    // thousands of ids.
    std::map<uint32_t, std::shared_ptr<const std::vector<uint8_t>>> files;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> packed; // {file, base}
    std::vector<FilePeerRequest> requests;
    unsigned cancels = 0;
    unsigned filesSent = 0;
    unsigned faultsLeft = 0;
    bool held = false;
};

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t bytes) {
    while (bytes) {
        const ssize_t sent = send(fd, data, bytes, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        bytes -= size_t(sent);
    }
    return true;
}

bool WaitReadable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, ms) > 0;
}

uint32_t CheckValue(uint32_t fileId, const std::vector<uint8_t>& data) {
    uint8_t id[4];
    StoreU32(id, fileId);
    return Crc32(Crc32(0, data.data(), unsigned(data.size())), id, 4);
}

class CSession {
public:
    CSession(FilePeer* peer, int fd) : m_peer(peer), m_fd(fd) {}

    void Run() {
        uint8_t hello[HELLO_BYTES];
        if (!ReadHello(hello) || hello[0] != 1)
            return;
        const FilePeerConfig& config = m_peer->config;
        uint8_t info[32] = {};
        PutHeader(info, 2, 32);
        if (config.fault == FILEPEER_FAULT_BAD_SEQUENCE)
            info[0] = 0x33;
        StoreU32(info + 8, config.depTableFileId);
        StoreU32(info + 28, config.programFileId);
        if (!WriteAll(m_fd, info, sizeof(info)))
            return;
        std::vector<uint8_t> in;
        uint8_t block[8192];
        while (!m_peer->stopping.load()) {
            const bool canSend = CanSend();
            if (WaitReadable(m_fd, canSend ? 0 : POLL_MS)) {
                const ssize_t got = recv(m_fd, block, sizeof(block), 0);
                if (got <= 0)
                    return;
                in.insert(in.end(), block, block + got);
                if (!Parse(&in))
                    return;
            }
            if (canSend && !SendSome())
                return;
        }
    }

private:
    bool ReadHello(uint8_t* hello) {
        unsigned have = 0;
        while (have < HELLO_BYTES && !m_peer->stopping.load()) {
            if (!WaitReadable(m_fd, POLL_MS))
                continue;
            const ssize_t got = recv(m_fd, hello + have, HELLO_BYTES - have, 0);
            if (got <= 0)
                return false;
            have += unsigned(got);
        }
        return have == HELLO_BYTES;
    }

    void PutHeader(uint8_t* packet, uint8_t type, uint16_t length) {
        packet[0] = m_seq;
        packet[1] = type;
        StoreU16(packet + 2, length);
    }

    bool Parse(std::vector<uint8_t>* in) {
        size_t offset = 0;
        while (in->size() - offset >= 4) {
            const uint8_t* packet = in->data() + offset;
            const unsigned length = LoadU16(packet + 2);
            if (length < 4 || length > PACKET_MAX)
                return false;
            if (in->size() - offset < length)
                break;
            m_seq = packet[0];
            if (!Handle(packet, length))
                return false;
            offset += length;
        }
        in->erase(in->begin(), in->begin() + long(offset));
        return true;
    }

    bool Handle(const uint8_t* packet, unsigned length) {
        switch (packet[1]) {
        case 3: {
            std::lock_guard<std::mutex> lock(m_peer->mutex);
            for (unsigned at = 4; at + 8 <= length; at += 8) {
                const FilePeerRequest request = {LoadU32(packet + at), LoadU32(packet + at + 4)};
                m_peer->requests.push_back(request);
                m_queue.push_back(request);
            }
            return true;
        }
        case 7:
            if (length >= 8)
                m_unacked -= std::min(m_unacked, LoadU32(packet + 4));
            return true;
        case 8:
            return true;
        case 15: {
            {
                std::lock_guard<std::mutex> lock(m_peer->mutex);
                ++m_peer->cancels;
            }
            m_queue.clear();
            uint8_t answer[8];
            PutHeader(answer, 15, 8);
            StoreU32(answer + 4, m_lastBegun);
            return WriteAll(m_fd, answer, sizeof(answer));
        }
        case 16:
            if (length >= 12)
                m_window = std::max(LoadU32(packet + 8), 1u);
            return true;
        default:
            return false;
        }
    }

    bool CanSend() {
        if (m_out.active)
            return m_unacked < m_window;
        std::lock_guard<std::mutex> lock(m_peer->mutex);
        const uint32_t held = m_peer->config.faultFileId;
        return !m_queue.empty() && !(m_peer->held && (!held || m_queue.front().fileId == held));
    }

    // Builds the next file to send; false when nothing could be begun.
    bool Begin() {
        const FilePeerConfig& config = m_peer->config;
        std::vector<uint8_t> content;
        std::vector<uint8_t> base;
        FilePeerRequest request;
        bool corrupt = false;
        {
            std::lock_guard<std::mutex> lock(m_peer->mutex);
            request = m_queue.front();
            m_queue.pop_front();
            auto it = m_peer->files.find(request.fileId);
            if (it == m_peer->files.end())
                return false; // nothing to send for it
            content = *it->second;
            if (request.haveFileId) {
                auto old = m_peer->files.find(request.haveFileId);
                if (old != m_peer->files.end())
                    base = *old->second;
            }
            const bool isFaultFile =
                !config.faultFileId ? !m_peer->filesSent : request.fileId == config.faultFileId;
            if (config.fault == FILEPEER_FAULT_CORRUPT && isFaultFile && m_peer->faultsLeft) {
                --m_peer->faultsLeft;
                corrupt = true;
            }
            ++m_peer->filesSent;
        }
        m_lastBegun = request.fileId;
        return Send(request.fileId, content, base, corrupt, request.haveFileId);
    }

    bool Send(uint32_t fileId, const std::vector<uint8_t>& content,
              const std::vector<uint8_t>& base, bool corrupt, uint32_t baseId = 0) {
        const FilePeerConfig& config = m_peer->config;
        m_out.fileId = fileId;
        m_out.sent = 0;
        m_out.data.assign(content.size(), 0);
        uint32_t packed = uint32_t(content.size());
        if (config.compress) {
            // Each form is packed once: a file served again costs no compression.
            const std::pair<uint32_t, uint32_t> key = {fileId, base.empty() ? 0 : baseId};
            bool cached = false;
            {
                std::lock_guard<std::mutex> lock(m_peer->mutex);
                auto it = m_peer->packed.find(key);
                if (it != m_peer->packed.end()) {
                    m_out.data = it->second;
                    cached = true;
                }
            }
            if (!cached) {
                CmpCompress(m_out.data.data(), &packed, content.data(), uint32_t(content.size()),
                            base.empty() ? nullptr : base.data(), uint32_t(base.size()), 0);
                m_out.data.resize(packed);
                std::lock_guard<std::mutex> lock(m_peer->mutex);
                m_peer->packed[key] = m_out.data;
            }
        } else {
            m_out.data = content;
        }
        uint8_t header[20];
        PutHeader(header, 5, 20);
        StoreU32(header + 4, fileId);
        StoreU32(header + 8, uint32_t(content.size()));
        StoreU32(header + 12, uint32_t(m_out.data.size()));
        StoreU32(header + 16, CheckValue(fileId, content) ^ (corrupt ? 1 : 0));
        if (config.fault == FILEPEER_FAULT_HEADER && TakeFault(fileId))
            StoreU32(header + 12, uint32_t(content.size()) + 1);
        m_out.active = true;
        return WriteAll(m_fd, header, sizeof(header));
    }

    bool SendSome() {
        if (!m_out.active) {
            if (!Begin())
                return true;
        }
        const size_t chunk =
            std::min<size_t>(m_peer->config.chunkBytes, m_out.data.size() - m_out.sent);
        std::vector<uint8_t> packet(4 + chunk);
        PutHeader(packet.data(), 6, uint16_t(4 + chunk));
        std::copy(m_out.data.begin() + long(m_out.sent),
                  m_out.data.begin() + long(m_out.sent + chunk), packet.begin() + 4);
        if (!WriteAll(m_fd, packet.data(), packet.size()))
            return false;
        m_out.sent += chunk;
        m_unacked += uint32_t(chunk);
        if (m_out.sent < m_out.data.size())
            return true;
        m_out.active = false;
        return Misbehave();
    }

    // One of the faultCount misbehaviours, over all connections.
    bool TakeFault(uint32_t fileId) {
        std::lock_guard<std::mutex> lock(m_peer->mutex);
        const uint32_t only = m_peer->config.faultFileId;
        if (!m_peer->faultsLeft || (only && fileId != only))
            return false;
        --m_peer->faultsLeft;
        return true;
    }

    // After a whole file: the switches that send what the client never asked for.
    bool Misbehave() {
        const FilePeerConfig& config = m_peer->config;
        if (config.fault != FILEPEER_FAULT_DUPLICATE && config.fault != FILEPEER_FAULT_UNASKED)
            return true;
        if (!TakeFault(m_out.fileId))
            return true;
        if (config.fault == FILEPEER_FAULT_DUPLICATE) {
            std::vector<uint8_t> content;
            {
                std::lock_guard<std::mutex> lock(m_peer->mutex);
                auto it = m_peer->files.find(m_out.fileId);
                if (it != m_peer->files.end())
                    content = *it->second;
            }
            return Send(m_out.fileId, content, {}, false);
        }
        { return Send(UNASKED_FILE_ID, std::vector<uint8_t>(64, 7), {}, false); }
        return true;
    }

    FilePeer* m_peer;
    int m_fd;
    uint8_t m_seq = 0xF1;
    uint32_t m_window = 0x4000;
    uint32_t m_unacked = 0;
    uint32_t m_lastBegun = 0;
    std::deque<FilePeerRequest> m_queue;
    Outgoing m_out;
};

void RunSession(Session* session) {
    CSession(session->peer, session->fd).Run();
    shutdown(session->fd, SHUT_RDWR);
}

void AcceptLoop(FilePeer* peer) {
    while (!peer->stopping.load()) {
        const int fd = OsTcpAccept(peer->listenFd, POLL_MS, nullptr);
        if (fd == OS_TCP_NONE)
            continue;
        // Sessions write with blocking sends, each packet at once.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        std::lock_guard<std::mutex> lock(peer->mutex);
        peer->sessions.push_back(Session{peer, fd, {}});
        Session* session = &peer->sessions.back();
        session->thread = std::thread(RunSession, session);
    }
}

} // namespace

FilePeer* FilePeerStart(const FilePeerConfig& config) {
    FilePeer* peer = new FilePeer;
    peer->config = config;
    peer->config.chunkBytes = std::clamp(config.chunkBytes, 1u, PACKET_MAX - 4);
    peer->faultsLeft = config.faultCount;
    peer->held = config.fault == FILEPEER_FAULT_HOLD;
    unsigned port = 0;
    peer->listenFd = OsTcpListen(OS_TCP_LOOPBACK, config.port, &port);
    if (peer->listenFd == OS_TCP_NONE) {
        delete peer;
        return nullptr;
    }
    peer->port = uint16_t(port);
    peer->acceptThread = std::thread(AcceptLoop, peer);
    return peer;
}

uint16_t FilePeerGetPort(const FilePeer* peer) {
    return peer->port;
}

void FilePeerStop(FilePeer* peer) {
    if (!peer)
        return;
    peer->stopping.store(true);
    peer->acceptThread.join();
    for (Session& session : peer->sessions) {
        session.thread.join();
        OsTcpClose(session.fd);
    }
    OsTcpClose(peer->listenFd);
    delete peer;
}

void FilePeerAddFile(FilePeer* peer, uint32_t fileId, const std::vector<uint8_t>& content) {
    FilePeerAddFiles(peer, fileId, fileId, content);
}

void FilePeerAddFiles(FilePeer* peer, uint32_t firstId, uint32_t lastId,
                      const std::vector<uint8_t>& content) {
    const auto shared = std::make_shared<const std::vector<uint8_t>>(content);
    std::lock_guard<std::mutex> lock(peer->mutex);
    for (uint32_t id = firstId; id && id <= lastId; ++id) {
        peer->files[id] = shared;
    }
    for (auto it = peer->packed.begin(); it != peer->packed.end();) {
        const bool stale = (it->first.first >= firstId && it->first.first <= lastId) ||
                           (it->first.second >= firstId && it->first.second <= lastId);
        it = stale ? peer->packed.erase(it) : std::next(it);
    }
}

void FilePeerRelease(FilePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    peer->held = false;
}

std::vector<FilePeerRequest> FilePeerRequests(const FilePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    return peer->requests;
}

unsigned FilePeerCancels(const FilePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    return peer->cancels;
}

unsigned FilePeerSessions(const FilePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    return unsigned(peer->sessions.size());
}

unsigned FilePeerFilesSent(const FilePeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    return peer->filesSent;
}

std::vector<uint8_t> FilePeerDepTable(const std::vector<FilePeerDep>& records) {
    std::vector<uint8_t> table(4, 0);
    auto put = [&table](uint32_t value) {
        uint8_t word[4];
        StoreU32(word, value);
        table.insert(table.end(), word, word + 4);
    };
    for (const FilePeerDep& record : records) {
        put(record.fileId);
        put(record.baseId);
        for (const uint32_t dep : record.deps)
            put(dep);
        put(0);
    }
    return table;
}

std::vector<uint8_t> FilePeerContent(uint32_t seed, unsigned bytes, bool compressible) {
    std::vector<uint8_t> content(bytes);
    uint32_t state = seed * 2654435761u + 1;
    for (unsigned i = 0; i < bytes; ++i) {
        if (compressible) {
            content[i] = uint8_t("halvorn content "[i % 16] + (i / 4096 + seed) % 3);
        } else {
            state = state * 1664525u + 1013904223u;
            content[i] = uint8_t(state >> 24);
        }
    }
    return content;
}

std::vector<uint8_t> FilePeerPortProfile(uint16_t port) {
    const std::string text = "[File]\r\nClientPort=" + std::to_string(port) + "\r\n";
    std::vector<uint8_t> profile = {0xFF, 0xFE};
    for (const char c : text) {
        profile.push_back(uint8_t(c));
        profile.push_back(0);
    }
    return profile;
}
