/*
 * Reads files through an optional ring buffer on top of four operations that each kind of source
 * supplies: open, close, read and seek. File::read asks checkBuffer for the block under the
 * cursor, and checkBuffer calls fill, which calls readImpl. After enableDoubleBuffer the ring has
 * two halves, and a FileThread refills one while the reader copies from the other. The flags tell
 * the thread what is queued, and the fetch semaphore is held for as long as a fill is queued or
 * running. A file must be open before it is double buffered, and close waits for the thread before
 * it frees anything.
 */
#include "external/smx/src/smx_file.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_string.h"
#include "platform/os/osfileio.h"

#include <cstring>
#include <mutex>

namespace Smx {

namespace {

constexpr unsigned FULL_PATH_CHARS = 2047;

std::mutex s_threadListLock; // the global list of file threads and the disk lock

// The head is a sentinel without an owner: walks start at its next node and end on coming back to
// it.
LinkedListNode& ThreadHead() {
    static LinkedListNode head;
    return head;
}

// Swaps the nibbles, then the pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and finally
// 0x80.
unsigned char ReverseBits(unsigned char byte) {
    unsigned value = byte;
    value = (value & 0xF0) >> 4 | (value & 0x0F) << 4;
    value = (value & 0xCC) >> 2 | (value & 0x33) << 2;
    value = (value & 0xAA) >> 1 | (value & 0x55) << 1;
    return static_cast<unsigned char>(value);
}

// The count is in bytes. Elements of 2 or 4 bytes are reversed in place, so 12 34 56 78 becomes 78
// 56 34 12 for size 4; other sizes and an incomplete last element stay as they are.
void SwapElements(unsigned char* bytes, uint32_t count, uint32_t elementSize) {
    if (elementSize != 2 && elementSize != 4)
        return;
    for (uint32_t i = 0; i + elementSize <= count; i += elementSize)
        for (uint32_t a = 0, b = elementSize - 1; a < b; ++a, --b) {
            const unsigned char keep = bytes[i + a];
            bytes[i + a] = bytes[i + b];
            bytes[i + b] = keep;
        }
}

// Created on first use under the list lock, so two threads arriving together cannot make two.
// FileThreadShutdownAll frees it.
OsCrit* DiskLock() {
    std::lock_guard<std::mutex> guard(s_threadListLock);
    if (!Global().diskLock)
        OsCritCreate(&Global().diskLock, false);
    return Global().diskLock;
}

} // namespace

File::File() {
    // The file thread's list holds only nodes; pass gets back to the File through this pointer.
    m_node.owner = this;
}

File::~File() = default;

Result File::getMetadata(Metadata** list) {
    if (list)
        *list = nullptr;
    return ResultTagNotFound;
}

Result File::getSize(uint32_t* bytes) {
    if (!bytes)
        return ResultInvalidParam;
    *bytes = m_length;
    return ResultOk;
}

// Clearing comes first, so a bit named in both arguments ends up set. These are two atomic steps,
// and another thread can see the state between them.
void File::setFlags(uint32_t set, uint32_t clear) {
    m_flags.fetch_and(~clear, std::memory_order_acq_rel);
    m_flags.fetch_or(set, std::memory_order_acq_rel);
}

void File::notifyRead(void* buffer, uint32_t bytes) {
    if (m_hooks && m_hooks->activity.read)
        m_hooks->activity.read(m_handle, buffer, bytes, nullptr, m_userData);
}

void File::notifySeek(uint32_t offset) {
    if (m_hooks && m_hooks->activity.seek)
        m_hooks->activity.seek(m_handle, offset, m_userData);
}

// Does nothing until enableDoubleBuffer has made the semaphore, so files without a thread run the
// same code without waiting.
void File::takeSemaphore() {
    if (m_fetchSemaphore)
        OsSemaphoreWait(m_fetchSemaphore);
}

void File::giveSemaphore() {
    if (m_fetchSemaphore)
        OsSemaphoreSignal(m_fetchSemaphore);
}

Result File::open(const void* name, uint32_t lengthLimit, bool wide, const char* key) {
    m_position = m_nextBlockOffset = m_startOffset = m_fillPosition = m_bufferPosition = 0;
    m_fetchedOffset = 0;
    m_pending = 0;
    m_fetchResult = ResultOk;
    m_keyLength = m_keyIndex = 0;
    // Set before openImpl because MemoryFile takes its data size from m_length. A limit of 0 means
    // the size found on opening, filled in further down.
    m_length = m_fileSize = lengthLimit;
    const uint32_t wideFlag = FILE_WIDE_NAME;
    // FILE_CANCEL is still set after an earlier close; left in place, it would stop each fill
    // after its first read.
    setFlags(wide ? wideFlag : 0u, FILE_SWAP | FILE_WAITING | FILE_CANCEL | (wide ? 0u : wideFlag));
    if (key) {
        while (m_keyLength < FILE_KEY_BYTES && key[m_keyLength]) {
            m_key[m_keyLength] = static_cast<unsigned char>(key[m_keyLength]);
            ++m_keyLength;
        }
    }
    bool allocated = false;
    if (m_blockSize && !m_ring) {
        m_ownedBuffer = static_cast<unsigned char*>(Pool().Alloc(m_blockSize));
        if (!m_ownedBuffer)
            return ResultMemory;
        m_ring = m_ownedBuffer;
        m_bufferSize = m_blockSize;
        // Remembered so that a failed open frees only a buffer made by this call.
        allocated = true;
    }
    const Result result = openImpl(name, &m_fileSize);
    if (result != ResultOk) {
        if (allocated) {
            Pool().Free(m_ownedBuffer);
            m_ownedBuffer = m_ring = nullptr;
            m_bufferSize = 0;
        }
        return result;
    }
    // Tested after openImpl because MemoryFile clears FILE_KEEP_NAME there: its name is a pointer
    // to data and must not be copied as text.
    if ((flags() & FILE_KEEP_NAME) && name && !wide)
        setName(static_cast<const char*>(name));
    // The hook receives the addresses of the size, handle and user data and may change them, so
    // the length is derived afterwards.
    if (m_hooks && m_hooks->activity.open)
        m_hooks->activity.open(name, wide, &m_fileSize, &m_handle, &m_userData);
    if (!m_length)
        m_length = m_fileSize;
    // Kept so that setStartOffset can start from the full length again on each call.
    m_openedLength = m_length;
    return ResultOk;
}

Result File::close() {
    setFlags(FILE_CANCEL, 0);
    cancelImpl();
    // checkBuffer takes the semaphore when it queues a fill and fill gives it back at the end.
    // Taking it here therefore waits for a queued fill as well as a running one.
    takeSemaphore();
    giveSemaphore();
    if (FileThread* thread = m_fileThread) {
        OsCritEnter(thread->m_lock);
        // pass drops the lock while it fills a file, and its saved next node may be this one.
        // Moving it on keeps the walk off a node that is about to leave the list.
        if (thread->m_next == &m_node)
            thread->m_next = m_node.next;
        m_node.removeNode();
        OsCritLeave(thread->m_lock);
        m_fileThread = nullptr;
        // A network thread serves a single file and goes with it; the disk thread is shared and
        // stays until shutdown.
        if (thread->m_owned)
            FileThreadRelease(thread);
    }
    const Result result = closeImpl();
    if (m_fetchSemaphore)
        OsSemaphoreFree(m_fetchSemaphore);
    m_fetchSemaphore = nullptr;
    if (m_hooks && m_hooks->activity.close)
        m_hooks->activity.close(m_handle, m_userData);
    if (m_ownedBuffer)
        Pool().Free(m_ownedBuffer);
    m_ownedBuffer = m_ring = nullptr;
    m_bufferSize = 0;
    return result;
}

Result File::setName(const char* text) {
    if (!text)
        return ResultInvalidParam;
    FmStrncpy(m_name, text, FILE_NAME_BYTES - 1);
    // Ends the text even when the name was cut at FILE_NAME_BYTES - 1 characters.
    m_name[FILE_NAME_BYTES - 1] = 0;
    return ResultOk;
}

Result File::tell(uint32_t* offset) {
    if (!offset)
        return ResultInvalidParam;
    *offset = m_position - m_startOffset;
    return ResultOk;
}

// Moves the start of the region and clips its length to what the file still holds: with 1000 bytes
// opened in full, offset 300 leaves 700, and an offset past the end leaves 0. The sum is 64-bit so
// that it cannot wrap. The cursor does not move.
Result File::setStartOffset(uint32_t offset) {
    m_startOffset = offset;
    m_length = m_openedLength;
    if (m_length != FILE_UNKNOWN_LENGTH && uint64_t(offset) + m_length > m_fileSize)
        m_length = offset < m_fileSize ? m_fileSize - offset : 0;
    return ResultOk;
}

void File::refreshPercent() {
    if (!m_bufferSize)
        return;
    // Signed 64-bit, since the cursor can be past the fetched data; that counts as 0 percent. With
    // a ring of 32768 bytes, 8192 bytes ahead give 25.
    const int64_t ahead = int64_t(m_fetchedOffset.load()) - int64_t(m_position);
    const int64_t percent = ahead > 0 ? ahead * 100 / m_bufferSize : 0;
    m_percentBuffered.store(int32_t(percent > 100 ? 100 : percent), std::memory_order_relaxed);
}

// Completes one block at m_fillPosition, after any pending bytes already there. The thread passes
// false because the reader took the semaphore on its behalf when queueing; either way this
// function gives it back.
Result File::fill(bool takeSem) {
    if (takeSem)
        takeSemaphore();
    setFlags(FILE_FILLING, 0);
    m_ringStale = false;
    const uint32_t pending = m_pending.load();
    uint32_t want = m_blockSize > pending ? m_blockSize - pending : 0;
    unsigned char* target = m_ring + m_fillPosition + pending;
    Result result = ResultOk;
    // A source may return less than was asked, so reading goes on until the block is full, nothing
    // arrives, the result is not ResultOk, or the file is cancelled.
    while (want) {
        uint32_t got = 0;
        result = readImpl(target, want, &got);
        // Reaching the end is what reveals the length of such a source: the bytes fetched before
        // plus those of this read.
        if (result == ResultEndOfData && unknownLength()) {
            const uint32_t end = m_fetchedOffset.load() + got;
            m_length = m_openedLength = end;
            if (m_fileSize)
                m_fileSize = end;
        }
        notifyRead(target, got);
        if (!got)
            break;
        m_fetchedOffset.fetch_add(got);
        refreshPercent();
        target += got;
        want -= got;
        if (result != ResultOk || (flags() & FILE_CANCEL))
            break;
    }
    // Has to come before the position moves on, as it marks the half just filled.
    setFlags(m_fillPosition ? FILE_SECOND_HALF : FILE_FIRST_HALF, 0);
    m_fillPosition += m_blockSize;
    if (m_fillPosition >= m_bufferSize)
        m_fillPosition = 0;
    m_pending = 0;
    // The result is stored before the semaphore is given, so a reader that waited on it sees how
    // this fill went.
    m_fetchResult = result;
    setFlags(0, FILE_FILLING | FILE_QUEUED);
    // After the give the reader may close and free this file: nothing may touch it then.
    giveSemaphore();
    return result;
}

Result File::fillFromThread() {
    return fill(false);
}

// Restarts the ring at the multiple of its size at or below the cursor. With a ring of 32768 and
// the cursor at 70000, the base is 65536 and the ring position 4464. This keeps the ring position
// equal to the cursor modulo the ring size, the rule seek also uses. The next fill goes to the
// first half.
void File::resync() {
    const uint32_t base = m_position - m_position % m_bufferSize;
    m_bufferPosition = m_position - base;
    m_nextBlockOffset = base;
    m_fetchedOffset = base;
    m_fillPosition = 0;
    m_pending = 0;
    setFlags(0, FILE_FIRST_HALF | FILE_SECOND_HALF);
    seekImpl(base);
    notifySeek(base);
}

// Makes sure that the block under the cursor is in the ring, and in double-buffered mode keeps the
// other half coming. A stored error from an earlier fill is returned before any new one is tried.
Result File::checkBuffer() {
    const Result last = Result(m_fetchResult.load());
    if (last != ResultOk && last != ResultRefillAccepted && last != ResultEndOfData)
        return last;
    int64_t ahead = -1;
    const uint32_t lastBlock =
        m_nextBlockOffset >= m_blockSize ? m_nextBlockOffset - m_blockSize : 0;
    const bool inLastBlock = m_position >= lastBlock && m_position < m_nextBlockOffset;
    if (m_position <= m_nextBlockOffset && !(m_ringStale && m_position < m_nextBlockOffset) &&
        (singleBuffered() || (flags() & (FILE_QUEUED | FILE_SECOND_HALF)) || inLastBlock)) {
        // Counts the blocks from the cursor to the end of the ring's data, rounded up; -1 means
        // the cursor is not covered. With blocks of 16384 and the next one at 32768, the cursor at
        // 10000 gives 2, at 20000 gives 1 and at 32768 gives 0.
        ahead = (int64_t(m_nextBlockOffset) - m_position + m_blockSize - 1) / m_blockSize;
        if (m_pending)
            m_percentBuffered.store(0, std::memory_order_relaxed);
        else
            refreshPercent();
    }
    // These bytes were carried over by enableDoubleBuffer. A seekable source is resynced below,
    // which drops them and reads them again; otherwise fill keeps them and reads just the rest of
    // the block.
    if (m_pending) {
        if (ahead < 3) {
            m_fetchedOffset = m_pending.load();
            m_nextBlockOffset = m_position - m_bufferPosition;
            ahead = -1;
        } else {
            m_pending = 0;
        }
    }
    // At 2 the cursor is in the older block, which is complete, so the reader need not wait for
    // the newer one. In the other cases the block it needs may still be on its way.
    if (ahead != 2 && m_fetchSemaphore) {
        setFlags(FILE_WAITING, 0);
        takeSemaphore();
        giveSemaphore();
        setFlags(0, FILE_WAITING);
    }
    const bool doubled = !singleBuffered();
    // The cursor has entered the newer block, so the older half is free for refilling. The
    // semaphore taken here is given by fill on the file thread, and until then the reader must
    // leave the fill state alone.
    if (doubled && ahead == 1 && m_fileThread) {
        takeSemaphore();
        m_fetchedOffset = m_nextBlockOffset;
        m_nextBlockOffset += m_blockSize;
        setFlags(FILE_QUEUED | FILE_FILLING,
                 0); // published last: the thread may already be in a pass
        m_fileThread->m_thread.wakeThread();
        return ResultOk;
    }
    if ((doubled && ahead == 2) || (!doubled && ahead == 1))
        return ResultOk;
    // Zero means that the cursor is exactly at the next block, where the source already stands, so
    // plain sequential reading needs no seek.
    if (ahead != 0 && (flags() & FILE_SEEKABLE))
        resync();
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t blockStart = m_nextBlockOffset;
        m_fetchedOffset = blockStart;
        const Result result = fill(true);
        if (result == ResultEndOfData && singleBuffered() && unknownLength())
            return result;
        m_nextBlockOffset = blockStart + m_blockSize;
        if (result != ResultOk && result != ResultEndOfData)
            return result;
        // A resync can leave the cursor in the second half: that block is needed too.
        if (pass == 0 && !(doubled && m_bufferPosition >= m_blockSize))
            break;
    }
    return ResultOk;
}

