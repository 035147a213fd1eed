/*
 * Maps code files on disk to records in two id tables, one of folders and one of templates, both
 * held in the account context. A scan registers names only; a load decodes the file once and then
 * answers from the record, and a save writes the file before it touches the record. Renaming is a
 * save under the new name followed by a delete of the old one. The skill and equipment entry
 * points share one body each for loading and saving, and pass in the record member and codec to
 * use. Ids are table indexes and are reused once freed.
 */
#include "hv/account/cli/acctclitemplate.h"

#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/osfs.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/bitio.h"
#include "hv/account/cli/acctcliint.h"

namespace {

// Indexed by template type, so the order must follow the type values. The paths are relative to
// the user data folder.
const char16_t* const DIRECTORY[ACCOUNT_TEMPLATE_TYPES] = {u"Templates\\Skills",
                                                           u"Templates\\Equipment"};
// Cleaning a name strips its dots, so the extension is added after cleaning and removed before it.
// The search pattern in Scan and the length 4 in RelativeClean have to change along with it.
constexpr char16_t EXTENSION[] = u".txt";
constexpr unsigned CODE_FILE_MAX = 4096; // far beyond the longest code: a larger file is none

AccountCliTemplateStore& Store() {
    return AccountCliGetContext()->templateStore;
}

// The value travels in the pointer itself: a listener casts the argument back to an integer and
// must not dereference it.
void Broadcast(uint32_t msg, uint32_t value) {
    AccountCliBroadcast(msg, reinterpret_cast<const void*>(uintptr_t(value)));
}

void SetError(uint32_t* error, uint32_t value) {
    if (error)
        *error = value;
}

// Hands out the id freed last before it grows the table: after freeing 3 and then 5, the next id
// is 5. The slot returned is empty, and the caller has to fill it.
template <class T>
uint32_t TakeId(std::vector<std::unique_ptr<T>>& table, std::vector<uint32_t>& freed) {
    if (!freed.empty()) {
        const uint32_t id = freed.back();
        freed.pop_back();
        return id;
    }
    table.emplace_back();
    return uint32_t(table.size() - 1);
}

// Destroys the record but keeps its slot, so the other ids stay put. References to the record are
// dead afterwards, and freeing an id twice would hand it out twice.
template <class T>
void FreeId(std::vector<std::unique_ptr<T>>& table, std::vector<uint32_t>& freed, uint32_t id) {
    table[id].reset();
    freed.push_back(id);
}

// Gives null both for an id past the table and for a freed slot.
template <class T> T* Lookup(std::vector<std::unique_ptr<T>>& table, uint32_t id) {
    return id < table.size() ? table[id].get() : nullptr;
}

// For ids that must be live; a bad one is a caller's error and asserts. The reference survives
// growth of the table, because the table holds pointers and the record itself does not move.
AccountCliTemplateRecord& Record(uint32_t id) {
    AccountCliTemplateRecord* record = Lookup(Store().templates, id);
    ASSERTMSG(record, "m_templateIdManager.Validate(templateId)");
    return *record;
}

// Compares without regard to case, so "MyBuild" and "mybuild" are one template. The name must
// already be cleaned, as the stored ones are.
AccountCliTemplateRecord* FindTemplate(const std::u16string& name, uint32_t type) {
    for (auto& record : Store().templates) {
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            !StrCmpI(record->name.c_str(), name.c_str()))
            return record.get();
    }
    return nullptr;
}

// Does not look for an existing record: callers ask FindTemplate first, or one file would get two
// ids.
uint32_t AddTemplate(const std::u16string& name, uint32_t type) {
    AccountCliTemplateStore& store = Store();
    const uint32_t id = TakeId(store.templates, store.freeTemplateIds);
    store.templates[id].reset(
        new AccountCliTemplateRecord{id, name, ACCOUNT_TEMPLATE_STORE_LOCAL, type});
    return id;
}

// Folders are compared like template names, by type and without regard to case.
void AddDirIfNew(const std::u16string& path, uint32_t type) {
    AccountCliTemplateStore& store = Store();
    for (auto& dir : store.dirs) {
        if (dir && dir->type == type && !StrCmpI(dir->path.c_str(), path.c_str()))
            return;
    }
    const uint32_t id = TakeId(store.dirs, store.freeDirIds);
    store.dirs[id].reset(new AccountCliTemplateDir{id, path, type});
}

