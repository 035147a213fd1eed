// Encoding by send descriptors and resumable decoding by receive descriptors. The encoder
// writes straight into the send buffer; a message that does not match its descriptor is
// the program's own fault and fatal. The decoder reads the deciphered block as
// little-endian bytes and stops mid-field when it runs out, to resume with the next block.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/bytes.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/msg/msgint.h"

namespace {

// Reads bytes (1 to 4) as a little-endian value; false when the block ran out, with what
// was gathered kept for the next block.
bool ReadBytes(MsgConn* conn, unsigned bytes, uint32_t* value) {
    // Nothing held back and the value whole in the block: the common case, read at once.
    if (!conn->bitCount && size_t(conn->readEnd - conn->readPtr) >= bytes) {
        // The first byte is the lowest, so the loop runs from the last byte down. EF CD AB read
        // with bytes = 3 becomes AB, ABCD, then 0xABCDEF.
        uint32_t read = 0;
        for (unsigned n = bytes; n--;)
            read = read << 8 | conn->readPtr[n];
        conn->readPtr += bytes;
        *value = read;
        return true;
    }
    const unsigned bits = bytes * 8;
    // A read that failed earlier is tried again with the same width, so the loop gathers only what
    // is still missing. At most 32 bits are wanted, so the 64-bit buffer has room to spare.
    while (conn->bitCount < bits) {
        if (conn->readPtr == conn->readEnd)
            return false;
        // Each new byte lands above the ones already held: 04 03 cut before 02 01 leaves 0x0304
        // with bitCount 16, and the next block completes 0x01020304.
        conn->bitBuffer |= uint64_t(*conn->readPtr++) << conn->bitCount;
        conn->bitCount += 8;
    }
    *value = uint32_t(conn->bitBuffer & ((uint64_t(1) << bits) - 1));
    conn->bitBuffer >>= bits;
    conn->bitCount -= bits;
    return true;
}

bool HasInput(const MsgConn* conn) {
    return conn->readPtr != conn->readEnd || conn->bitCount;
}

// Reads the rest of a field of total bytes into the record at recordOffset + done.
bool ReadInto(MsgConn* conn, uint32_t total) {
    // A straight copy is allowed only with nothing held in bitBuffer, as held bytes come earlier
    // in the stream. recvFieldOffset outlives the call, so a field cut by the end of a block
    // continues where it stopped.
    if (!conn->bitCount && conn->recvFieldOffset < total) {
        const size_t left = size_t(conn->readEnd - conn->readPtr);
        const uint32_t part =
            uint32_t(left < total - conn->recvFieldOffset ? left : total - conn->recvFieldOffset);
        MemCopy(conn->record + conn->recordOffset + conn->recvFieldOffset, conn->readPtr, part);
        conn->readPtr += part;
        conn->recvFieldOffset += part;
    }
    // Runs only for what the copy could not supply. A total of 0 passes both steps and succeeds
    // even with the block used up, which lets a message end on an empty string or array.
    while (conn->recvFieldOffset < total) {
        uint32_t byte;
        if (!ReadBytes(conn, 1, &byte))
            return false;
        conn->record[conn->recordOffset + conn->recvFieldOffset++] = uint8_t(byte);
    }
    return true;
}

// Closes a field. The advance is the room the field takes in the record, which may exceed the
// bytes received. The three values must return to zero: a string takes recvFieldMaxBytes of 0 to
// mean its length is still unread, and MsgConnDecode asserts all three at the next id.
void EndField(MsgConn* conn, uint32_t advance) {
    conn->recordOffset += advance;
    conn->recvFieldOffset = 0;
    conn->recvFieldBytes = 0;
    conn->recvFieldMaxBytes = 0;
}

// STEP_WAIT leaves recvCmd where it is, so the same command is entered again with the next block.
// STEP_DROP makes MsgConnDecode fail, after which MsgConnRecv refuses further blocks.
enum Step { STEP_DONE, STEP_WAIT, STEP_DROP };

// Runs one command and may be entered several times for the same field. Each case therefore
// changes the connection only after the read it depends on has succeeded, and keeps its progress
// in recvFieldOffset, recvFieldBytes and recvFieldMaxBytes.
Step DecodeField(MsgConn* conn, uint32_t cmd) {
    const uint32_t n = MSG_FIELD_COUNT_GET(cmd);
    const uint32_t shift = MSG_FIELD_INDEX_GET(cmd);
    uint32_t value;
    switch (MSG_FIELD_TYPE_GET(cmd)) {
    case MSG_FIELD_U32:
    case MSG_FIELD_U32_1:
    case MSG_FIELD_U32_2:
    case MSG_FIELD_U32_3: {
        const uint32_t type = MSG_FIELD_TYPE_GET(cmd);
        // The type number doubles as the count of values, with 0 also meaning one: MSG_FIELD_U32_3
        // reads three.
        const uint32_t values = type ? type : 1;
        // Here recvFieldOffset counts whole values, not bytes. A block that ends inside the second
        // of three values resumes with 1, at record offset 4.
        while (conn->recvFieldOffset < values) {
            if (!ReadBytes(conn, 4, &value))
                return STEP_WAIT;
            StoreU32(conn->record + conn->recordOffset + 4 * conn->recvFieldOffset++, value);
        }
        EndField(conn, 4 * values);
        return STEP_DONE;
    }
    case MSG_FIELD_UINT:
    case MSG_FIELD_UINT_B:
        if (!ReadBytes(conn, n, &value))
            return STEP_WAIT;
        // The wire carries n bytes, but the record takes a full 32-bit value, so the offset moves
        // by 4 whatever n is.
        StoreU32(conn->record + conn->recordOffset, value);
        EndField(conn, 4);
        return STEP_DONE;
    case MSG_FIELD_BYTES:
    case MSG_FIELD_BYTES_B:
        if (!ReadInto(conn, n))
            return STEP_WAIT;
        EndField(conn, n);
        return STEP_DONE;
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_B:
        // The size comes from the MSG_FIELD_COUNT command just before; this command's own n is not
        // used. With 2 of at most 4 two-byte elements, 4 bytes are read and the record moves on by
        // 8, so later fields keep fixed offsets.
        if (!ReadInto(conn, conn->recvFieldBytes))
            return STEP_WAIT;
        EndField(conn, conn->recvFieldMaxBytes);
        return STEP_DONE;
    case MSG_FIELD_STRING:
        // Zero means the length has not been read yet. On a later entry it is set, and the length
        // must not be read again from what are by then characters.
        if (!conn->recvFieldMaxBytes) {
            if (!ReadBytes(conn, 2, &value))
                return STEP_WAIT;
            // The length excludes the terminator, which needs a place of its own: with n = 4 a
            // length of 3 passes and 4 is refused. Passing also implies n is at least 1, so
            // recvFieldMaxBytes becomes nonzero.
            if (value >= n)
                return STEP_DROP;
            conn->recvFieldBytes = 2 * value;
            conn->recvFieldMaxBytes = n << shift;
        }
        if (!ReadInto(conn, conn->recvFieldBytes))
            return STEP_WAIT;
        ASSERTMSG(conn->recvFieldOffset + sizeof(char16_t) <= conn->recvFieldMaxBytes,
                  "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
        // The terminator is not on the wire. For three characters it goes at byte 6 of the field,
        // where recvFieldOffset stands after the copy.
        StoreU16(conn->record + conn->recordOffset + conn->recvFieldOffset, 0);
        EndField(conn, conn->recvFieldMaxBytes);
        return STEP_DONE;
    case MSG_FIELD_COUNT:
        if (!ReadBytes(conn, 2, &value))
            return STEP_WAIT;
        if (value > n)
            return STEP_DROP;
        StoreU32(conn->record + conn->recordOffset, value);
        // EndField would clear the two sizes set next, so the offset is moved by hand.
        conn->recordOffset += 4;
        // Kept for the array that follows.
        conn->recvFieldBytes = value << shift;
        conn->recvFieldMaxBytes = n << shift;
        return STEP_DONE;
    case MSG_FIELD_LIST:
        if (!ReadBytes(conn, 1, &value))
            return STEP_WAIT;
        if (value > n)
            return STEP_DROP;
        StoreU32(conn->record + conn->recordOffset, value);
        conn->recordOffset += 4;
        // The commands after this one describe a single item. Only the place and the number of
        // passes are noted here; MsgConnDecode does the looping.
        conn->recvStructCmd = conn->recvCmd + 1;
        conn->recvStructCount = value;
        return STEP_DONE;
    default:
        FATAL("No valid case for switch variable 'MsgField'");
    }
}

} // namespace

// Returns true when the block is used up, even in mid-message, and false when the connection must
// be dropped. recvEntry is null between messages; while it is set, recvCmd and recordOffset say
// where to go on.
bool MsgConnDecode(MsgConn* conn, void* user) {
    while (HasInput(conn)) {
        if (!conn->recvEntry) {
            uint32_t id;
            if (!ReadBytes(conn, 2, &id))
                return true;
            conn->recvEntry = MsgChannelGetRecv(conn->channel, id);
            if (!conn->recvEntry)
                return false;
            ASSERTMSG(!conn->recvFieldOffset, "!mc->recvFieldOffset");
            ASSERTMSG(!conn->recvFieldBytes, "!mc->recvFieldBytes");
            ASSERTMSG(!conn->recvFieldMaxBytes, "!mc->recvFieldMaxBytes");
            ASSERTMSG(!conn->recvStructCount, "!mc->recvStructCount");
            StoreU32(conn->record, id);
            // The record opens with the id widened to four bytes, and command 0 of a descriptor is
            // the id itself, so fields start at offset 4 with command 1.
            conn->recordOffset = 4;
            conn->recvCmd = 1;
        }
        const MsgRecvEntry* entry = conn->recvEntry;
        while (conn->recvCmd < entry->count) {
            const uint32_t cmd = entry->cmds[conn->recvCmd];
            const Step step = DecodeField(conn, cmd);
            if (step == STEP_WAIT)
                return true;
            if (step == STEP_DROP)
                return false;
            // A list's commands run once per item; its count ends the descriptor's first pass.
            if (MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_LIST)
                conn->recvCmd = entry->count;
            else
                ++conn->recvCmd;
            // Reached after the list command and after each item. A count of 2 goes 2, 1, 0 and
            // gives two passes; a count of 0 leaves recvCmd at the end, so the message is complete
            // without any item.
            if (conn->recvCmd == entry->count && conn->recvStructCount) {
                --conn->recvStructCount;
                conn->recvCmd = conn->recvStructCmd;
            }
        }
        // Cleared before the handler runs, so the decoder already stands between messages; the
        // local entry still supplies the handler.
        conn->recvEntry = nullptr;
        if (!entry->dispatch(conn->record, user))
            return false;
    }
    return true;
}

namespace {

// The encoder's input: slots of MsgSend or the bytes of a packed record.
struct SendInput {
    const uintptr_t* slot;
    const uintptr_t* slotEnd;
    const uint8_t* rec;
    const uint8_t* recEnd;
    bool packed;
    uint32_t id;

