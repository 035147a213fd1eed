#include "base/services/profile.h"

#include "base/os/win32/exe/errdump/errtest.h"
#include "base/rtl/log.h"
#include "base/services/profileint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::u16string>;
const std::u16string NO_KEY = u"<no key>";
const std::u16string NO_VALUE = u"<null>";

// The stored values of a key, with null entries shown; what the getters cannot tell apart.
Values Stored(HProfile profile, const char16_t* section, const char16_t* key) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    object->ParsePending();
    const IProfile::ProfileSection* found = object->FindSection(section);
    const IProfile::ProfileKey* entry = found ? found->m_keys.Find(CHashKeyStrI(key)) : nullptr;
    if (!entry)
        return {NO_KEY};
    Values values;
    for (const char16_t* value : entry->m_values)
        values.push_back(value ? std::u16string(value) : NO_VALUE);
    return values;
}

void AddText(HProfile profile, const std::u16string& text) {
    ProfileAddText(profile, text.data(), unsigned(text.size()));
}

HProfile Parse(const std::u16string& text) {
    HProfile profile = ProfileCreate();
    AddText(profile, u"\uFEFF" + text);
    return profile;
}

std::u16string SavedText(HProfile profile) {
    TArray<char16_t> text;
    ProfileGetText(profile, &text);
    return std::u16string(text.Ptr(), text.Count());
}

std::vector<std::u16string> Sections(HProfile profile) {
    std::vector<std::u16string> names;
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* name = ProfileSectionEnumNext(sections))
        names.push_back(name);
    HandleClose(sections);
    return names;
}

std::vector<std::u16string> Keys(HProfile profile, const char16_t* section) {
    std::vector<std::u16string> names;
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
    while (const char16_t* name = ProfileKeyEnumNext(keys))
        names.push_back(name);
    HandleClose(keys);
    return names;
}

// Log lines written while it lives.
class LogCapture {
public:
    LogCapture() : m_queue(LogQueueOpen(0)) {}
    ~LogCapture() { LogQueueClose(m_queue); }
    std::vector<std::pair<int, std::u16string>> Lines() {
        std::vector<std::pair<int, std::u16string>> lines;
        int severity;
        while (const char16_t* line = LogQueuePop(m_queue, &severity))
            lines.emplace_back(severity, line);
        return lines;
    }

private:
    LogQueue* m_queue;
};

std::string TestDir() {
    const char* dir = std::getenv("HV_TEST_DIR");
    return dir ? dir : "/tmp";
}

