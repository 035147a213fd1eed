// Every byte a codec decodes comes through a File: a disk file, a block of memory, the
// application's callbacks or a net stream, read through a ring of one block (or two, once
// double buffering hands every other block to the "SMX file thread"). File offset X lives
// at ring offset X mod the ring size. A start offset and a length make a region of the
// source look like the whole file. Everything read here is outside data: sizes and
// positions are bounded by the region and the ring, never trusted.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"
#include "external/smx/src/smx_thread.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class Metadata;
class MeteredSection;
struct OsCrit;
struct OsFile;
class FileThread;

// The application's file callbacks; the same shape serves the file-activity notifications
// (the read notification receives the bytes just read, the seek one the new offset).
using FileOpenCallback = Result (*)(const void* name, int wide, uint32_t* fileSize, void** handle,
                                    void** userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, uint32_t bytes, uint32_t* read,
                                    void* userData);
using FileSeekCallback = Result (*)(void* handle, uint32_t offset, void* userData);

struct FileCallbacks {
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

// What a file needs of its system.
struct FileHooks {
    FileCallbacks activity;    // told of every open, close, read and seek
    FileCallbacks user;        // the system-wide application callbacks
    uint32_t initThreadId = 0; // disk reads from other threads take the disk lock
};

constexpr uint32_t FILE_UNKNOWN_LENGTH = 0xFFFFFFFF;
constexpr uint32_t FILE_DEFAULT_BLOCK = 2048;
constexpr unsigned FILE_NAME_BYTES = 256;
constexpr unsigned FILE_KEY_BYTES = 32;

enum FileFlag : uint32_t {
    FILE_SEEKABLE = 0x01,
    FILE_KEEP_NAME = 0x02,
    FILE_WIDE_NAME = 0x04,
    FILE_SWAP = 0x08,        // swap the bytes of 2- and 4-byte elements
    FILE_FILLING = 0x10,     // a fill is in progress
    FILE_WAITING = 0x20,     // a reader waits for a fill
    FILE_CANCEL = 0x40,      // cancel requested
    FILE_QUEUED = 0x80,      // queued for the file thread
    FILE_FIRST_HALF = 0x100, // first block of the ring filled
    FILE_SECOND_HALF = 0x200,
};

enum FileKind : uint32_t {
    FILE_KIND_USER = 0,
    FILE_KIND_MEMORY = 1,
    FILE_KIND_NET = 3,
    FILE_KIND_DISK = 5
};

class File {
public:
    File();
    virtual ~File();

    // clang-format off
    virtual Result getMetadata(Metadata** list);                 // the file's own tags; 74: none
    virtual Result getSize(uint32_t* bytes);                     // the length
    virtual Result openImpl(const void* name, uint32_t* fileSize) = 0;
    virtual Result closeImpl() = 0;
    virtual Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) = 0; // 22 at the end
    virtual Result seekImpl(uint32_t offset) = 0;
    virtual Result cancelImpl() { return ResultOk; }             // ends a blocking read early

    // lengthLimit 0: the whole source; key: at most 32 bytes of cipher key, or null.
    Result   open(const void* name, uint32_t lengthLimit, bool wide, const char* key);
    Result   close();                                            // waits for a running fill
    Result   read(void* buffer, uint32_t elementSize, uint32_t count, uint32_t* elementsRead); // 22 at the end
    Result   seek(int32_t offset, int origin);                   // origin 0 start, 1 current, 2 end
    Result   tell(uint32_t* offset);                             // from the start offset
    Result   setStartOffset(uint32_t offset);                    // the region starts there
    uint32_t getStartOffset() const { return m_startOffset; }
    Result   setName(const char* text);                          // at most 255 bytes kept
    Result   enableDoubleBuffer(uint32_t size, const void* initialData); // once, after open
    Result   fillFromThread();                                   // the file thread's fill of a queued block

    void     setBlockSize(uint32_t bytes) { m_blockSize = bytes; } // before open; 0: unbuffered
    uint32_t blockSize() const { return m_blockSize; }
    void     setHooks(const FileHooks* hooks) { m_hooks = hooks; }
    void     setFlags(uint32_t set, uint32_t clear);
    uint32_t flags() const { return m_flags.load(std::memory_order_acquire); }
    uint32_t kind() const { return m_kind; }
    uint32_t length() const { return m_length; }
    uint32_t fileSize() const { return m_fileSize; }
    int32_t  percentBuffered() const { return m_percentBuffered.load(std::memory_order_relaxed); }
    const char* name() const { return m_name; }
    // clang-format on