Result File::readDirect(char* buffer, uint32_t bytes, uint32_t* got) {
    // read comes here only with the ring position at 0, so the resync base is the cursor itself
    // and no bytes before it are read.
    if (m_position != m_nextBlockOffset)
        resync();
    // Only whole blocks bypass the ring: of 40000 bytes with blocks of 16384, 32768 go straight to
    // the caller and the other 7232 follow through the ring.
    const uint32_t whole = bytes - bytes % m_blockSize;
    Result result = readImpl(buffer, whole, got);
    // The ring does not hold what was just read, so checkBuffer must not serve a later seek back
    // into that range from it.
    m_ringStale = true;
    setFlags(0, FILE_FILLING);
    notifyRead(buffer, *got);
    m_fetchedOffset = m_nextBlockOffset;
    m_nextBlockOffset += *got;
    if (!*got)
        return ResultEndOfData;
    return result;
}

Result File::read(void* buffer, uint32_t elementSize, uint32_t count, uint32_t* elementsRead) {
    if (elementsRead)
        *elementsRead = 0;
    const uint64_t requested = uint64_t(elementSize) * count;
    if (!buffer || requested > INT32_MAX || !elementSize)
        return ResultInvalidParam;
    uint32_t bytes = uint32_t(requested);
    Result result = ResultOk;
    const uint64_t end = unknownLength() ? UINT64_MAX : uint64_t(m_startOffset) + m_length;
    // A request that crosses the region's end is shortened and reports ResultEndOfData along with
    // the bytes it got. Only a cursor already beyond the end is refused.
    if (m_position + uint64_t(bytes) > end) {
        if (m_position > end)
            return ResultLockFailed;
        bytes = uint32_t(end - m_position);
        result = ResultEndOfData;
    }
    char* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < bytes) {
        const uint32_t want = bytes - done;
        uint32_t got = 0;
        Result r = ResultOk;
        if (!m_bufferSize) {
            r = readImpl(out + done, want, &got);
            notifyRead(out + done, got);
        } else if ((flags() & FILE_SEEKABLE) && singleBuffered() && !m_bufferPosition &&
                   want > m_blockSize) {
            r = readDirect(out + done, want, &got);
        } else {
            r = checkBuffer();
            // A source that ends early is no error here: the region's length bounds the copy.
            if (r == ResultEndOfData && !(singleBuffered() && unknownLength()))
                r = ResultOk;
            if (r == ResultOk) {
                // Each copy stops at a block boundary so that checkBuffer runs again before the
                // next block is touched. At ring position 20000 with blocks of 16384, at most
                // 12768 bytes are copied.
                const uint32_t blockEnd = (m_bufferPosition / m_blockSize + 1) * m_blockSize;
                got = blockEnd - m_bufferPosition < want ? blockEnd - m_bufferPosition : want;
                std::memcpy(out + done, m_ring + m_bufferPosition, got);
                m_bufferPosition += got;
                if (m_bufferPosition >= m_bufferSize)
                    m_bufferPosition = 0;
            }
        }
        m_position += got;
        done += got;
        if (r != ResultOk || !got) {
            result = r == ResultOk ? ResultEndOfData : r;
            break;
        }
    }
    unsigned char* bytesOut = static_cast<unsigned char*>(buffer);
    if (flags() & FILE_SWAP)
        SwapElements(bytesOut, done, elementSize);
    if (m_keyLength) {
        // The key index carries on from one call to the next, so the data can be read in pieces of
        // any length; seek works it out again from the position.
        for (uint32_t i = 0; i < done; ++i) {
            bytesOut[i] = ReverseBits(bytesOut[i] ^ m_key[m_keyIndex]);
            m_keyIndex = (m_keyIndex + 1) % m_keyLength;
        }
    }
    if (elementsRead)
        *elementsRead = done / elementSize;
    return result;
}

