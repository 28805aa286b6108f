// The frame wait of the Vulkan back end on a stand-in function table: a
// device that is slow but moving is waited for; a hardware device whose
// timeline stands still for a whole timeout (or that fails) is lost, a CPU
// device only after the much longer software limit. A loss first waits for
// the work already submitted, so nothing it reads is freed under it.
#include <gtest/gtest.h>

#include <memory>

#include "gpu/vulkan/vk_internal.h"

namespace {

struct FakeTimeline {
    int timeouts_left = 0;          // waits that time out before one succeeds
    int moving_timeouts = 0;        // of those, the first ones the counter grows in
    VkResult failure = VK_SUCCESS;  // returned by every wait when set
    uint64_t value = 0;             // the semaphore's counter
    int waits = 0;
};
FakeTimeline g_timeline;

VKAPI_ATTR VkResult VKAPI_CALL FakeWait(VkDevice, const VkSemaphoreWaitInfo*, uint64_t) {
    g_timeline.waits++;
    if (g_timeline.failure != VK_SUCCESS) return g_timeline.failure;
    if (g_timeline.timeouts_left == 0) return VK_SUCCESS;
    g_timeline.timeouts_left--;
    if (g_timeline.moving_timeouts > 0) {
        g_timeline.moving_timeouts--;
        g_timeline.value++;
    }
    return VK_TIMEOUT;
}

VKAPI_ATTR VkResult VKAPI_CALL FakeCounter(VkDevice, VkSemaphore, uint64_t* value) {
    *value = g_timeline.value;
    return VK_SUCCESS;
}

// A device on the stand-in timeline with serial 10 submitted; the timeline
// times out `timeouts` times (growing in the first `moving`) or fails.
std::unique_ptr<VknDevice> FakeDevice(int timeouts, int moving, VkResult failure) {
    g_timeline = {};
    g_timeline.timeouts_left = timeouts;
    g_timeline.moving_timeouts = moving;
    g_timeline.failure = failure;
    auto device = std::make_unique<VknDevice>();
    device->timeline = reinterpret_cast<VkSemaphore>(uintptr_t(1));
    device->submission_serial = 10;
    return device;
}

TEST(VulkanWait, ASlowTimelineIsWaitedForAndAStillOneIsLost) {
    struct Case {
        const char* name;
        int cpu;
        int timeouts, moving;
        VkResult failure;
        int lost, waits;
    };
    const int limit = GPU_STILL_LIMIT_SOFTWARE;
    // A wait that gives up drains before the loss, by the same rule: on a
    // hardware device one more step; on a CPU device until the work ends
    // (after a standstill as long as the one given up on, the software
    // rasteriser of a busy machine may still be running it), or stands
    // still past the limit once more.
    const Case cases[] = {
        {"answers at once", 0, 0, 0, VK_SUCCESS, 0, 1},
        {"slow but moving", 0, 3, 3, VK_SUCCESS, 0, 4},
        {"stands still", 0, 3, 0, VK_SUCCESS, 1, 1 + 1},
        {"moves, then stands still", 0, 5, 2, VK_SUCCESS, 1, 3 + 1},
        {"device lost", 0, 0, 0, VK_ERROR_DEVICE_LOST, 1, 1 + 1},
        {"CPU device, one long submission", 1, 3, 0, VK_SUCCESS, 0, 4},
        {"CPU device, still to just below its limit", 1, limit - 1, 0, VK_SUCCESS, 0, limit},
        {"CPU device, stands still past its limit", 1, limit + 5, 0, VK_SUCCESS, 1, limit + 5 + 1},
        {"CPU device, moves, then stands still", 1, limit + 5, 2, VK_SUCCESS, 1, limit + 5 + 1},
        {"CPU device, stands still past its limit twice", 1, 3 * limit, 0, VK_SUCCESS, 1, 2 * limit},
        {"CPU device lost", 1, 0, 0, VK_ERROR_DEVICE_LOST, 1, 1 + 1},
    };
    const VknFunctions saved = vkn;
    vkn.vkWaitSemaphores = FakeWait;
    vkn.vkGetSemaphoreCounterValue = FakeCounter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = FakeDevice(c.timeouts, c.moving, c.failure);
        if (c.cpu) device->properties.deviceType = VK_PHYSICAL_DEVICE_TYPE_CPU;
        Vkn_WaitSerial(device.get(), 10);
        EXPECT_EQ(device->lost, c.lost);
        EXPECT_EQ(g_timeline.waits, c.waits);
        // A lost device counts everything submitted as finished.
        if (c.lost) {
            EXPECT_EQ(device->completed_serial, 10u);
        }
    }
    vkn = saved;
}

