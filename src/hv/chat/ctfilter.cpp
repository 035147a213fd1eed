#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "hv/chat/ctint.h"
#include "net/const/constfilter.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t MARK_WORD = u'w';
constexpr char16_t MARK_ANYWHERE = u'a';
constexpr unsigned MAX_PATH_CHARS = 260;

// One list: entries {mark, text, 0}, closed by an extra 0 once filled.
using WordList = std::vector<char16_t>;

struct WordFile {
    WordList censor;
    WordList suppress;
    bool loaded = false;
};

struct FilterState {
    WordFile user;   // "ChatFilter.ini"
    WordFile second; // archive file 10
    bool secondTried = false;
    bool checked = false; // the user's file was looked for at checkedMs
    uint32_t checkedMs = 0;
    uint64_t stamp = 0;
};

FilterState& F() {
    static FilterState s_filter;
    return s_filter;
}

// Code units that may stand beside a whole word.
bool IsWordEdge(char16_t c) {
    switch (c) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Every counted occurrence is censored, and a whole-word entry tries every occurrence:
// stopping at the first would let "bad bad" through as "--- bad".
int Match(char16_t* text, const WordList& list, bool censor) {
    // Entries are stored folded; the text is folded once for the whole list.
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = FoldAscii(c);
    const std::u16string_view view(folded);
    const char16_t* entry = list.data();
    while (entry && *entry) {
        const char16_t mark = entry[0];
        const std::u16string_view word(entry + 1);
        entry = word.data() + word.size() + 1;
        if (word.empty())
            continue;
        for (size_t at = view.find(word); at != view.npos; at = view.find(word, at + 1)) {
            const size_t end = at + word.size();
            if (mark == MARK_WORD && ((at > 0 && !IsWordEdge(text[at - 1])) ||
                                      (end < view.size() && !IsWordEdge(text[end]))))
                continue;
            if (!censor) {
                text[0] = 0;
                return 1;
            }
            for (size_t i = at; i < end; ++i)
                text[i] = folded[i] = u'-';
            at = end - 1;
        }
    }
    return 0;
}

// The suppress list first; an empty list (a word file that never loaded) is skipped.
void ApplyFile(char16_t* text, const WordFile& file) {
    if (!file.suppress.empty() && Match(text, file.suppress, false))
        return;
    if (!file.censor.empty())
        Match(text, file.censor, true);
}

void AddEntry(WordList* list, char16_t mark, const char16_t* text) {
    list->push_back(mark);
    for (; *text; ++text)
        list->push_back(FoldAscii(*text));
    list->push_back(0);
}

bool Load(const char16_t* path, WordFile* file) {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        return false;
    }
    file->censor.clear();
    file->suppress.clear();
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, u"ChatFilter");
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        const char16_t* action = ProfileGetString(profile, u"ChatFilter", key, u"Censor", 0);
        const char16_t* kind = ProfileGetString(profile, u"ChatFilter", key, u"", 1);
        const char16_t mark = !StrCmpI(kind, u"Word") ? MARK_WORD : MARK_ANYWHERE;
        if (!StrCmpI(action, u"Censor"))
            AddEntry(&file->censor, mark, key);
        else if (!StrCmpI(action, u"Suppress"))
            AddEntry(&file->suppress, mark, key);
    }
    HandleClose(keys);
    HandleClose(profile);
    for (WordList* list : {&file->censor, &file->suppress}) {
        if (!list->empty())
            list->push_back(0);
    }
    file->loaded = true;
    return true;
}

// "ChatFilter.ini" is read again when its stamp moved on, at most once a second.
void ReloadUserFile() {
    FilterState& f = F();
    const uint32_t now = ChatNowMs();
    // Looked for at most once a second, found or not: a missing file is the usual case, and
    // every filtered line would otherwise try to open it.
    if (f.checked && now - f.checkedMs < CHAT_FILTER_RELOAD_MS)
        return;
    f.checked = true;
    f.checkedMs = now;
    char16_t path[MAX_PATH_CHARS];
    InstallGetUserDataPath(path, MAX_PATH_CHARS);
    if (!path[0])
        return;
    StrCat(path, u"\\ChatFilter.ini", MAX_PATH_CHARS);
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
    if (!file)
        return;
    const uint64_t stamp = FileGetTime(file);
    HandleClose(file);
    if (f.user.loaded && stamp <= f.stamp)
        return;
    f.stamp = stamp;
    Load(path, &f.user);
}

void LoadSecondFileOnce() {
    FilterState& f = F();
    if (f.secondTried)
        return;
    f.secondTried = true;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CHAT_WORD_FILE_ID, path);
    if (!Load(path, &f.second))
        LogMsg(1, u"Failed to load message of the day file.");
}

} // namespace

void ChatFilterCheck(char16_t* text, unsigned filterLevel) {
    ASSERT(text);
    ConstChatFilterApply(text, filterLevel);
    ReloadUserFile();
    FilterState& f = F();
    if (f.user.loaded)
        ApplyFile(text, f.user);
    if (!filterLevel || !text[0] || ChatFilterSwitch() != 0)
        return;
    LoadSecondFileOnce();
    ApplyFile(text, f.second);
}

void ChatFilterResetForTest() {
    F() = FilterState{};
}