// Origins 0, 1 and 2 are the region's start, the cursor and the region's end. Targets outside the
// region are moved to its nearest edge instead of failing, with 64-bit sums so that negative
// offsets work.
Result File::seek(int32_t offset, int origin) {
    int64_t target;
    switch (origin) {
    case 0:
        target = int64_t(m_startOffset) + offset;
        break;
    case 1:
        target = int64_t(m_position) + offset;
        break;
    case 2:
        target = int64_t(m_startOffset) + m_length + offset;
        break;
    default:
        return ResultInvalidParam;
    }
    const int64_t end = unknownLength() ? INT64_MAX : int64_t(m_startOffset) + m_length;
    if (target > end)
        target = end;
    if (target < m_startOffset) // never before the region
        target = m_startOffset;
    if (target > UINT32_MAX)
        return ResultCannotSeek;
    // Without seeking, the cursor may only go where the ring or the next fill can follow. Before
    // the first fetch that is the first block. A single buffer with its next block at 32768 and
    // blocks of 16384 accepts 16384 to 49151.
    if (!(flags() & FILE_SEEKABLE)) {
        if (!m_fetchedOffset.load() && !m_nextBlockOffset) {
            if (target >= m_blockSize)
                return ResultCannotSeek;
        } else if (singleBuffered()) {
            const int64_t blockStart = int64_t(m_nextBlockOffset) - m_blockSize;
            if (target < blockStart || target >= int64_t(m_nextBlockOffset) + m_blockSize)
                return ResultCannotSeek;
        }
    }
    m_position = uint32_t(target);
    m_keyIndex = m_keyLength ? m_position % m_keyLength : 0;
    // With a ring only the cursor moves; checkBuffer repositions the source on the next read if
    // the ring does not cover it.
    if (m_bufferSize) {
        m_bufferPosition = m_position % m_bufferSize;
        return ResultOk;
    }
    const Result result = seekImpl(m_position);
    notifySeek(m_position);
    return result;
}

