/*
 * Checks form loading, registration and layout through the public frame calls. The file tests
 * write a small profile to a temporary directory, load it, apply a form to a parent and compare
 * the children's rectangles or sizes with worked numbers. Problems in a form file are observed
 * through a log queue, which has to be open before the load. The last test registers a form from a
 * table in code instead.
 */
#include "engine/frame/frtest.h"

#include <cstdio>
#include <cstdlib>

#include "base/rtl/log.h"
#include "base/services/profile.h"

namespace {

using namespace frtest;
using FrameForms = FrameTest;

std::u16string TestFile(const char* name) {
    const char* dir = std::getenv("HV_TEST_TMP");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + name;
    // Widens byte by byte, which is right for ASCII paths only.
    return std::u16string(path.begin(), path.end());
}

// Our own form writer: sections of "key=values" lines saved as a profile.
struct FormWriter {
    HProfile profile = ProfileCreate();
    // The profile belongs to the writer and is closed with it, after the saved file has been
    // loaded by name.
    ~FormWriter() { HandleClose(profile); }
    void Set(const char16_t* section, const char16_t* key, const char16_t* value) {
        ProfileSetString(profile, section, key, value, 0);
    }
    std::u16string Save(const char* name) {
        std::u16string path = TestFile(name);
        EXPECT_TRUE(ProfileSave(profile, path.c_str()));
        return path;
    }
};

// Empties the queue even after a match, so a later call sees only lines logged since this one. Two
// texts from the same load cannot be checked with two calls.
bool LogHas(LogQueue* queue, const std::string& text) {
    bool found = false;
    int severity;
    while (const char16_t* line = LogQueuePop(queue, &severity))
        found = found || Narrow(line).find(text) != std::string::npos;
    return found;
}

TEST_F(FrameForms, FormFromAFilePlacesNamedChildren) {
    FormWriter writer;
    writer.Set(u"Dialog", u"DefSize", u"400,300");
    writer.Set(u"Dialog", u"Ok", u"10,10,100,20,R,0,0");
    writer.Set(u"Dialog", u"Stretch", u"10,40,100,20,LR,0,0");
    writer.Set(u"Dialog", u"Centre", u"0,0,100,20,,0,0");
    writer.Set(u"SCREEN", u"DefSize", u"1024,768");
    ASSERT_TRUE(FrameLoadForms(writer.Save("form1.ini").c_str()));
    EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().x, 1024);

    // 100 wider than the design but of the same height, so only the horizontal letters make a
    // difference.
    uint32_t dialog = MakeAt(0, 0, 0, 500, 300);
    uint32_t ok = Make(dialog, 0, 1, LogProc, u"ok");
    uint32_t stretch = Make(dialog, 0, 2, LogProc, u"STRETCH");
    uint32_t centre = Make(dialog, 0, 3, LogProc, u"Centre");
    // The children must have form placement for their entries to decide their rectangles.
    FramePlacement form = {FRAME_PLACE_FORM, 0, 0, 0, 0};
    for (uint32_t id : {ok, stretch, centre})
        FrameSetPlacement(id, &form);
    // Form and control names differ in case from the file on purpose: lookup goes by
    // case-insensitive hash.
    FrameApplyForm(dialog, u"dialog");
    Step();
    Step();
    FramePoint pos, size;
    FrameGetRect(ok, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 110) << "100 + 10 + 500 - 400 - 100";
    EXPECT_FLOAT_EQ(size.x, 100);
    FrameGetRect(stretch, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 10);
    EXPECT_FLOAT_EQ(size.x, 200) << "100 + 500 - 400";
    // Without T or B the vertical rule centres: 10 + 150 + 40 - 150 - 10 = 40 from the top, which
    // the frame's upward y turns into 240.
    EXPECT_FLOAT_EQ(pos.y, 300 - 40 - 20) << "form y runs down from the upper edge";
    FrameGetRect(centre, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 50 + 250 + 0 - 200 - 50) << "keeps its offset from the design centre";

    // Narrower than the design, so the stretched width would be -100 without the lower bound.
    FrameSetRect(dialog, {0, 0}, {200, 300});
    Step();
    Step();
    FrameGetRect(stretch, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.x, 1) << "100 + 200 - 400 is below 1";
}

TEST_F(FrameForms, MalformedFormsLoadWhatTheyCanAndLogTheRest) {
    LogQueue* log = LogQueueOpen(0);
    FormWriter writer;
    // Held right without a DefSize, which draws the width message; the two fixed sizes are left
    // out as well.
    writer.Set(u"NoSize", u"Button", u"1,2,3,4,R");
    writer.Set(u"Good", u"DefSize", u"100,100");
    // L and T keep the size free of stretching, so the bounded width shows up unchanged.
    writer.Set(u"Good", u"Wide", u"0,0,99999999,-5,LT,70000");
    ASSERT_TRUE(FrameLoadForms(writer.Save("form2.ini").c_str()));
    EXPECT_TRUE(LogHas(log, "requires a non-zero 'DefSize' width value"));
    uint32_t parent = MakeAt(0, 0, 0, 100, 100);
    uint32_t wide = Make(parent, 0, 1, LogProc, u"Wide");
    FrameApplyForm(parent, u"Good");
    EXPECT_FLOAT_EQ(FrameGetFormSize(wide).x, 65535) << "values are bounded to 16 bits";
    // The queue was emptied by the first check, so the message found next comes from this load.
    EXPECT_FALSE(FrameLoadForms(TestFile("no-such-form.ini").c_str()));
    EXPECT_TRUE(LogHas(log, "Frame: Failed to load form file"));
    LogQueueClose(log);
}

TEST_F(FrameForms, CodeFormsRegisterOnceAndApplyToExistingChildrenOnly) {
    uint32_t parent = MakeAt(0, 0, 0, 300, 200);
    uint32_t present = Make(parent, 0, 7);
    // The flags 2 | 8 hold left and top. No child has code 8, so that entry must be passed over
    // without harm.
    FrameFormCtlDesc controls[] = {{7, 2 | 8, 5, 5, 50, 10, 0, 0}, {8, 2 | 8, 5, 30, 50, 10, 0, 0}};
    FrameRegisterForm(parent, u"CodeForm", {300, 200}, 2, controls);
    FrameFormCtlDesc other[] = {{7, 2 | 8, 99, 99, 1, 1, 0, 0}};
    // Same name but for case, hence the same hash: this table is dropped and the first form is
    // applied again.
    FrameRegisterForm(parent, u"codeform", {300, 200}, 1, other);
    FramePlacement form = {FRAME_PLACE_FORM, 0, 0, 0, 0};
    FrameSetPlacement(present, &form);
    Step();
    Step();
    FramePoint pos;
    FrameGetRect(present, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 5) << "the first registration wins";
    // 5 down from the upper edge and 10 high in a parent of 200 gives 185.
    EXPECT_FLOAT_EQ(pos.y, 200 - 5 - 10);
}

} // namespace
