#include "platform/os/osregstore.h"

#include "platform/os/ossys.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Branch file: "HvRg", u32 version 1, u32 key count, the keys, then a u32 FNV-1a of every
// byte before it. A key: u16 path length and the UTF-16 path, u32 value count, the values.
// A value: u16 name length and the UTF-16 name, u32 type, u32 data bytes, the data. All
// numbers little-endian.

struct OsRegKey {
    OsRegBranch branch;
    std::u16string path; // normalised: no leading, trailing or doubled '\'
    bool write;
};

namespace {

constexpr char MAGIC[4] = {'H', 'v', 'R', 'g'};
constexpr uint32_t VERSION = 1;
constexpr const char* BRANCH_FILES[2] = {"regmachine.dat", "reguser.dat"};
constexpr size_t HOST_PATH_BYTES = 4096;

struct Value {
    std::u16string name;
    uint32_t type;
    std::vector<uint8_t> data;
};

struct Key {
    std::u16string path; // "" is the branch's root
    std::vector<Value> values;
};

struct Branch {
    std::vector<Key> keys; // the root is always there
};

struct StoreState {
    std::mutex mutex;
    std::string folder;
    bool machineWritable = false;
};

StoreState& TheStoreState() {
    static StoreState s_state;
    return s_state;
}

std::atomic<bool> s_failNextRename{false};

// Case-blind over ASCII, Latin-1, Greek and Cyrillic letters.
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// True when child lies anywhere below parent.
bool IsBelow(const std::u16string& child, const std::u16string& parent) {
    if (parent.empty())
        return !child.empty();
    return child.size() > parent.size() && child[parent.size()] == u'\\' &&
           SameName(child.substr(0, parent.size()), parent);
}

size_t Len16(const char16_t* s, size_t limit) {
    size_t n = 0;
    while (n <= limit && s[n])
        ++n;
    return n;
}

// Trailing separators are dropped; a leading one or an empty component is refused.
int NormalisePath(const char16_t* path, std::u16string* out) {
    if (!path)
        return OS_REG_INVALID;
    const size_t len = Len16(path, OS_REG_MAX_PATH_CHARS);
    if (len > OS_REG_MAX_PATH_CHARS)
        return OS_REG_BAD_PATH;
    std::u16string p(path, len);
    while (!p.empty() && p.back() == u'\\')
        p.pop_back();
    if (!p.empty() && p[0] == u'\\')
        return OS_REG_BAD_PATH;
    if (p.find(u"\\\\") != std::u16string::npos)
        return OS_REG_BAD_PATH;
    *out = p;
    return OS_REG_OK;
}

bool ValidName(const char16_t* name, std::u16string* out) {
    if (!name)
        return false;
    const size_t len = Len16(name, OS_REG_MAX_NAME_CHARS);
    if (len > OS_REG_MAX_NAME_CHARS)
        return false;
    out->assign(name, len);
    return true;
}

bool ValidData(uint32_t type, uint32_t bytes) {
    if (type == OS_REG_DWORD)
        return bytes == 4;
    if (type == OS_REG_SZ)
        return bytes >= 2 && !(bytes & 1) && bytes <= OS_REG_MAX_DATA_BYTES;
    return false;
}

Key* FindKey(Branch* branch, const std::u16string& path) {
    for (Key& key : branch->keys) {
        if (SameName(key.path, path))
            return &key;
    }
    return nullptr;
}

Value* FindValue(Key* key, const std::u16string& name) {
    for (Value& value : key->values) {
        if (SameName(value.name, name))
            return &value;
    }
    return nullptr;
}

// Adds the key and every missing parent.
void AddKeyPath(Branch* branch, const std::u16string& path) {
    for (size_t pos = 0; pos != std::u16string::npos;) {
        pos = path.find(u'\\', pos + 1);
        const std::u16string part = path.substr(0, pos);
        if (!FindKey(branch, part))
            branch->keys.push_back({part, {}});
    }
}

uint32_t Fnv1a(const uint8_t* data, size_t bytes) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Field writers and a bounded reader of the branch file.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void StorePutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>* out, const std::u16string& text) {
    PutU16(out, uint16_t(text.size()));
    for (char16_t c : text)
        PutU16(out, c);
}