// Replaces the single block by a ring of two larger ones and attaches the file to a thread. It
// does nothing for a file without a buffer. initialData, if given, must hold at least one old
// block.
Result File::enableDoubleBuffer(uint32_t size, const void* initialData) {
    if (!m_blockSize || !m_bufferSize)
        return ResultOk;
    if (!m_fetchSemaphore) {
        const Result result = OsSemaphoreCreate(&m_fetchSemaphore);
        if (result != ResultOk)
            return result;
        // Leaves the semaphore free, so that the first take does not wait for a fill that was
        // never queued.
        giveSemaphore();
    }
    if (size < FILE_DEFAULT_BLOCK)
        size = FILE_DEFAULT_BLOCK;
    const uint32_t oldBlock = m_blockSize;
    // The new block is a whole multiple of the old one and never smaller: an old block of 6000 and
    // a size of 20000 at this point give 18000.
    const uint64_t newBlock = uint64_t(oldBlock) * ((size > oldBlock ? size : oldBlock) / oldBlock);
    if (newBlock * 2 > INT32_MAX)
        return ResultInvalidParam;
    unsigned char* ring;
    if (initialData) {
        ring = static_cast<unsigned char*>(Pool().Alloc(uint32_t(newBlock * 2)));
        if (!ring)
            return ResultMemory;
        std::memcpy(ring, initialData, oldBlock);
        if (m_ownedBuffer)
            Pool().Free(m_ownedBuffer);
    } else {
        ring = static_cast<unsigned char*>(Pool().Realloc(m_ownedBuffer, uint32_t(newBlock * 2)));
        if (!ring)
            return ResultMemory;
    }
    m_ownedBuffer = m_ring = ring;
    // The old block now lies at the start of the first half, and the offsets are set as if that
    // half were full. The checkBuffer call at the end settles what is really there.
    m_pending = oldBlock;
    m_fillPosition = 0;
    m_blockSize = uint32_t(newBlock);
    m_nextBlockOffset = m_blockSize;
    m_fetchedOffset = m_blockSize;
    m_bufferSize = 2 * m_blockSize;
    FileThread* thread = nullptr;
    const Result result = FileThreadGet(m_name, &thread);
    if (result != ResultOk)
        return result;
    m_fileThread = thread;
    // pass may be walking this list on the file thread.
    OsCritEnter(thread->m_lock);
    m_node.addBefore(&thread->m_files);
    OsCritLeave(thread->m_lock);
    const Result check = checkBuffer();
    return check == ResultEndOfData ? ResultOk : check;
}

