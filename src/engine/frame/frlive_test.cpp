#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "base/file/exefiletest.h"
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/services/profile.h"
#include "engine/event/evttest.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace frlive_test {

namespace {

constexpr uint32_t FORM_FILE_ID = 77;
constexpr uint32_t POSTED_CODE = 0x4321;

struct Live {
    HandleRec* device = nullptr;
    char16_t formPath[FILE_ID_PATH_CHARS] = {};
    bool formsLoaded = false;
    uint32_t dialog = 0;
    uint32_t ok = 0;
    std::vector<uint32_t> posted; // codes of broadcast 66 as the dialog saw them
};

Live& L() {
    static Live s_live;
    return s_live;
}

uint32_t DialogProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_POSTED)
        L().posted.push_back(static_cast<const FramePostedMsg*>(arg)->code);
    return FrameDefProc(hdr, arg, out);
}

// The interface's start, as the shell does it on the context's own thread.
void CreateInterface(const EventDispatchRecord*, const void*) {
    FrameInit(L().device);
    // No device window here reports its size: stand in for its first size event.
    IFrameOnScreenSize(1024, 768);
    L().formsLoaded = FrameLoadForms(L().formPath);
    L().dialog = FrameCreate(0, 0, 1, DialogProc, 0, u"Dialog");
    FrameSetRect(L().dialog, {100, 100}, {500, 300});
    FrameRegisterMsg(L().dialog, FRAME_MSG_POSTED);
    L().ok = FrameCreate(L().dialog, 0, 1, DialogProc, 0, u"Ok");
    FramePlacement form = {FRAME_PLACE_FORM, 0, 0, 0, 0};
    FrameSetPlacement(L().ok, &form);
    FrameApplyForm(L().dialog, u"Dialog");
}

class FrameLive : public evttest::EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        ImgStartup();
        RecStart(RecProfile());
        L() = Live();
        L().device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(L().device);
        const std::string name = "frames-" + std::to_string(getpid()) + ".dat";
        std::remove(m_files.Host(name.c_str()).c_str());
        unsigned error = 0;
        m_archive = FileOpenArchive(m_files.Path(name.c_str()).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive) << "error " << error;
        FileSetDefaultArchive(m_archive);
        FileIdToPath(FORM_FILE_ID, L().formPath);
    }
    void TearDown() override {
        EventTest::TearDown();
        IFrameResetForTests();
        FrameDrawSetDevice(nullptr);
        HandleCloseIfOpen(L().device);
        RecStop();
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
    }
    // The interface's context; its clock is its own, so steps are timed from its start.
    EventContext* Start() {
        EventContext* context = EventContextCreate(CreateInterface, 0, nullptr, nullptr);
        if (context) {
            Step(context->now);
            m_start = context->now;
        }
        return context;
    }
    // Our own form file, stored in the archive under its id.
    void WriteForm() {
        HProfile profile = ProfileCreate();
        ProfileSetString(profile, u"Dialog", u"DefSize", u"400,300", 0);
        ProfileSetString(profile, u"Dialog", u"Ok", u"10,10,100,20,R,0,0", 0);
        ProfileSetString(profile, u"SCREEN", u"DefSize", u"1024,768", 0);
        EXPECT_TRUE(ProfileSave(profile, L().formPath));
        HandleClose(profile);
    }

    TestFiles m_files{"frames"};
    HandleRec* m_archive = nullptr;
    uint32_t m_start = 0;
};

TEST_F(FrameLive, FormsFromTheArchiveAndEventsReachFramesInALiveContext) {
    WriteForm();
    EventContext* context = Start();
    ASSERT_TRUE(context);
    for (uint32_t ms = 16; ms <= 64; ms += 16)
        Step(m_start + ms);
    ASSERT_TRUE(L().formsLoaded) << "the form file is read from the archive";
    ASSERT_TRUE(FrameIsValid(L().ok));
    FramePoint pos, size;
    FrameGetRect(L().ok, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 10 + 500 - 400)
        << "anchored right: moves with the width beyond the design";
    EXPECT_FLOAT_EQ(pos.y, 300 - 10 - 20);
    EXPECT_GT(RecCount(DDI_CMD_DRAW_GEOSET), 0u) << "the render steps drew the frames";

    const uint32_t data = 7;
    EXPECT_TRUE(EventPost(context, 0, POSTED_CODE, &data, sizeof(data)));
    Step(m_start + 80);
    EXPECT_EQ(L().posted, std::vector<uint32_t>{POSTED_CODE}) << "posted events are broadcast";
}

TEST_F(FrameLive, AMissingFormFileIsLoggedNotFatal) {
    FileIdToPath(FORM_FILE_ID + 1, L().formPath);
    ASSERT_TRUE(Start());
    Step(m_start + 16);
    EXPECT_FALSE(L().formsLoaded);
    EXPECT_TRUE(FrameIsValid(L().ok)) << "the interface goes on without its forms";
}

} // namespace

} // namespace frlive_test
