#include "engine/event/evtint.h"

#include "engine/gr/grtest.h"

namespace {

using EventGrDevice = GrRecorded;

TEST_F(EventGrDevice, KeepsItsOwnHandleAndValidatesTheDevice) {
    EventSetGrDevice(m_device);
    EXPECT_EQ(RecText(), "d" + std::to_string(DeviceId()) + " APPLY_CHANGES mask=FFF7FFFF -> 0\n")
        << "the device is brought up to date at once";
    EXPECT_DEATH(EventSetGrDevice(m_device), "Assertion: !s_grDevice");
    HandleClose(m_device);
    m_device = nullptr;
    EXPECT_EQ(IGrDeviceGetCount(), 1u) << "the event layer's handle keeps the device";
    IEventGrDeviceRelease();
    EventSetExitCallback(nullptr);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    EXPECT_DEATH(IEventGrDeviceRelease(), "Assertion: s_grDevice");
}

TEST_F(EventGrDevice, AFailedValidationIsFatal) {
    RecSetAnswer(DDI_CMD_APPLY_CHANGES, DDI_ERR_FAILED);
    EXPECT_DEATH(EventSetGrDevice(m_device), "Failed to validate Gr device");
}

} // namespace