Result DiskFile::openImpl(const void* name, uint32_t* fileSize) {
    const bool wide = flags() & FILE_WIDE_NAME;
    if (!name || (wide ? !*static_cast<const char16_t*>(name) : !*static_cast<const char*>(name)))
        return ResultFileNotFound;
    if (!wide) {
        // The full path of a relative name: the folder it was opened from is part of it.
        const char* text = static_cast<const char*>(name);
        char full[FULL_PATH_CHARS + 1];
        full[0] = 0;
        if (text[0] != '/' && !OsPathGetCwd(full, sizeof(full)))
            return ResultInvalidParam;
        const size_t folder = FmStrlen(full);
        // Counts the folder, the slash and the name, so both appends below fit the buffer with its
        // terminator. An absolute name leaves the folder empty and gets no slash.
        if (folder + 1 + FmStrlen(text) > FULL_PATH_CHARS)
            return ResultInvalidParam;
        if (folder)
            FmStrcat(full, "/");
        FmStrcat(full, text);
        setName(full);
    }
    OsFile* handle = nullptr;
    const Result result = OsFileOpen(name, "rb", wide, fileSize, &handle);
    if (result != ResultOk)
        return result;
    m_handle = handle;
    return ResultOk;
}

Result DiskFile::closeImpl() {
    if (!m_handle)
        return ResultOk;
    const Result result = OsFileClose(static_cast<OsFile*>(m_handle));
    m_handle = nullptr;
    return result;
}