// Whatever marks the device lost, the work already submitted is waited for
// first (by the same rule), since a lost device frees what that work reads.
// (The slow-but-moving case above is the crash of a software rasteriser that
// was given up on while it still ran its queue.)
TEST(VulkanWait, ALossWaitsForTheWorkInFlightFirst) {
    struct Case {
        const char* name;
        int timeouts, moving;
        VkResult failure;
        int waits;
    };
    const Case cases[] = {
        {"work finishes", 0, 0, VK_SUCCESS, 1},
        {"slow but moving", 2, 2, VK_SUCCESS, 3},
        {"stands still", 2, 0, VK_SUCCESS, 1},
        {"the driver says lost", 0, 0, VK_ERROR_DEVICE_LOST, 1},
    };
    const VknFunctions saved = vkn;
    vkn.vkWaitSemaphores = FakeWait;
    vkn.vkGetSemaphoreCounterValue = FakeCounter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = FakeDevice(c.timeouts, c.moving, c.failure);
        device->completed_serial = 4;
        Vkn_MarkLost(device.get());
        EXPECT_EQ(device->lost, 1);
        EXPECT_EQ(device->completed_serial, 10u);
        EXPECT_EQ(g_timeline.waits, c.waits);
        Vkn_MarkLost(device.get());
        EXPECT_EQ(g_timeline.waits, c.waits) << "a lost device is not drained again";
    }
    // Nothing in flight: nothing to wait for.
    g_timeline = {};
    auto idle = std::make_unique<VknDevice>();
    idle->timeline = reinterpret_cast<VkSemaphore>(uintptr_t(1));
    idle->submission_serial = idle->completed_serial = 7;
    Vkn_MarkLost(idle.get());
    EXPECT_EQ(g_timeline.waits, 0);
    vkn = saved;
}

// The wait rule on fixed steps, for every back end.
TEST(GpuWaitRule, SlowIsWaitedForAndStillIsLostByTheDeviceKind) {
    struct Case {
        GPUWaitOutcome outcome;
        int moved, still, software;
        GPUWaitVerdict verdict;
    };
    const int soft = GPU_STILL_LIMIT_SOFTWARE, hard = GPU_STILL_LIMIT_HARDWARE;
    const Case cases[] = {
        {GPU_WAIT_REACHED, 0, 5, 0, GPU_WAIT_DONE},
        {GPU_WAIT_FAILED, 1, 0, 1, GPU_WAIT_LOST},
        {GPU_WAIT_TIMED_OUT, 1, 0, 0, GPU_WAIT_AGAIN},
        {GPU_WAIT_TIMED_OUT, 0, hard, 0, GPU_WAIT_LOST},
        {GPU_WAIT_TIMED_OUT, 0, hard, 1, GPU_WAIT_AGAIN},
        {GPU_WAIT_TIMED_OUT, 0, soft - 1, 1, GPU_WAIT_AGAIN},
        {GPU_WAIT_TIMED_OUT, 0, soft, 1, GPU_WAIT_LOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "outcome " << c.outcome << ", moved " << c.moved << ", still " << c.still
                                        << ", software " << c.software);
        EXPECT_EQ(GPU_WaitVerdict(c.outcome, c.moved, c.still, c.software), c.verdict);
    }
}

}  // namespace