std::u16string Folder(uint32_t type) {
    char16_t path[MAX_PATH];
    AccountCliTemplateGetFolder(type, path, MAX_PATH);
    return path;
}

// Empty without a user data folder: nothing is read or written then.
std::u16string FilePath(const std::u16string& name, uint32_t type) {
    // The name may hold backslashes: "pvp\one" becomes "pvp\one.txt" under the type's folder.
    const std::u16string folder = Folder(type);
    return folder.empty() ? folder : folder + u"\\" + name + EXTENSION;
}

// A path found under the folder, relative to it and cleaned; empty when it is not under it.
std::u16string RelativeClean(const char16_t* found, const std::u16string& folder, bool dropExt) {
    std::u16string path = found;
    // The path must go on past the folder and its backslash, and its start must match the folder
    // without regard to case.
    if (path.size() <= folder.size() + 1 ||
        StrCmpI(path.c_str(), folder.c_str(), unsigned(folder.size())))
        return std::u16string();
    // With a folder of 21 characters, the rest starts at 22, after the backslash: "pvp\one.txt".
    path = path.substr(folder.size() + 1);
    // This has to come before cleaning, which would turn "one.txt" into "onetxt".
    if (dropExt && path.size() >= 4 && !StrCmpI(path.c_str() + path.size() - 4, EXTENSION))
        path.resize(path.size() - 4);
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    return AccountCliTemplateCleanName(path.c_str(), clean, ACCOUNT_TEMPLATE_NAME_CHARS) ? clean
                                                                                         : u"";
}

// Registers folders first, then files, without opening a file or sending an event for each one. A
// template's content is first looked at by Load, so a file with a bad code is listed too.
void Scan(uint32_t type) {
    const std::u16string folder = Folder(type);
    if (folder.empty())
        return;
    const std::u16string pattern = folder + u"\\*";
    TArray<PathFindRecord> found;
    PathFindFiles(&found, pattern.c_str(), PATH_FIND_DIRS | PATH_FIND_RECURSE);
    for (unsigned i = 0; i < found.Count(); ++i) {
        const std::u16string path = RelativeClean(found[i].path, folder, false);
        if (!path.empty())
            AddDirIfNew(path, type);
    }
    // Emptied between the passes, so that no folder from the first one is taken for a template.
    found.SetCount(0);
    PathFindFiles(&found, (folder + u"\\*.txt").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    for (unsigned i = 0; i < found.Count(); ++i) {
        const std::u16string name = RelativeClean(found[i].path, folder, true);
        // A template saved before the scan already has a record, possibly with loaded data; it
        // keeps its id instead of getting a second one.
        if (!name.empty() && !FindTemplate(name, type))
            AddTemplate(name, type);
    }
}

// The whole file as code text; false when it cannot be read.
bool ReadCode(const std::u16string& path, TArray<uint8_t>* bits) {
    if (path.empty())
        return false;
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    // The size is passed along, so the text needs no terminator. The decoder's verdict is not
    // looked at here: text that is no code shows up in Load, when reading the bits fails, and is
    // reported as a code error rather than a file error.
    if (data && bytes <= CODE_FILE_MAX)
        TemplateCodeToBitsA(reinterpret_cast<const char*>(data), bytes, bits);
    const bool read = data && bytes <= CODE_FILE_MAX;
    // The view is released before its file is closed.
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    return read;
}

// Writes the code as plain bytes with no terminator or line end. Without overwrite, an existing
// file is left alone and the call fails, which is how a rename refuses a name in use.
bool WriteCode(const std::u16string& path, const char16_t* code, bool overwrite) {
    if (path.empty())
        return false;
    // The path names the file itself; the folders above it are created, so a name such as
    // "pvp\one" can be saved before "pvp" exists.
    if (PathCreateDirectory(path.c_str(), PATH_CREATE_PARENTS | PATH_CREATE_FILE_PATH) !=
        PATH_CREATE_OK)
        return false;
    if (!overwrite && PathIsFile(path.c_str()))
        return false;
    std::string text;
    for (const char16_t* c = code; *c; ++c)
        text += char(*c);
    HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, text.data(), uint32_t(text.size()));
    // The commit decides the result. The handle is closed either way.
    const bool committed = FileCommit(file, nullptr);
    HandleClose(file);
    return committed;
}