class Reader {
public:
    Reader(const uint8_t* data, size_t bytes) : m_data(data), m_left(bytes) {}
    size_t Left() const { return m_left; }
    bool U16(uint16_t* v) {
        if (m_left < 2)
            return false;
        *v = uint16_t(m_data[0] | (m_data[1] << 8));
        Skip(2);
        return true;
    }
    bool U32(uint32_t* v) {
        if (m_left < 4)
            return false;
        *v = uint32_t(m_data[0]) | uint32_t(m_data[1]) << 8 | uint32_t(m_data[2]) << 16 |
             uint32_t(m_data[3]) << 24;
        Skip(4);
        return true;
    }
    bool Text(std::u16string* out, size_t maxChars) {
        uint16_t len;
        if (!U16(&len) || len > maxChars || m_left < size_t(len) * 2)
            return false;
        out->resize(len);
        for (uint16_t i = 0; i < len; ++i)
            (*out)[i] = char16_t(m_data[2 * i] | (m_data[2 * i + 1] << 8));
        Skip(size_t(len) * 2);
        return out->find(u'\0') == std::u16string::npos;
    }
    bool Bytes(std::vector<uint8_t>* out, uint32_t bytes) {
        if (m_left < bytes)
            return false;
        out->assign(m_data, m_data + bytes);
        Skip(bytes);
        return true;
    }

private:
    void Skip(size_t n) {
        m_data += n;
        m_left -= n;
    }
    const uint8_t* m_data;
    size_t m_left;
};

void Serialise(const Branch& branch, std::vector<uint8_t>* out) {
    out->assign(MAGIC, MAGIC + 4);
    StorePutU32(out, VERSION);
    StorePutU32(out, uint32_t(branch.keys.size()));
    for (const Key& key : branch.keys) {
        PutText(out, key.path);
        StorePutU32(out, uint32_t(key.values.size()));
        for (const Value& value : key.values) {
            PutText(out, value.name);
            StorePutU32(out, value.type);
            StorePutU32(out, uint32_t(value.data.size()));
            out->insert(out->end(), value.data.begin(), value.data.end());
        }
    }
    StorePutU32(out, Fnv1a(out->data(), out->size()));
}

std::u16string Folded(const std::u16string& name) {
    std::u16string out(name);
    for (char16_t& c : out)
        c = Fold(c);
    return out;
}

// Every rule a change enforces is checked again here, since anyone may have written the
// file; duplicates are found through sorted sets, so a crafted file cannot make this slow.
bool Parse(const std::vector<uint8_t>& bytes, Branch* branch) {
    if (bytes.size() < 16 || memcmp(bytes.data(), MAGIC, 4) != 0)
        return false;
    const size_t body = bytes.size() - 4;
    Reader check(bytes.data() + body, 4);
    uint32_t sum;
    if (!check.U32(&sum) || sum != Fnv1a(bytes.data(), body))
        return false;
    Reader in(bytes.data() + 4, body - 4);
    uint32_t version = 0;
    uint32_t keyCount = 0;
    if (!in.U32(&version) || version != VERSION || !in.U32(&keyCount))
        return false;
    // Each key takes at least 6 bytes, so the count is bounded before anything is sized.
    if (keyCount > in.Left() / 6)
        return false;
    branch->keys.clear();
    std::set<std::u16string> paths;
    for (uint32_t k = 0; k < keyCount; ++k) {
        Key key;
        std::u16string normal;
        uint32_t valueCount = 0;
        if (!in.Text(&key.path, OS_REG_MAX_PATH_CHARS) ||
            NormalisePath(key.path.c_str(), &normal) != OS_REG_OK || normal != key.path ||
            !paths.insert(Folded(key.path)).second || !in.U32(&valueCount) ||
            valueCount > in.Left() / 10)
            return false;
        std::set<std::u16string> names;
        for (uint32_t v = 0; v < valueCount; ++v) {
            Value value;
            uint32_t size = 0;
            if (!in.Text(&value.name, OS_REG_MAX_NAME_CHARS) ||
                !names.insert(Folded(value.name)).second || !in.U32(&value.type) ||
                !in.U32(&size) || !ValidData(value.type, size) || !in.Bytes(&value.data, size))
                return false;
            key.values.push_back(std::move(value));
        }
        branch->keys.push_back(std::move(key));
    }
    if (in.Left() != 0)
        return false;
    // Parents a hand-edited file left out (and the root) are implied by their children.
    const size_t count = branch->keys.size();
    for (size_t i = 0; i < count; ++i) {
        const std::u16string path = branch->keys[i].path;
        for (size_t pos = path.rfind(u'\\'); pos != std::u16string::npos;
             pos = pos ? path.rfind(u'\\', pos - 1) : std::u16string::npos) {
            const std::u16string parent = path.substr(0, pos);
            if (paths.insert(Folded(parent)).second)
                branch->keys.push_back({parent, {}});
        }
    }
    if (paths.insert(u"").second)
        branch->keys.push_back({u"", {}});
    return true;
}