    // Also tells whether input is left over, which Encode treats as a mismatch.
    bool Exhausted() const { return packed ? rec >= recEnd : slot >= slotEnd; }
    // Units are bytes for a packed record and slots otherwise.
    void Need(size_t units) const {
        const bool ok = packed ? size_t(recEnd - rec) >= units : size_t(slotEnd - slot) >= units;
        if (!ok)
            ExeFatal("MsgDefErr: %u", id);
    }
    uint32_t Value() {
        if (packed) {
            Need(4);
            const uint32_t v = LoadU32(rec);
            rec += 4;
            return v;
        }
        Need(1);
        return uint32_t(*slot++);
    }
    // Bytes inline in the record (advancing by reserve) or behind a slot's pointer.
    const uint8_t* Bytes(uint32_t reserve) {
        if (packed) {
            Need(reserve);
            const uint8_t* p = rec;
            rec += reserve;
            return p;
        }
        // The reserve plays no part for slots: the caller's memory must hold as much as the
        // command will read.
        Need(1);
        return reinterpret_cast<const uint8_t*>(*slot++);
    }
};

// Up to four bytes of a value, low byte first. While the buffer keeps more than a word's
// room the value goes straight in (the unused high bytes are overwritten by what follows):
// the buffer cannot fill, so nothing is sent, as MsgConnAppend would do.
void Put(MsgConn* conn, uint32_t value, unsigned bytes) {
    // With 5 bytes free a four-byte value leaves 1. With 4 free it would fill the buffer, and a
    // full buffer has to go through MsgConnAppend to be sent.
    if (MSG_SEND_BUFFER_BYTES - conn->sendBytes > 4) {
        StoreU32(conn->sendBuffer + conn->sendBytes, value);
        conn->sendBytes += bytes;
        return;
    }
    uint8_t buffer[4];
    StoreU32(buffer, value);
    MsgConnAppend(conn, buffer, bytes);
}

// Encodes commands first..count once; a list encodes its items and ends the walk.
void EncodeCommands(MsgConn* conn, const MsgSendEntry* entry, unsigned first, SendInput* in);

void EncodeList(MsgConn* conn, const MsgSendEntry* entry, unsigned listCmd, SendInput* in) {
    const uint32_t maxCount = MSG_FIELD_COUNT_GET(entry->cmds[listCmd]);
    const uint32_t structCount = in->Value();
    ASSERTMSG(structCount <= maxCount, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
    Put(conn, structCount, 1);
    if (!structCount) {
        // No item was walked to learn its size, but a list is the last thing in a record, so the
        // whole reserve can be skipped.
        if (in->packed)
            in->rec = in->recEnd;
        return;
    }
    const uint8_t* itemStart = in->rec;
    for (uint32_t item = 0; item < structCount; ++item)
        EncodeCommands(conn, entry, listCmd + 1, in);
    if (in->packed) {
        // Items have equal size in a packed record, so the division is exact. One four-byte item
        // sent out of at most 3 gives 4 / 1 = 4, and rec ends 12 bytes past itemStart.
        const size_t itemBytes = size_t(in->rec - itemStart) / structCount;
        // Stepping back lets Need measure the full reserve from the first item.
        in->rec = itemStart;
        in->Need(itemBytes * maxCount);
        in->rec = itemStart + itemBytes * maxCount;
    }
}

void EncodeCommands(MsgConn* conn, const MsgSendEntry* entry, unsigned first, SendInput* in) {
    // These three carry a count to the array command that follows it. They belong to one call, so
    // each list item starts with its own.
    uint32_t arrayCount = 0;
    uint32_t arrayShift = 0;
    uint32_t arrayReserve = 0;
    for (unsigned i = first; i < entry->count; ++i) {
        if (in->Exhausted())
            ExeFatal("MsgDefErr: %u", in->id);
        const uint32_t cmd = entry->cmds[i];
        const uint32_t n = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        // Falling through writes three values, then two, then one, each taken from the input in
        // order.
        case MSG_FIELD_U32_3:
            Put(conn, in->Value(), 4);
            [[fallthrough]];
        case MSG_FIELD_U32_2:
            Put(conn, in->Value(), 4);
            [[fallthrough]];
        case MSG_FIELD_U32:
        case MSG_FIELD_U32_1:
            Put(conn, in->Value(), 4);
            break;
        case MSG_FIELD_UINT:
        case MSG_FIELD_UINT_B:
            Put(conn, in->Value(), n);
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B:
            MsgConnAppend(conn, in->Bytes(n), n);
            break;
        case MSG_FIELD_ARRAY:
        case MSG_FIELD_ARRAY_B:
            MsgConnAppend(conn, in->Bytes(arrayReserve), arrayCount << arrayShift);
            break;
        case MSG_FIELD_STRING: {
            const char16_t* text = reinterpret_cast<const char16_t*>(in->Bytes(2 * n));
            // A packed record holds N characters at most; the terminator must lie within.
            uint32_t strLen = 0;
            // The bound is tested before the character is read, so at most n characters are looked
            // at.
            while (strLen < n && LoadU16(text + strLen))
                ++strLen;
            ASSERTMSG(strLen < n, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            Put(conn, strLen, 2);
            MsgConnAppend(conn, text, 2 * strLen);
            break;
        }
        case MSG_FIELD_COUNT:
            arrayCount = in->Value();
            ASSERTMSG(arrayCount <= MSG_FIELD_COUNT_GET(cmd), "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
            arrayShift = MSG_FIELD_INDEX_GET(cmd);
            arrayReserve = n << arrayShift;
            Put(conn, arrayCount, 2);
            break;
        case MSG_FIELD_LIST:
            EncodeList(conn, entry, i, in);
            // EncodeList has already run the remaining commands once per item; going on would
            // encode them again.
            return;
        default:
            FATAL("No valid case for switch variable '*cmd'");
        }
    }
}

void Encode(MsgConn* conn, SendInput* in) {
    ASSERT(conn);
    // Before the keys are set the message is dropped silently, with nothing buffered.
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const MsgSendEntry* entry = MsgChannelGetSend(conn->channel, in->id);
    Put(conn, in->id, 2);
    EncodeCommands(conn, entry, 1, in);
    // Input left over means the caller and the descriptor disagree, which is as fatal as input
    // running short.
    if (!in->Exhausted() || (in->packed && in->rec != in->recEnd))
        ExeFatal("MsgDefErr: %u", in->id);
    if (conn->queue)
        MsgQueueTouch(conn);
}

} // namespace

// slots[0] is the id and slotCount includes it. Data behind slot pointers is copied into the send
// buffer during the call, so the caller may reuse it afterwards.
void MsgSend(MsgConn* conn, const uintptr_t slots[], unsigned slotCount) {
    ASSERT(slots);
    ASSERTMSG(slotCount, "count");
    SendInput in{slots + 1, slots + slotCount, nullptr, nullptr, false, uint32_t(slots[0])};
    Encode(conn, &in);
}

// The record starts with the id as four bytes, and bytes must be exactly the packed size, unused
// reserves included.
void MsgSendPacked(MsgConn* conn, unsigned bytes, const void* record) {
    ASSERT(record);
    ASSERTMSG(bytes >= sizeof(uint32_t), "bytes >= sizeof(dword)");
    const uint8_t* rec = static_cast<const uint8_t*>(record);
    SendInput in{nullptr, nullptr, rec + 4, rec + bytes, true, LoadU32(rec)};
    Encode(conn, &in);
}