// Shared by both types: the member pointer picks the record's field and the function decodes it.
// The output is zeroed first, so a failed load leaves no old data in it.
template <class Data>
int Load(uint32_t templateId, Data* data, uint32_t* error, uint32_t type,
         Data AccountCliTemplateRecord::*member, bool (*read)(CBitReader*, Data*)) {
    AccountCliTemplateRecord& record = Record(templateId);
    ASSERTMSG(data, "data");
    ASSERT(record.type == type);
    *data = {};
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    // Once loaded or saved, a template is answered from memory, even if its file has since changed
    // or gone.
    if (record.loaded) {
        *data = record.*member;
        return 1;
    }
    TArray<uint8_t> bits;
    if (!ReadCode(FilePath(record.name, type), &bits)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return 0;
    }
    CBitReader reader;
    reader.SetSource(bits);
    // Decoded into a local first: a code that breaks off halfway leaves the record unchanged and
    // unloaded, so the next call tries the file again.
    Data fresh = {};
    if (!read(&reader, &fresh)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_CODE);
        return 0;
    }
    record.*member = fresh;
    record.loaded = true;
    *data = fresh;
    return 1;
}

// Cleans the name, encodes, writes, and only then updates the table, so a failure at any of these
// steps leaves the records as they were and sends no event.
template <class Data>
int Save(uint32_t store, const char16_t* name, const Data& data, uint32_t* error, uint32_t type,
         Data AccountCliTemplateRecord::*member, void (*encode)(const Data&, char16_t*),
         bool overwrite) {
    ASSERTMSG(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    ASSERTMSG(name, "name");
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    char16_t clean[ACCOUNT_TEMPLATE_NAME_CHARS];
    if (!AccountCliTemplateCleanName(name, clean, ACCOUNT_TEMPLATE_NAME_CHARS)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_NAME);
        return 0;
    }
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    encode(data, code);
    if (!WriteCode(FilePath(clean, type), code, overwrite)) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return 0;
    }
    AccountCliTemplateRecord* record = FindTemplate(clean, type);
    // Noted before a record is added, since it decides whether listeners hear of a change or an
    // addition.
    const bool changed = record != nullptr;
    if (!record)
        record = &Record(AddTemplate(clean, type));
    record->*member = data;
    // The record now holds what was written, so a later load needs no file.
    record->loaded = true;
    Broadcast(changed ? UI_MSG_TEMPLATE_CHANGED : UI_MSG_TEMPLATE_ADDED, record->id);
    return 1;
}

// Whether a path lies in the filter's folder: it holds the filter, and no backslash follows.
bool InFilter(const std::u16string& path, const char16_t* filter) {
    const size_t at = path.find(filter);
    if (at == std::u16string::npos)
        return false;
    // An empty filter matches at 0 and so keeps only top-level names. The filter "pvp\" keeps
    // "pvp\one" but not "pvp\deep\two", which has another backslash after the match.
    return path.find(u'\\', at + std::char_traits<char16_t>::length(filter)) ==
           std::u16string::npos;
}

// Walks the table in id order, which says nothing about names, as freed ids are reused. The id
// passed in must be 0 or still live and of this type, so fetch the next id before deleting the
// current one.
template <class T>
int Enum(std::vector<std::unique_ptr<T>>& table, uint32_t type, const char16_t* filter,
         uint32_t* id, std::u16string T::*text) {
    ASSERTMSG(filter, "filter");
    if (*id) {
        T* current = Lookup(table, *id);
        ASSERT(current);
        ASSERTMSG(current->type == type, "record->type == type");
    }
    // Starting at id + 1 means slot 0 is never reported, which leaves 0 free to mean both start
    // and end.
    for (uint32_t next = *id + 1; next < table.size(); ++next) {
        T* record = table[next].get();
        if (record && record->type == type && InFilter(record->*text, filter)) {
            *id = next;
            return 1;
        }
    }
    *id = 0;
    return 0;
}

// Writes a record's data under another name and never over an existing file. The outcome comes
// back only through the error value.
void SaveAgain(const AccountCliTemplateRecord& record, const char16_t* name, uint32_t* error) {
    if (record.type == ACCOUNT_TEMPLATE_TYPE_SKILL)
        Save(record.store, name, record.skill, error, record.type, &AccountCliTemplateRecord::skill,
             AccountCliTemplateSkillEncode, false);
    else
        Save(record.store, name, record.equip, error, record.type, &AccountCliTemplateRecord::equip,
             AccountCliTemplateEquipEncode, false);
}

} // namespace