bool Join(char* dst, size_t bytes, const std::string& folder, const char* name,
          const char* suffix) {
    const std::string path = folder + "/" + name + suffix;
    if (path.size() >= bytes)
        return false;
    memcpy(dst, path.c_str(), path.size() + 1);
    return true;
}

bool ReadAll(const char* path, std::vector<uint8_t>* out, int* error) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= OS_REG_MAX_FILE_BYTES;
    *error = ok ? 0 : EINVAL;
    if (ok) {
        out->resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < out->size()) {
            const ssize_t n = read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
        if (!ok)
            *error = EIO;
    }
    close(fd);
    return ok;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One branch as read from its file, with what went wrong on the way.
struct Loaded {
    Branch branch;
    bool damaged = false; // the file exists but is not a store
    int error = OS_REG_OK;
};

void Load(const char* file, Loaded* out) {
    out->branch.keys.assign(1, Key{u"", {}});
    std::vector<uint8_t> bytes;
    int error;
    if (!ReadAll(file, &bytes, &error)) {
        if (error == EACCES || error == EPERM)
            out->error = OS_REG_ACCESS_DENIED;
        else if (error != ENOENT)
            out->damaged = true;
        return;
    }
    Branch parsed;
    if (Parse(bytes, &parsed))
        out->branch = std::move(parsed);
    else
        out->damaged = true;
}

int Save(const char* file, const Branch& branch) {
    std::vector<uint8_t> bytes;
    Serialise(branch, &bytes);
    const std::string tmp = std::string(file) + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return OS_REG_WRITE_FAULT;
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(tmp.c_str());
        return OS_REG_WRITE_FAULT;
    }
    if (s_failNextRename.exchange(false))
        return OS_REG_WRITE_FAULT;
    if (rename(tmp.c_str(), file) != 0) {
        unlink(tmp.c_str());
        return OS_REG_WRITE_FAULT;
    }
    // The rename itself reaches the disk only with its folder.
    std::string folder(file);
    folder.resize(folder.rfind('/') + 1);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return OS_REG_OK;
}

