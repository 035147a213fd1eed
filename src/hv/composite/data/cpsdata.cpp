#include "hv/composite/data/cpsdata.h"

#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "hv/const/constchar.h"

namespace {

// One race index: the count of each list, then where it starts in the id pool. Offsets are
// 32 bits so that a pool of more than 65,535 ids cannot wrap onto another list.
struct RaceLists {
    uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_LIST_TYPES];
    uint32_t offset[COMPOSITE_PROFESSIONS][COMPOSITE_LIST_TYPES];
};

struct Data {
    std::vector<RaceLists> races;
    std::vector<uint16_t> pool;
    std::vector<CompositeRecord> items; // the composite id is the index; id 0 is never used
};

Data& Loaded() {
    static Data s_data;
    return s_data;
}

constexpr uint8_t s_fileFlags[COMPOSITE_FILE_SLOTS] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Reads forward through the file; every read first checks what remains.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_at(data), m_left(size) {}
    size_t Left() const { return m_left; }
    bool Take(size_t bytes, const uint8_t** out) {
        if (m_left < bytes)
            return false;
        *out = m_at;
        m_at += bytes;
        m_left -= bytes;
        return true;
    }

private:
    const uint8_t* m_at;
    size_t m_left;
};

template <class Sink> bool ParseLists(Reader* reader, unsigned races, Sink* sink) {
    for (unsigned race = 0; race < races; ++race) {
        for (unsigned profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (unsigned type = 0; type < COMPOSITE_LIST_TYPES; ++type) {
                const uint8_t* field;
                const uint8_t* ids;
                if (!reader->Take(2, &field))
                    return false;
                const unsigned count = LoadU16(field);
                if (!reader->Take(size_t(count) * 2, &ids))
                    return false;
                sink->List(race, profession, type, ids, count);
            }
        }
    }
    return true;
}

// File ids per file-bit pattern. Each record's place depends on the count of the one before
// it, so the count is one table load rather than a chain of bit operations or a loop that
// mispredicts.
struct FileCounts {
    uint8_t count[COMPOSITE_WORD_FILES + 1];
};
constexpr FileCounts MakeFileCounts() {
    FileCounts table{};
    for (unsigned bits = 1; bits <= COMPOSITE_WORD_FILES; ++bits)
        table.count[bits] = uint8_t(table.count[bits & (bits - 1)] + 1);
    return table;
}
constexpr FileCounts s_fileCounts = MakeFileCounts();

enum class RecordStep { END, RECORD, CORRUPT };

// One record: its word and where its file ids start. Both walks over the records step
// through here, so the count and the stored records cannot disagree.
RecordStep NextRecord(Reader* reader, uint32_t* word, const uint8_t** files) {
    const uint8_t* field;
    // One to three bytes after the last record are not a record and are ignored.
    if (!reader->Take(4, &field))
        return RecordStep::END;
    *word = LoadU32(field);
    // The profession field is four bits wide but names professions 0-10 only.
    if (((*word >> COMPOSITE_WORD_PROFESSION_SHIFT) & COMPOSITE_WORD_PROFESSION_MASK) >=
        COMPOSITE_PROFESSIONS)
        return RecordStep::CORRUPT;
    return reader->Take(size_t(s_fileCounts.count[*word & COMPOSITE_WORD_FILES]) * 4, files)
               ? RecordStep::RECORD
               : RecordStep::CORRUPT;
}

template <class Sink> bool ParseRecords(Reader* reader, Sink* sink) {
    if constexpr (Sink::SINGLE_PASS) {
        // One walk: a record is at least its word, so the bytes left bound the count (pages
        // the walk never reaches are never touched); a cut file's records are dropped with
        // the rest of the parse.
        sink->RecordCount(reader->Left() / 4);
        uint32_t word;
        const uint8_t* files;
        RecordStep step;
        while ((step = NextRecord(reader, &word, &files)) == RecordStep::RECORD)
            sink->Record(word, files);
        return step != RecordStep::CORRUPT;
    }
    // The records are counted and checked first, so that a cut file stores none and a sound
    // one is stored without growing its array.
    Reader counter = *reader;
    size_t count = 0;
    uint32_t word;
    const uint8_t* files;
    RecordStep step;
    while ((step = NextRecord(&counter, &word, &files)) == RecordStep::RECORD)
        ++count;
    if (step == RecordStep::CORRUPT)
        return false;
    sink->RecordCount(count);
    while (NextRecord(reader, &word, &files) == RecordStep::RECORD)
        sink->Record(word, files);
    return true;
}

// The one walk over the file, for the callbacks and for the loaded data alike.
template <class Sink> bool ParseAll(const uint8_t* data, size_t size, Sink* sink) {
    Reader reader(data, size);
    const uint8_t* field;
    if (!reader.Take(1, &field))
        return false;
    const unsigned races = LoadU8(field);
    sink->RaceCount(races);
    return ParseLists(&reader, races, sink) && ParseRecords(&reader, sink);
}

struct CallbackSink {
    static constexpr bool SINGLE_PASS = false; // the count is announced before the records
    const CompositeDataCallbacks& callbacks;
    void RaceCount(unsigned races) { callbacks.raceCount(callbacks.context, races); }
    void List(unsigned race, unsigned profession, unsigned type, const uint8_t* ids,
              unsigned count) {
        callbacks.idList(callbacks.context, race, profession, type, ids, count);
    }
    void RecordCount(size_t count) { callbacks.recordCount(callbacks.context, count); }
    void Record(uint32_t word, const uint8_t* fileIds) {
        callbacks.record(callbacks.context, word, fileIds);
    }
};