// Strips the start, drops forbidden characters, then trims the end. For "  ..my.build?" the spaces
// and the two dots go first, then the inner dot and the question mark, leaving "mybuild". Too long
// a name is cut to fit rather than refused.
bool AccountCliTemplateCleanName(const char16_t* name, char16_t* dst, unsigned dstChars) {
    ASSERTMSG(dstChars, "destChars");
    const char16_t* at = name;
    // Leading backslashes too: a name starting with one would leave its type's folder.
    while (*at && (*at <= 32 || *at == u'\\'))
        ++at;
    while (*at == u'.' || *at == u'\\')
        ++at;
    unsigned out = 0;
    // One place is kept for the terminator, so 260 characters of room hold a name of 259.
    for (; *at && out + 1 < dstChars; ++at) {
        const char16_t c = *at;
        // Every dot goes, so no ".." is left further in. The backslash is kept on purpose, since
        // it separates sub-folders.
        if (c < 32 || std::u16string_view(u".*:/<>|\"?").find(c) != std::u16string_view::npos)
            continue;
        dst[out++] = c;
    }
    // Runs after the filter, because dropping characters can bare new spaces at the end: " . . "
    // is down to two spaces here and ends up empty.
    while (out && dst[out - 1] <= 32)
        --out;
    dst[out] = 0;
    return out != 0;
}

void AccountCliTemplateGetFolder(uint32_t type, char16_t* path, unsigned chars) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    char16_t base[MAX_PATH];
    InstallGetUserDataPath(base, MAX_PATH);
    // Without a user data folder the result is an empty path, which FilePath and Scan take as the
    // sign to do nothing.
    if (!base[0]) {
        StrCopy(path, u"", chars);
        return;
    }
    std::u16string folder = base;
    if (!folder.empty() && folder.back() != u'\\')
        folder += u'\\';
    folder += DIRECTORY[type];
    StrCopy(path, folder.c_str(), chars);
}

// Does nothing unless the type is unloaded, so a second call does not pick up new files; unload
// the type first for that. Without a user data folder the type still becomes ready, with nothing
// found.
void AccountCliTemplateLoadAll(uint32_t type) {
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    AccountCliTemplateStore& store = Store();
    if (store.state[type] != ACCOUNT_TEMPLATE_STATE_NONE)
        return;
    // Set before the scan, so a call made while it runs returns at once.
    store.state[type] = ACCOUNT_TEMPLATE_STATE_LOADING;
    Scan(type);
    store.state[type] = ACCOUNT_TEMPLATE_STATE_READY;
    Broadcast(UI_MSG_TEMPLATES_READY, type);
}

bool AccountCliTemplateIsReady(uint32_t type) {
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < arrsize(m_state)");
    return Store().state[type] == ACCOUNT_TEMPLATE_STATE_READY;
}

// Forgets records and leaves the files alone. Each template is announced as removed; folders go
// without an event.
void AccountCliTemplateUnload(uint32_t type) {
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    AccountCliTemplateStore& store = Store();
    for (uint32_t id = 1; id < store.dirs.size(); ++id) {
        if (store.dirs[id] && store.dirs[id]->type == type)
            FreeId(store.dirs, store.freeDirIds, id);
    }
    for (uint32_t id = 1; id < store.templates.size(); ++id) {
        AccountCliTemplateRecord* record = store.templates[id].get();
        if (record && record->type == type && record->store == ACCOUNT_TEMPLATE_STORE_LOCAL) {
            FreeId(store.templates, store.freeTemplateIds, id);
            // Sent after the record is gone, so a listener can no longer ask for its name.
            Broadcast(UI_MSG_TEMPLATE_REMOVED, id);
        }
    }
    // Reset last: a listener that calls for a load during the removals above still finds the old
    // state and starts no scan.
    store.state[type] = ACCOUNT_TEMPLATE_STATE_NONE;
}

int AccountCliTemplateDirEnum(uint32_t type, const char16_t* filter, uint32_t* dirId) {
    return Enum(Store().dirs, type, filter, dirId, &AccountCliTemplateDir::path);
}

int AccountCliTemplateEnum(uint32_t type, const char16_t* filter, uint32_t* templateId) {
    return Enum(Store().templates, type, filter, templateId, &AccountCliTemplateRecord::name);
}