Result DiskFile::readImpl(void* buffer, uint32_t bytes, uint32_t* read) {
    uint32_t id = 0;
    OsThreadGetCurrentId(&id);
    // Reads on the thread recorded in the hooks take no lock; those on other threads queue for the
    // one disk lock. diskLockHeld changes only while that lock is held.
    OsCrit* lock = m_hooks && id != m_hooks->initThreadId ? DiskLock() : nullptr;
    if (lock) {
        OsCritEnter(lock);
        Global().diskLockHeld = true;
    }
    const Result result = OsFileRead(static_cast<OsFile*>(m_handle), buffer, bytes, read);
    if (lock) {
        Global().diskLockHeld = false;
        OsCritLeave(lock);
    }
    return result;
}

Result DiskFile::seekImpl(uint32_t offset) {
    return OsFileSeek(static_cast<OsFile*>(m_handle), offset);
}

MemoryFile::MemoryFile() {
    m_kind = FILE_KIND_MEMORY;
    // Without a block size open allocates no ring, and reads go straight from the data to the
    // caller.
    setBlockSize(0);
}

Result MemoryFile::openImpl(const void* name, uint32_t* fileSize) {
    (void)fileSize;
    if (!name)
        return ResultInvalidParam;
    // The bytes are not copied, so they must outlive the open file. Their size is the length limit
    // passed to open.
    m_data = static_cast<const unsigned char*>(name);
    m_dataSize = m_length;
    m_memoryPosition = 0;
    setFlags(0, FILE_KEEP_NAME);
    return ResultOk;
}

