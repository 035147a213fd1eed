// Writes the seed corpora of the fuzz targets of stored state and start-up input: event
// record files, self-patch records, profiles, preference blocks, a registry branch file,
// command lines with response files and chunk containers, each made by the code that writes
// them. Usage: state_fuzz_seeds <corpus root>; each target's seeds go into <root>/<target>/.
#include "base/os/win32/ospatchint.h"
#include "base/rtl/bytes.h"
#include "base/services/profile.h"
#include "base/services/profileint.h"
#include "base/services/riff.h"
#include "engine/event/evtint.h"
#include "fuzz_util.h"
#include "hv/pref/prefint.h"
#include "platform/os/osregstore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string s_root;
bool s_ok = true;

void Put(const char* target, const char* name, const void* data, size_t bytes, int selector = -1) {
    s_ok = FuzzSeedWrite(s_root, target, name, data, bytes, selector) && s_ok;
}

void PutText(const char* target, const char* name, const std::u16string& text) {
    Put(target, name, text.data(), text.size() * 2);
}

void EventRecords() {
    EventRecordBuffer buffer;
    buffer.budget = 1 << 20;
    uint8_t tick[4];
    StoreU32(tick, 16);
    const uint8_t posted[14] = {0x02, 0x01, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'};
    uint8_t check[8];
    StoreU64(check, 0x1122334455667788ull);
    EventRecordAppend(&buffer, EVENT_TICK, 4, tick, true);
    EventRecordAppend(&buffer, EVENT_POSTED, 14, posted, true);
    EventRecordAppend(&buffer, EVENT_FOCUS_LOST, 0, nullptr, false);
    EventRecordAppend(&buffer, EVENT_CHECK, 8, check, true);
    TArray<uint8_t> file;
    EventRecordBytes(&buffer, &file);
    Put("event_record", "mixed", file.Ptr(), file.Count());
    EventRecordDiscard(&buffer);
    EventRecordBytes(&buffer, &file);
    Put("event_record", "empty", file.Ptr(), file.Count());
}

void PatchRecords() {
    OsPatchRecord record;
    TArray<uint8_t> bytes;
    IOsPatchRecordEncode(record, &bytes);
    Put("patch_record", "empty", bytes.Ptr(), bytes.Count());
    record.pending = true;
    record.size = 123456;
    for (unsigned i = 0; i < sizeof(record.digest); ++i)
        record.digest[i] = uint8_t(i * 7);
    const char16_t image[] = u"/opt/halvorn/Hv.new";
    const char16_t target[] = u"/opt/halvorn/Hv";
    for (unsigned i = 0; image[i]; ++i)
        record.image[i] = image[i];
    for (unsigned i = 0; target[i]; ++i)
        record.target[i] = target[i];
    IOsPatchClaim(&record, u"/opt/halvorn/Hv.old");
    IOsPatchClaim(&record, u"/opt/halvorn/OsPatch.tmp");
    bytes.SetCount(0);
    IOsPatchRecordEncode(record, &bytes);
    Put("patch_record", "pending", bytes.Ptr(), bytes.Count());
}

void Profiles() {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Window", u"Title", u"Halvorn", 0);
    ProfileSetUnsigned(profile, u"Window", u"Width", 1024, 0);
    ProfileSetUnsigned(profile, u"Window", u"Height", 768, 0);
    ProfileSetString(profile, u"Sound", u"Volume", u"0.75", 0);
    ProfileSetString(profile, u"Sound", u"Devices", u"front", 0);
    ProfileSetString(profile, u"Sound", u"Devices", u"-12", 1);
    ProfileSetString(profile, u"Net", u"Port", u"0x1F90", 0);
    TArray<char16_t> text;
    ProfileGetText(profile, &text);
    HandleClose(profile);
    Put("profile", "saved", text.Ptr(), text.Count() * 2);
    PutText("profile", "hand",
            u"\xFEFF; comment\r\n[A]\r\nkey = \"quoted, value\" , 12\r\n"
            u"[b]\nKEY=1.5e3\n\n[A]\nother=\n");
}

void PrefBlocks() {
    for (unsigned location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        PrefStateReset();
        PrefResetWindows();
        PrefResetAccount();
        PrefResetCharacter();
        TArray<uint8_t> block;
        PrefDataBuild(location, &block);
        const char* name = location == PREF_LOCATION_ACCT ? "account" : "character";
        Put("pref_block", name, block.Ptr(), block.Count(), int(location));
        // The same bytes under the oldest version, for the upgrade chain.
        if (block.Count() >= 2) {
            StoreU16(block.Ptr(), 1);
            const std::string old = std::string(name) + "_v1";
            Put("pref_block", old.c_str(), block.Ptr(), block.Count(), int(location));
        }
    }
}

void RegistryStore() {
    char folder[] = "/tmp/state_fuzz_seeds.XXXXXX";
    if (!mkdtemp(folder)) {
        s_ok = false;
        return;
    }
    OsRegStoreSetFolder(folder);
    OsRegKey* key = nullptr;
    if (OsRegStoreOpenKey(OS_REG_BRANCH_USER, u"Software\\Halvorn\\Client", true, true, &key) ==
        OS_REG_OK) {
        const uint32_t count = 7;
        OsRegStoreSetValue(key, u"Count", OS_REG_DWORD, &count, 4);
        const char16_t name[] = u"Tolvanor";
        OsRegStoreSetValue(key, u"Name", OS_REG_SZ, name, sizeof(name));
        OsRegStoreCloseKey(key);
    }
    char file[4096];
    std::vector<uint8_t> bytes;
    if (OsRegStoreFilePath(OS_REG_BRANCH_USER, file, sizeof(file))) {
        if (FILE* in = std::fopen(file, "rb")) {
            for (int c; (c = std::fgetc(in)) != EOF;)
                bytes.push_back(uint8_t(c));
            std::fclose(in);
        }
    }
    if (bytes.empty())
        s_ok = false;
    Put("regstore", "client", bytes.data(), bytes.size());
}

// Input byte 0 of riff_open holds the open flags.
void Containers() {
    HRiff riff = RiffCreate(1);
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    Put("riff_open", "empty", saved.Ptr(), saved.Count(), 0);
    const char16_t wide[] = u"one\0two\0";
    const char narrow[] = "alpha\0beta\0";
    uint8_t counting[40];
    for (unsigned i = 0; i < sizeof(counting); ++i)
        counting[i] = uint8_t(i);
    const struct {
        uint32_t id;
        const void* data;
        unsigned bytes;
    } chunks[] = {{1, wide, sizeof(wide) - 2},
                  {2, narrow, sizeof(narrow) - 1},
                  {3, counting, sizeof(counting)}};
    for (const auto& chunk : chunks) {
        RiffChunkBeginWrite(riff, chunk.id)
            ->Append(static_cast<const uint8_t*>(chunk.data), chunk.bytes);
        RiffChunkEndWrite(riff, chunk.id);
    }
    saved.SetCount(0);
    RiffSave(riff, &saved);
    HandleClose(riff);
    Put("riff_open", "chunks", saved.Ptr(), saved.Count(), 0);
    Put("riff_open", "chunks_writable", saved.Ptr(), saved.Count(), RIFF_CREATE_WRITE);
    Put("riff_open", "truncated", saved.Ptr(), saved.Count() - 7, 0);
}

void CommandLines() {
    const std::u16string split(1, char16_t(0xFFFF));
    PutText("cmdline", "switches", u"-a -n:12 /U=7 -f 1.5 -log \"a b\" rest");
    PutText("cmdline", "response",
            u"-b- @r1 -n 3" + split + u"\xFEFF-a @r2 \"-log:x y\"" + split + u"\xFEFF-f 2");
    PutText("cmdline", "nested", u"@r1" + split + u"\xFEFF@r2 @r2" + split + u"\xFEFF-ab+");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    s_root = argv[1];
    mkdir(s_root.c_str(), 0755);
    EventRecords();
    PatchRecords();
    Profiles();
    PrefBlocks();
    RegistryStore();
    CommandLines();
    Containers();
    if (!s_ok)
        std::fprintf(stderr, "state_fuzz_seeds: could not write every seed into %s\n",
                     s_root.c_str());
    return s_ok ? 0 : 1;
}