// Stores into the in-memory tables; called directly so that storing a record inlines into
// the walk.
struct DataSink {
    static constexpr bool SINGLE_PASS = true; // a failed parse discards the whole record
    Data& data;
    void RaceCount(unsigned races) { data.races.assign(races, RaceLists{}); }
    void List(unsigned race, unsigned profession, unsigned type, const uint8_t* ids,
              unsigned count) {
        RaceLists& lists = data.races[race];
        lists.count[profession][type] = uint16_t(count);
        lists.offset[profession][type] = uint32_t(data.pool.size());
        for (unsigned i = 0; i < count; ++i)
            data.pool.push_back(LoadU16(ids + 2 * i));
    }
    void RecordCount(size_t count) { data.items.reserve(count); }
    void Record(uint32_t word, const uint8_t* fileIds) {
        CompositeRecord& record = data.items.emplace_back();
        record.word = word;
        for (unsigned slot = 0; slot < COMPOSITE_FILE_SLOTS; ++slot) {
            const bool present = word & (1u << slot);
            record.file[slot] = present ? LoadU32(fileIds) : 0;
            fileIds += present ? 4 : 0;
        }
    }
};

enum class Loading { MISSING, CORRUPT, LOADED };

// Parses the archive file where it lies, without a copy.
Loading LoadArchiveFile(uint32_t fileId) {
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
    if (!file)
        return Loading::MISSING;
    uint32_t size = 0;
    const uint8_t* data = FileLock(file, &size);
    const bool loaded = data && CompositeDataLoadBytes(data, size);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return loaded ? Loading::LOADED : Loading::CORRUPT;
}

} // namespace

bool CompositeDataParse(const uint8_t* data, size_t size, const CompositeDataCallbacks& callbacks) {
    CallbackSink sink{callbacks};
    return ParseAll(data, size, &sink);
}

void CompositeDataClear() {
    Data& data = Loaded();
    data.races.clear();
    data.pool.clear();
    data.items.clear();
}

bool CompositeDataLoad(uint32_t fileId) {
    CompositeDataClear();
    switch (LoadArchiveFile(fileId)) {
    case Loading::LOADED:
        return true;
    case Loading::MISSING:
        LogMsgA(2, "Failed to open composite data file %#x", fileId);
        return false;
    case Loading::CORRUPT:
        break;
    }
    // A corrupt file is removed, once closed, and its deletion committed, so that it is
    // fetched again rather than refused again at every start.
    LogMsgA(2, "Failed to parse composite data file %#x (corrupt)", fileId);
    FileDeleteId(nullptr, fileId);
    FileSetAutoCommit(nullptr, true);
    return false;
}

bool CompositeDataLoadBytes(const uint8_t* data, size_t size) {
    Data parsed;
    DataSink sink{parsed};
    if (!ParseAll(data, size, &sink)) {
        CompositeDataClear();
        return false;
    }
    Loaded() = std::move(parsed);
    return true;
}

const uint16_t* CompositeDataGetList(unsigned type, unsigned race, unsigned profession,
                                     unsigned* count) {
    ASSERT(profession < COMPOSITE_PROFESSIONS);
    ASSERT(type < COMPOSITE_LIST_TYPES);
    ASSERT(count);
    *count = 0;
    const Data& data = Loaded();
    if (race >= data.races.size())
        return nullptr;
    unsigned c = data.races[race].count[profession][type];
    if (c == 0) {
        // An empty list falls back to the race index of the profession's chapter.
        const uint32_t chapter = ConstCharGetProfessionChapter(profession);
        race = chapter ? chapter - 1 : 0;
        if (race >= data.races.size())
            race = 0;
        c = data.races[race].count[profession][type];
    }
    if (c == 0)
        return nullptr;
    *count = c;
    return data.pool.data() + data.races[race].offset[profession][type];
}

const CompositeRecord* CompositeDataGetRecord(uint32_t id) {
    // Ids come from item data as well as from the file: one without a record is no record.
    const Data& data = Loaded();
    if (id == 0 || id >= data.items.size())
        return nullptr;
    return &data.items[id];
}

const CompositeRecord* CompositeDataGetRecords(unsigned* count) {
    const Data& data = Loaded();
    *count = unsigned(data.items.size());
    return data.items.data();
}

bool CompositeDataIsTextureSlot(unsigned slot) {
    ASSERT(slot < COMPOSITE_FILE_SLOTS);
    return s_fileFlags[slot] & 1;
}

bool CompositeDataFilePath(uint32_t fileId, char16_t* path, unsigned pathLength) {
    ASSERT(path);
    ASSERT(pathLength >= FILE_ID_PATH_CHARS);
    // File ids come from the data file: 0 and reserved ids name no file.
    if (fileId == 0 || (fileId & COMPOSITE_FILE_ID_RESERVED_BIT) || fileId > FILE_ID_MAX) {
        LogMsgA(2, "Composite: no file for file id %#x", fileId);
        path[0] = 0;
        return false;
    }
    FileIdToPath(fileId, path);
    return true;
}

unsigned CompositeRecordType(const CompositeRecord& record) {
    return record.word >> COMPOSITE_WORD_TYPE_SHIFT;
}

unsigned CompositeRecordProfession(const CompositeRecord& record) {
    return (record.word >> COMPOSITE_WORD_PROFESSION_SHIFT) & COMPOSITE_WORD_PROFESSION_MASK;
}