// The pointer belongs to the record and dies with it. The path is relative to the type's folder.
const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId) {
    AccountCliTemplateDir* dir = Lookup(Store().dirs, dirId);
    ASSERTMSG(dir, "m_templateDirIdManager.Validate(dirId)");
    return dir->path.c_str();
}

// "pvp\one" gives "one", so templates in different folders can return the same name. The pointer
// lasts as long as the record.
const char16_t* AccountCliTemplateGetName(uint32_t templateId) {
    const std::u16string& name = Record(templateId).name;
    const size_t slash = name.rfind(u'\\');
    return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

uint32_t AccountCliTemplateGetStore(uint32_t templateId) {
    return Record(templateId).store;
}

uint32_t AccountCliTemplateGetType(uint32_t templateId) {
    return Record(templateId).type;
}

int AccountCliTemplateSkillLoad(uint32_t templateId, AccountTemplateDataSkill* data,
                                uint32_t* error) {
    return Load(templateId, data, error, ACCOUNT_TEMPLATE_TYPE_SKILL,
                &AccountCliTemplateRecord::skill, TemplateCodeReadSkill);
}

int AccountCliTemplateEquipLoad(uint32_t templateId, AccountTemplateDataEquip* data,
                                uint32_t* error) {
    return Load(templateId, data, error, ACCOUNT_TEMPLATE_TYPE_EQUIP,
                &AccountCliTemplateRecord::equip, TemplateCodeReadEquip);
}

int AccountCliTemplateSkillSave(uint32_t store, const char16_t* name,
                                const AccountTemplateDataSkill& data, uint32_t* error) {
    return Save(store, name, data, error, ACCOUNT_TEMPLATE_TYPE_SKILL,
                &AccountCliTemplateRecord::skill, AccountCliTemplateSkillEncode, true);
}

int AccountCliTemplateEquipSave(uint32_t store, const char16_t* name,
                                const AccountTemplateDataEquip& data, uint32_t* error) {
    return Save(store, name, data, error, ACCOUNT_TEMPLATE_TYPE_EQUIP,
                &AccountCliTemplateRecord::equip, AccountCliTemplateEquipEncode, true);
}

// The new file is written before the old one is deleted, so a refused name leaves the old template
// in place. Both records exist for a moment, so the new one gets a different id, and listeners
// hear of the addition before the removal.
int AccountCliTemplateRename(uint32_t templateId, const char16_t* newName, uint32_t* error) {
    ASSERTMSG(newName, "newName");
    ASSERTMSG(templateId, "templateId");
    AccountCliTemplateRecord& record = Record(templateId);
    // The data goes with the name: read it first when the file has not been read yet.
    if (!record.loaded) {
        // The record's own field serves as the output. Load clears its output before it looks at
        // the loaded flag, so doing this with a loaded record would wipe the data; the check above
        // prevents that.
        const int loaded = record.type == ACCOUNT_TEMPLATE_TYPE_SKILL
                               ? AccountCliTemplateSkillLoad(templateId, &record.skill, error)
                               : AccountCliTemplateEquipLoad(templateId, &record.equip, error);
        if (!loaded)
            return 0;
    }
    uint32_t saved = ACCOUNT_TEMPLATE_ERROR_NONE;
    SaveAgain(record, newName, &saved);
    SetError(error, saved);
    if (saved != ACCOUNT_TEMPLATE_ERROR_NONE)
        return 0;
    return AccountCliTemplateDelete(templateId, error);
}

// The file goes first: if it cannot be deleted, or is already missing, the record stays and a file
// error is returned.
int AccountCliTemplateDelete(uint32_t templateId, uint32_t* error) {
    AccountCliTemplateRecord& record = Record(templateId);
    SetError(error, ACCOUNT_TEMPLATE_ERROR_NONE);
    if (record.store == ACCOUNT_TEMPLATE_STORE_LOCAL &&
        (FilePath(record.name, record.type).empty() ||
         !FileDelete(FilePath(record.name, record.type).c_str(), nullptr))) {
        SetError(error, ACCOUNT_TEMPLATE_ERROR_FILE);
        return 0;
    }
    AccountCliTemplateStore& store = Store();
    // The record reference above is dead from here on, so only the id is used.
    FreeId(store.templates, store.freeTemplateIds, templateId);
    Broadcast(UI_MSG_TEMPLATE_REMOVED, templateId);
    return 1;
}