Result MemoryFile::readImpl(void* buffer, uint32_t bytes, uint32_t* read) {
    const uint32_t left = m_dataSize > m_memoryPosition ? m_dataSize - m_memoryPosition : 0;
    const uint32_t count = bytes < left ? bytes : left;
    std::memcpy(buffer, m_data + m_memoryPosition, count);
    m_memoryPosition += count;
    if (read)
        *read = count;
    return count < bytes ? ResultEndOfData : ResultOk;
}

Result MemoryFile::seekImpl(uint32_t offset) {
    m_memoryPosition = offset < m_dataSize ? offset : m_dataSize;
    return ResultOk;
}

UserFile::UserFile(const FileCallbacks* own) {
    m_kind = FILE_KIND_USER;
    if (own)
        m_callbacks = *own;
}

Result UserFile::openImpl(const void* name, uint32_t* fileSize) {
    // Each callback falls back to the system-wide one of its kind.
    if (m_hooks) {
        const FileCallbacks& user = m_hooks->user;
        if (!m_callbacks.open)
            m_callbacks.open = user.open;
        if (!m_callbacks.close)
            m_callbacks.close = user.close;
        if (!m_callbacks.read)
            m_callbacks.read = user.read;
        if (!m_callbacks.seek)
            m_callbacks.seek = user.seek;
    }
    // With no open callback at either level the file still counts as open, and m_handle keeps its
    // value.
    if (!m_callbacks.open)
        return ResultOk;
    return m_callbacks.open(name, (flags() & FILE_WIDE_NAME) ? 1 : 0, fileSize, &m_handle,
                            &m_userData);
}

Result UserFile::closeImpl() {
    return m_callbacks.close ? m_callbacks.close(m_handle, m_userData) : ResultOk;
}

Result UserFile::readImpl(void* buffer, uint32_t bytes, uint32_t* read) {
    uint32_t got = 0;
    const Result result = m_callbacks.read
                              ? m_callbacks.read(m_handle, buffer, bytes, &got, m_userData)
                              : ResultEndOfData;
    // The application's count is bounded by what was asked.
    if (got > bytes)
        got = bytes;
    if (read)
        *read = got;
    return result;
}

Result UserFile::seekImpl(uint32_t offset) {
    return m_callbacks.seek ? m_callbacks.seek(m_handle, offset, m_userData) : ResultCannotSeek;
}

UserSoundFile::UserSoundFile() {
    m_kind = FILE_KIND_USER;
    setBlockSize(0);
}

Result UserSoundFile::openImpl(const void*, uint32_t* fileSize) {
    m_userPosition = 0;
    if (fileSize)
        *fileSize = 0;
    return ResultOk;
}