std::u16string WidePath(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16LE bytes of ASCII text, with the mark.
std::string Utf16File(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace

TEST(Profile, ParsesValueLists) {
    struct Case {
        const char16_t* text; // one key k in the empty-named section
        Values values;
    } cases[] = {
        {u"k = a , b", {u"a", u"b"}},
        {u"k=\"a,b\"", {u"a,b"}},
        {u"k=a,,b", {u"a", u"", u"b"}},
        {u"k=a,", {u"a"}},
        {u"k=a, \t", {u"a"}},
        {u"k=", {}},
        {u"k", {}},
        {u"k ;note", {}},
        {u"k=x ;note", {u"x"}},
        {u"k=x\t;note", {u"x"}},
        {u"k=x;y", {u"x;y"}},
        {u"k=;y", {u";y"}},
        {u"k= ;y", {}},
        {u"k=\"a\"b", {u"ab"}},
        {u"k=\" a \" ,\"\"", {u" a "}},
        {u"k=\"\",x", {u"", u"x"}},
        {u"k=\"a ;b\"", {u"a ;b"}},
        {u"k=\"a\r\nb\"\r\nj=1", {u"a\nb"}},
        {u"k=\"unterminated\r\nj=1", {u"unterminated\nj=1"}},
        {u"k=in side  spaces  ", {u"in side  spaces"}},
        {u"k=a\rj=1", {u"a"}},
        {u"k=a\nk=b", {u"b"}},
        {u"k=a,b,c\r\nk=x", {u"x", u"b", u"c"}},
        {u"k=a,b,c\r\nk=x,,", {u"x", u"", u"c"}},
        {u"K=a\r\nk", {u"a"}},
        {u";k=1\r\n  ;k=2", {NO_KEY}},
        {u"\"k\"=1", {NO_KEY}},
    };
    for (const Case& c : cases) {
        HProfile profile = Parse(c.text);
        EXPECT_EQ(Stored(profile, u"", u"k"), c.values)
            << "text: " << testing::PrintToString(std::u16string(c.text));
        HandleClose(profile);
    }
}

TEST(Profile, ParsesSectionsAndKeyNames) {
    HProfile profile = Parse(u"top=1\r\n"
                             u"[First] inline=2\r\n"
                             u"key with  spaces   =3\r\n"
                             u"ke;y=4\r\n"
                             u"[ Padded ]\r\n"
                             u"=5\r\n"
                             u"[first]\r\n"
                             u"more=6\r\n"
                             u"[Open\r\n"
                             u"x=7\r\n"
                             u"[]\r\n"
                             u"top2=8\r\n"
                             u"[cut");
    EXPECT_EQ(Sections(profile), (Values{u"", u"First", u" Padded ", u"Open"}))
        << "a repeated section merges; a header the end cuts off makes none";
    EXPECT_EQ(Keys(profile, u""), (Values{u"top", u"top2"}));
    EXPECT_EQ(Keys(profile, u"FIRST"), (Values{u"inline", u"key with  spaces", u"ke;y", u"more"}));
    EXPECT_EQ(Keys(profile, u" padded "), (Values{u""}));
    EXPECT_EQ(Stored(profile, u"open", u"X"), (Values{u"7"}));
    EXPECT_EQ(Keys(profile, u"cut"), Values{});
    EXPECT_EQ(Keys(profile, u"Padded"), Values{}) << "section names are not trimmed";
    HandleClose(profile);
}

TEST(Profile, GettersFallBackToTheDefault) {
    HProfile profile = Parse(u"[S]\r\nk=first,,third\r\nnone=\r\n");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        unsigned valueNum;
        const char16_t* expected;
    } cases[] = {
        {u"S", u"k", 0, u"first"},   {u"s", u"K", 2, u"third"},      {u"S", u"k", 1, u"default"},
        {u"S", u"k", 3, u"default"}, {u"S", u"none", 0, u"default"}, {u"T", u"k", 0, u"default"},
        {u"S", u"j", 0, u"default"},
    };
    for (const Case& c : cases) {
        const char16_t* value = ProfileGetString(profile, c.section, c.key, u"default", c.valueNum);
        EXPECT_EQ(std::u16string(value), c.expected) << c.valueNum;
    }
    EXPECT_EQ(ProfileGetString(profile, u"S", u"none", nullptr, 0), nullptr);
    HandleClose(profile);
}

TEST(Profile, NumbersAreReadOnEachGetWithWarnings) {
    HProfile profile =
        Parse(u"[N]\r\n"
              u"hex=0x10\r\noct=010\r\nneg=-5\r\ntrail=12abc\r\nblank=12 \"\t\"\r\n"
              u"bad=abc\r\nfloat=1.5\r\nfloatx=2.5q\r\nwide=3\u00E9\r\nbig=0xFFFFFFFF\r\n");
    const char16_t* warnTrail =
        u"The profile string [N]:trail:'12abc' contains trailing non-whitespace characters.";
    struct Case {
        const char16_t* key;
        char type; // i, u or f
        double expected;
        int severity; // of the one logged line, -1 for none
        const char16_t* line;
    } cases[] = {
        {u"hex", 'i', 16, -1, nullptr},
        {u"oct", 'i', 8, -1, nullptr},
        {u"neg", 'i', -5, -1, nullptr},
        {u"neg", 'u', 4294967291.0, -1, nullptr},
        {u"big", 'u', 4294967295.0, -1, nullptr},
        {u"blank", 'i', 12, -1, nullptr},
        {u"trail", 'i', 12, 1, warnTrail},
        {u"bad", 'i', -7, 2, u"The profile string [N]:bad:'abc' is not a valid integer."},
        {u"bad", 'u', 7, 2, u"The profile string [N]:bad:'abc' is not a valid unsigned integer."},
        {u"bad", 'f', 0.25, 2, u"The profile string [N]:bad:'abc' is not a valid float."},
        {u"float", 'f', 1.5, -1, nullptr},
        {u"floatx", 'f', 2.5, 1,
         u"The profile string [N]:floatx:'2.5q' contains trailing non-whitespace characters."},
        {u"wide", 'f', 3, 1,
         u"The profile string [N]:wide:'3\u00E9' contains trailing non-whitespace characters."},
        {u"missing", 'i', -7, -1, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        double got = 0;
        if (c.type == 'i')
            got = ProfileGetInt(profile, u"N", c.key, -7, 0);
        else if (c.type == 'u')
            got = ProfileGetUnsigned(profile, u"N", c.key, 7, 0);
        else
            got = ProfileGetFloat(profile, u"N", c.key, 0.25f, 0);
        const auto lines = log.Lines();
        const std::string name = testing::PrintToString(std::u16string(c.key)) + " as " + c.type;
        EXPECT_EQ(got, c.expected) << name;
        if (c.severity < 0) {
            EXPECT_TRUE(lines.empty()) << name;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_EQ(lines[0].first, c.severity) << name;
        EXPECT_EQ(lines[0].second, c.line) << name;
    }
    HandleClose(profile);
}

TEST(Profile, SetAndSaveWriteTheSavedForm) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Video", u"Width", u"800", 0);
    ProfileSetUnsigned(profile, u"video", u"height", 4294967295u, 0);
    ProfileSetString(profile, u"Sound", u"list", u"d", 3);
    ProfileSetString(profile, u"Sound", u"LIST", u"a", 0);
    ProfileSetString(profile, u"Video", u"width", u"1024", 0);
    ProfileSetString(profile, u"Sound", u"cleared", nullptr, 0);
    EXPECT_EQ(Stored(profile, u"sound", u"list"), (Values{u"a", NO_VALUE, NO_VALUE, u"d"}));
    EXPECT_EQ(SavedText(profile), u"\uFEFF[Video]\r\nWidth=1024\r\nheight=4294967295\r\n\r\n"
                                  u"[Sound]\r\nlist=a,,,d\r\ncleared=\r\n\r\n");

    HProfile reloaded = Parse(SavedText(profile).substr(1));
    EXPECT_EQ(SavedText(reloaded), SavedText(profile)) << "the saved form reads back as it was";
    EXPECT_EQ(Stored(reloaded, u"Sound", u"list"), (Values{u"a", u"", u"", u"d"}))
        << "a missing value comes back empty";
    EXPECT_EQ(ProfileGetUnsigned(reloaded, u"VIDEO", u"HEIGHT", 0, 0), 4294967295u);
    HandleClose(reloaded);
    HandleClose(profile);

    HProfile empty = ProfileCreate();
    EXPECT_EQ(SavedText(empty), u"\uFEFF");
    EXPECT_EQ(Sections(empty), Values{});
    HandleClose(empty);
}

// Values are saved as stored, without quotes: these do not survive a save and a reload.
TEST(Profile, SavedFormCannotCarrySomeTexts) {
    struct Case {
        const char16_t* key; // set in section S, followed by the key "after"
        const char16_t* value;
        Values reloaded;          // of the same key
        const char16_t* section;  // where "after" lands on reload
        const char16_t* otherKey; // another key the reload makes in section S, or null
        Values other;
    } cases[] = {
        {u"comma", u"a,b", {u"a", u"b"}, u"S", nullptr, {}},
        {u"blanks", u"  padded  ", {u"padded"}, u"S", nullptr, {}},
        {u"empty", u"", {}, u"S", nullptr, {}},
        {u"quoted", u"say \"hi, you\"", {u"say hi, you"}, u"S", nullptr, {}},
        {u"comment", u"x ;y", {u"x"}, u"S", nullptr, {}},
        {u"lf", u"one\ninjected=1", {u"one"}, u"S", u"injected", {u"1"}},
        {u"crlf", u"one\r\n[Other]", {u"one"}, u"Other", nullptr, {}},
        {u"key=with", u"v", {NO_KEY}, u"S", u"key", {u"with=v"}},
        {u"[bracket", u"v", {NO_KEY}, u"bracket=v", nullptr, {}},
    };
    for (const Case& c : cases) {
        HProfile profile = ProfileCreate();
        ProfileSetString(profile, u"S", c.key, c.value, 0);
        ProfileSetString(profile, u"S", u"after", u"1", 0);
        HProfile reloaded = Parse(SavedText(profile).substr(1));
        const std::string name = testing::PrintToString(std::u16string(c.key));
        EXPECT_EQ(Stored(reloaded, u"S", c.key), c.reloaded) << name;
        EXPECT_EQ(Stored(reloaded, c.section, u"after"), Values{u"1"}) << name;
        if (c.otherKey) {
            EXPECT_EQ(Stored(reloaded, u"S", c.otherKey), c.other) << name;
        }
        HandleClose(reloaded);
        HandleClose(profile);
    }
}

TEST(Profile, BrokenTextLoadsWhatItCan) {
    LogCapture log;
    HProfile profile = ProfileCreate();
    AddText(profile, u"[S]\r\nk=no mark");
    EXPECT_EQ(log.Lines(),
              (std::vector<std::pair<int, std::u16string>>{{2, u"Profile: Invalid unicode file"}}));
    EXPECT_EQ(Sections(profile), Values{}) << "nothing of a text without the mark is taken";
    ProfileAddText(profile, nullptr, 0);
    EXPECT_EQ(log.Lines().size(), 1u) << "an empty text has no mark either";

    AddText(profile, u"\uFEFF[S]\r\nk=later");
    EXPECT_EQ(Stored(profile, u"S", u"k"), Values{u"later"}) << "a later text still loads";

    // A huge line with stray NULs and lone surrogates: stored whole, cut only at a NUL.
    std::u16string huge(300000, u'v');
    huge[1000] = 0xD800;
    AddText(profile, u"\uFEFF[S]\r\nbig=" + huge + u"\r\nnul=ab" + std::u16string(1, u'\0') +
                         u"cd\r\nend=1");
    EXPECT_EQ(Stored(profile, u"S", u"big"), Values{huge});
    EXPECT_EQ(Stored(profile, u"S", u"nul"), Values{u"ab"});
    EXPECT_EQ(Stored(profile, u"S", u"end"), Values{u"1"});

    // Saved pieces are not cut to a line buffer: the huge value comes back whole.
    HProfile reloaded = Parse(SavedText(profile).substr(1));
    EXPECT_EQ(ProfileGetString(reloaded, u"S", u"big", u"", 0), huge);
    HandleClose(reloaded);
    HandleClose(profile);
}

TEST(Profile, FilesLoadInOrderAndLaterOnesOverride) {
    const std::string dir = TestDir();
    const std::string first = dir + "/profile_first.ini";
    const std::string second = dir + "/profile_second.ini";
    const std::string odd = dir + "/profile_odd.ini";
    const std::string narrow = dir + "/profile_8bit.ini";
    WriteFile(first, Utf16File("[Main]\r\nname=first\r\nlist=a,b,c\r\nonly=1\r\n"));
    WriteFile(second, Utf16File("[MAIN]\r\nNAME=second\r\nlist=x\r\n[Extra]\r\nk=v"));
    WriteFile(odd, Utf16File("[Odd]\r\nk=half") + "X");
    WriteFile(narrow, "[Narrow]\r\nk=8-bit text\r\n");

    HProfile profile = ProfileCreate();
    for (const std::string& path : {first, second, odd, narrow})
        EXPECT_TRUE(ProfileAddFile(profile, WidePath(path).c_str())) << path;
    EXPECT_FALSE(ProfileAddFile(profile, WidePath(dir + "/no_such_profile.ini").c_str()));

    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"main", u"name", u"", 0)), u"second");
    EXPECT_EQ(Stored(profile, u"Main", u"list"), (Values{u"x", u"b", u"c"}));
    EXPECT_EQ(Stored(profile, u"Main", u"only"), Values{u"1"});
    EXPECT_EQ(Stored(profile, u"Odd", u"k"), Values{u"half"}) << "an odd last byte is dropped";
    EXPECT_EQ(Stored(profile, u"Narrow", u"k"), Values{u"8-bit text"});
    EXPECT_EQ(Sections(profile), (Values{u"Main", u"Extra", u"Odd", u"Narrow"}));

    const std::string saved = dir + "/profile_saved.ini";
    ASSERT_TRUE(ProfileSave(profile, WidePath(saved).c_str()));
    HandleClose(profile);
    EXPECT_EQ(ReadFile(saved), Utf16File("[Main]\r\nname=second\r\nlist=x,b,c\r\nonly=1\r\n\r\n"
                                         "[Extra]\r\nk=v\r\n\r\n[Odd]\r\nk=half\r\n\r\n"
                                         "[Narrow]\r\nk=8-bit text\r\n\r\n"));
    profile = ProfileCreate();
    EXPECT_FALSE(ProfileSave(profile, WidePath(dir + "/missing/x.ini").c_str()));
    HandleClose(profile);

    // A profile closed with files still pending closes their handles.
    profile = ProfileCreate();
    EXPECT_TRUE(ProfileAddFile(profile, WidePath(first).c_str()));
    HandleClose(profile);
}