    LinkedListNode m_node; // in the file list of its FileThread

protected:
    uint32_t m_length = 0;
    uint32_t m_openedLength = 0;
    uint32_t m_fileSize = 0;
    void* m_userData = nullptr;
    void* m_handle = nullptr;
    uint32_t m_kind = FILE_KIND_USER;
    char m_name[FILE_NAME_BYTES] = {};
    const FileHooks* m_hooks = nullptr;

private:
    Result fill(bool takeSemaphore);
    Result checkBuffer();
    void resync();
    Result readDirect(char* buffer, uint32_t bytes, uint32_t* got);
    bool singleBuffered() const { return m_bufferSize && m_bufferSize == m_blockSize; }
    bool unknownLength() const { return m_length == FILE_UNKNOWN_LENGTH; }
    void notifyRead(void* buffer, uint32_t bytes);
    void notifySeek(uint32_t offset);
    void takeSemaphore();
    void giveSemaphore();
    void refreshPercent();

    unsigned char m_key[FILE_KEY_BYTES] = {};
    uint32_t m_keyLength = 0;
    uint32_t m_keyIndex = 0;
    uint32_t m_bufferPosition = 0;
    uint32_t m_bufferSize = 0;
    std::atomic<uint32_t> m_pending = 0;
    uint32_t m_blockSize = FILE_DEFAULT_BLOCK;
    uint32_t m_fillPosition = 0;
    std::atomic<uint32_t> m_position = 0; // the file thread reads it for the buffered share
    uint32_t m_nextBlockOffset = 0;
    std::atomic<uint32_t> m_fetchedOffset = 0;
    uint32_t m_startOffset = 0;
    std::atomic<int32_t> m_percentBuffered = 0;
    std::atomic<int32_t> m_fetchResult = ResultOk;
    FileThread* m_fileThread = nullptr;
    MeteredSection* m_fetchSemaphore = nullptr;
    std::atomic<uint32_t> m_flags = FILE_SEEKABLE | FILE_KEEP_NAME;
    unsigned char* m_ring = nullptr;
    unsigned char* m_ownedBuffer = nullptr;
    std::atomic<bool> m_ringStale =
        false; // a direct read moved on without the ring: it holds no block before the cursor

    friend class FileThread;
};

class DiskFile : public File {
public:
    DiskFile() { m_kind = FILE_KIND_DISK; }
    Result openImpl(const void* name, uint32_t* fileSize) override;
    Result closeImpl() override;
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override;
    Result seekImpl(uint32_t offset) override;
};

class MemoryFile : public File {
public:
    MemoryFile();                                                   // unbuffered
    Result openImpl(const void* name, uint32_t* fileSize) override; // name: the data
    Result closeImpl() override { return ResultOk; }
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override;
    Result seekImpl(uint32_t offset) override;
    const unsigned char* data() const { return m_data; }
    uint32_t dataSize() const { return m_dataSize; }

protected:
    const unsigned char* m_data = nullptr;
    uint32_t m_dataSize = 0; // the whole block, whatever region the start offset cuts
    uint32_t m_memoryPosition = 0;
};

class UserFile : public File {
public:
    explicit UserFile(const FileCallbacks* own = nullptr); // the sound's own callbacks, or null
    Result openImpl(const void* name, uint32_t* fileSize) override;
    Result closeImpl() override;
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override;
    Result seekImpl(uint32_t offset) override;

private:
    FileCallbacks m_callbacks;
};

// The file behind a user-created sound: as long as the sound, holding no data.
class UserSoundFile : public File {
public:
    UserSoundFile(); // unbuffered
    Result openImpl(const void* name, uint32_t* fileSize) override;
    Result closeImpl() override { return ResultOk; }
    Result readImpl(void* buffer, uint32_t bytes, uint32_t* read) override; // 37 when cut short
    Result seekImpl(uint32_t offset) override;

private:
    uint32_t m_userPosition = 0;
};

// The "SMX file thread": fills the blocks that double-buffered files queue.
class FileThread {
public:
    LinkedListNode m_node; // in the global list of file threads
    Thread m_thread;
    std::atomic<bool> m_active = false;
    LinkedListNode m_files;           // the files it serves
    LinkedListNode* m_next = nullptr; // the file a pass visits next; close moves it past itself
    OsCrit* m_lock = nullptr;
    uint32_t m_kind = FILE_KIND_DISK; // 5 shared, 3 owned by one net file
    bool m_owned = false;

    static void pass(void* self);
};

// clang-format off
Result FileThreadGet(const char* fileName, FileThread** thread); // shared, or a new one for http://
Result FileThreadRelease(FileThread* thread);
Result FileThreadShutdownAll();           // the last system's close: every thread, the network, the disk lock
// clang-format on

} // namespace Smx