// Leaves the buffer untouched and only counts the bytes. Running past the length gives
// ResultInvalidParam, where MemoryFile gives ResultEndOfData.
Result UserSoundFile::readImpl(void*, uint32_t bytes, uint32_t* read) {
    const uint32_t left = m_length > m_userPosition ? m_length - m_userPosition : 0;
    const uint32_t count = bytes < left ? bytes : left;
    m_userPosition += count;
    if (read)
        *read = count;
    return count < bytes ? ResultInvalidParam : ResultOk;
}

Result UserSoundFile::seekImpl(uint32_t offset) {
    m_userPosition = offset < m_length ? offset : m_length;
    return ResultOk;
}

void FileThread::pass(void* self) {
    FileThread* thread = static_cast<FileThread*>(self);
    if (!thread->m_active)
        return;
    OsCritEnter(thread->m_lock);
    for (LinkedListNode* node = thread->m_files.next; node != &thread->m_files;
         node = thread->m_next) {
        // Saved in the thread and not in a local, so that close can move it on while the lock is
        // dropped for the fill. After the fill the file may be gone, and the walk goes on from
        // here without touching it.
        thread->m_next = node->next;
        File* file = static_cast<File*>(node->owner);
        if (file->flags() & FILE_QUEUED) {
            OsCritLeave(thread->m_lock);
            file->fillFromThread();
            OsCritEnter(thread->m_lock);
        }
    }
    thread->m_next = nullptr;
    OsCritLeave(thread->m_lock);
}

// Disk files share one thread, while a network name gets a new one of its own. The list lock is
// held throughout, so two callers cannot both create the disk thread.
Result FileThreadGet(const char* fileName, FileThread** out) {
    if (!out)
        return ResultInvalidParam;
    const bool net = fileName && !FmStrnicmp(fileName, "http://", 7);
    std::lock_guard<std::mutex> guard(s_threadListLock);
    if (!net) {
        for (LinkedListNode* node = ThreadHead().next; node != &ThreadHead(); node = node->next) {
            FileThread* thread = static_cast<FileThread*>(node->owner);
            if (thread->m_kind == FILE_KIND_DISK) {
                *out = thread;
                return ResultOk;
            }
        }
    }
    FileThread* thread = PoolNew<FileThread>();
    if (!thread)
        return ResultMemory;
    thread->m_node.owner = thread;
    thread->m_kind = net ? FILE_KIND_NET : FILE_KIND_DISK;
    thread->m_owned = net;
    Result result = OsCritCreate(&thread->m_lock, false);
    if (result == ResultOk)
        result = thread->m_thread.initThread("SMX file thread", FileThread::pass, thread, 1,
                                             nullptr, 8192, true, 0);
    if (result != ResultOk) {
        if (thread->m_lock)
            OsCritFree(thread->m_lock);
        PoolDelete(thread);
        return result;
    }
    // Until this is set pass returns at once, so the new thread does not walk the list during the
    // setup.
    thread->m_active = true;
    thread->m_node.addBefore(&ThreadHead());
    *out = thread;
    return ResultOk;
}

// Unlinks the thread first, so FileThreadGet cannot hand it out any more, and closes it before
// freeing the lock that pass uses.
Result FileThreadRelease(FileThread* thread) {
    if (!thread)
        return ResultInvalidParam;
    {
        std::lock_guard<std::mutex> guard(s_threadListLock);
        thread->m_node.removeNode();
    }
    thread->m_active = false;
    thread->m_thread.closeThread();
    OsCritFree(thread->m_lock);
    PoolDelete(thread);
    return ResultOk;
}

Result FileThreadShutdownAll() {
    for (;;) {
        FileThread* thread = nullptr;
        {
            std::lock_guard<std::mutex> guard(s_threadListLock);
            if (ThreadHead().isEmpty())
                break;
            thread = static_cast<FileThread*>(ThreadHead().next->owner);
        }
        // Called with the list lock released, because FileThreadRelease takes the same mutex. It
        // also unlinks the thread, which is how the loop comes to an end.
        FileThreadRelease(thread);
    }
    OsNetShutdown();
    std::lock_guard<std::mutex> guard(s_threadListLock);
    if (Global().diskLock)
        OsCritFree(Global().diskLock);
    // Cleared so that DiskLock creates a new lock if files are read again later.
    Global().diskLock = nullptr;
    return ResultOk;
}

} // namespace Smx