TEST(Profile, EnumeratorsKeepTheProfileAlive) {
    HProfile profile = Parse(u"[A]\r\nk1=1\r\nk2=2\r\n[B]\r\n");
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, u"a");
    HProfKeyEnum none = ProfileKeyEnumOpen(profile, u"missing");
    HandleClose(profile);
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"A");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"k1");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"k2");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    EXPECT_EQ(ProfileKeyEnumNext(none), nullptr);
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"B");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    HandleClose(none);
    HandleClose(keys);
    HandleClose(sections);
}

TEST(Profile, NullArgumentsAreFatal) {
    // Other tests may have started the file workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* text;
        void (*op)(HProfile profile);
    } cases[] = {
        {"section", [](HProfile p) { ProfileGetString(p, nullptr, u"k", u"", 0); }},
        {"key", [](HProfile p) { ProfileGetInt(p, u"s", nullptr, 0, 0); }},
        {"key", [](HProfile p) { ProfileSetString(p, u"s", nullptr, u"v", 0); }},
        {"section", [](HProfile p) { ProfileKeyEnumOpen(p, nullptr); }},
        {"handle", [](HProfile) { ProfileGetString(nullptr, u"s", u"k", u"", 0); }},
        {"handle kind", [](HProfile p) { ProfileSectionEnumNext(p); }},
        {"handle kind", [](HProfile p) { ProfileAddFile(ProfileSectionEnumOpen(p), u"x"); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(c.op(ProfileCreate()), ::testing::ExitedWithCode(1), AssertionText(c.text))
            << c.text;
    }
}