// Holds the branch's lock file for one read-change-write, against other processes.
class FileLock {
public:
    explicit FileLock(const char* file) {
        const std::string path = std::string(file) + ".lock";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Under the process lock: the branch file's path, or an error.
int BranchFile(OsRegBranch branch, char* file, size_t bytes) {
    const StoreState& state = TheStoreState();
    if (state.folder.empty())
        return OS_REG_NO_STORE;
    if (branch != OS_REG_BRANCH_MACHINE && branch != OS_REG_BRANCH_USER)
        return OS_REG_INVALID;
    return Join(file, bytes, state.folder, BRANCH_FILES[branch], "") ? OS_REG_OK : OS_REG_BAD_PATH;
}

bool MayWrite(OsRegBranch branch) {
    return branch == OS_REG_BRANCH_USER || TheStoreState().machineWritable;
}

constexpr int NO_CHANGE = -1; // what a change returns when there is nothing to save

// Runs one change of a branch: load, change, save. The change returns OS_REG_OK to save.
template <class Change> int Modify(OsRegBranch branch, Change change) {
    if (!MayWrite(branch))
        return OS_REG_ACCESS_DENIED;
    char file[HOST_PATH_BYTES];
    int result = BranchFile(branch, file, sizeof(file));
    if (result != OS_REG_OK)
        return result;
    if (!OsSysMakeDirs(TheStoreState().folder.c_str()))
        return OS_REG_WRITE_FAULT;
    FileLock lock(file);
    if (!lock.Held())
        return OS_REG_WRITE_FAULT;
    Loaded loaded;
    Load(file, &loaded);
    if (loaded.error != OS_REG_OK)
        return loaded.error;
    if (loaded.damaged) {
        // Kept for whoever wants to look at it; the store starts afresh.
        const std::string aside = std::string(file) + ".bad";
        if (rename(file, aside.c_str()) != 0)
            return OS_REG_WRITE_FAULT;
    }
    result = change(&loaded.branch);
    if (result == NO_CHANGE)
        return OS_REG_OK;
    if (result != OS_REG_OK)
        return result;
    return Save(file, loaded.branch);
}

int Read(OsRegBranch branch, Loaded* loaded) {
    char file[HOST_PATH_BYTES];
    const int result = BranchFile(branch, file, sizeof(file));
    if (result != OS_REG_OK)
        return result;
    Load(file, loaded);
    return loaded->error;
}

} // namespace

void OsRegStoreSetFolder(const char* folder) {
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder ? folder : "";
    while (state.folder.size() > 1 && state.folder.back() == '/')
        state.folder.pop_back();
}

bool OsRegStoreHasFolder() {
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return !state.folder.empty();
}

void OsRegStoreSetMachineWritable(bool writable) {
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.machineWritable = writable;
}

bool OsRegStoreFilePath(OsRegBranch branch, char* dst, size_t bytes) {
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (BranchFile(branch, dst, bytes) == OS_REG_OK)
        return true;
    if (bytes)
        dst[0] = 0;
    return false;
}

int OsRegStoreOpenKey(OsRegBranch branch, const char16_t* path, bool write, bool create,
                      OsRegKey** key) {
    if (!key)
        return OS_REG_INVALID;
    *key = nullptr;
    std::u16string normal;
    int result = NormalisePath(path, &normal);
    if (result != OS_REG_OK)
        return result;
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if ((write || create) && !MayWrite(branch))
        return OS_REG_ACCESS_DENIED;
    if (create) {
        result = Modify(branch, [&](Branch* b) {
            if (FindKey(b, normal))
                return NO_CHANGE;
            AddKeyPath(b, normal);
            return OS_REG_OK;
        });
    } else {
        Loaded loaded;
        result = Read(branch, &loaded);
        if (result == OS_REG_OK && !FindKey(&loaded.branch, normal))
            result = OS_REG_NOT_FOUND;
    }
    if (result == OS_REG_OK)
        *key = new OsRegKey{branch, normal, write || create};
    return result;
}

void OsRegStoreCloseKey(OsRegKey* key) {
    delete key;
}

int OsRegStoreDeleteKey(OsRegBranch branch, const char16_t* path) {
    std::u16string normal;
    int result = NormalisePath(path, &normal);
    if (result != OS_REG_OK)
        return result;
    if (normal.empty())
        return OS_REG_ACCESS_DENIED; // the branch's root stays
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return Modify(branch, [&](Branch* b) {
        Key* found = FindKey(b, normal);
        if (!found)
            return OS_REG_NOT_FOUND;
        for (const Key& other : b->keys) {
            if (IsBelow(other.path, normal))
                return OS_REG_ACCESS_DENIED;
        }
        b->keys.erase(b->keys.begin() + (found - b->keys.data()));
        return OS_REG_OK;
    });
}

int OsRegStoreSetValue(OsRegKey* key, const char16_t* name, uint32_t type, const void* data,
                       uint32_t bytes) {
    std::u16string valueName;
    if (!key || !ValidName(name, &valueName) || !ValidData(type, bytes) || !data)
        return OS_REG_INVALID;
    if (!key->write)
        return OS_REG_ACCESS_DENIED;
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return Modify(key->branch, [&](Branch* b) {
        Key* found = FindKey(b, key->path);
        if (!found)
            return OS_REG_KEY_DELETED;
        Value* value = FindValue(found, valueName);
        if (!value) {
            found->values.push_back({valueName, type, {}});
            value = &found->values.back();
        }
        value->type = type;
        value->data.assign(p, p + bytes);
        return OS_REG_OK;
    });
}

int OsRegStoreGetValue(OsRegKey* key, const char16_t* name, uint32_t* type, void* data,
                       uint32_t* bytes) {
    std::u16string valueName;
    if (!key || !ValidName(name, &valueName) || !bytes)
        return OS_REG_INVALID;
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Loaded loaded;
    const int result = Read(key->branch, &loaded);
    if (result != OS_REG_OK)
        return result;
    Key* found = FindKey(&loaded.branch, key->path);
    if (!found)
        return OS_REG_KEY_DELETED;
    const Value* value = FindValue(found, valueName);
    if (!value)
        return OS_REG_NOT_FOUND;
    if (type)
        *type = value->type;
    const uint32_t size = uint32_t(value->data.size());
    const uint32_t room = *bytes;
    *bytes = size;
    if (!data)
        return OS_REG_OK;
    if (size > room)
        return OS_REG_MORE_DATA;
    memcpy(data, value->data.data(), size);
    return OS_REG_OK;
}

int OsRegStoreDeleteValue(OsRegKey* key, const char16_t* name) {
    std::u16string valueName;
    if (!key || !ValidName(name, &valueName))
        return OS_REG_INVALID;
    if (!key->write)
        return OS_REG_ACCESS_DENIED;
    StoreState& state = TheStoreState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return Modify(key->branch, [&](Branch* b) {
        Key* found = FindKey(b, key->path);
        if (!found)
            return OS_REG_KEY_DELETED;
        const Value* value = FindValue(found, valueName);
        if (!value)
            return OS_REG_NOT_FOUND;
        found->values.erase(found->values.begin() + (value - found->values.data()));
        return OS_REG_OK;
    });
}

void OsRegStoreFailNextRename() {
    s_failNextRename.store(true);
}
