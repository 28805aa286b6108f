// The frame wait of the Vulkan back end on a stand-in function table: a
// device that is slow but moving is waited for, one whose timeline stands
// still for a whole timeout (or that fails) is lost.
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

TEST(VulkanWait, ASlowTimelineIsWaitedForAndAStillOneIsLost) {
    struct Case {
        const char* name;
        int timeouts, moving;
        VkResult failure;
        int lost, waits;
    };
    const Case cases[] = {
        {"answers at once", 0, 0, VK_SUCCESS, 0, 1},
        {"slow but moving", 3, 3, VK_SUCCESS, 0, 4},
        {"stands still", 3, 0, VK_SUCCESS, 1, 1},
        {"moves, then stands still", 5, 2, VK_SUCCESS, 1, 3},
        {"device lost", 0, 0, VK_ERROR_DEVICE_LOST, 1, 1},
    };
    const VknFunctions saved = vkn;
    vkn.vkWaitSemaphores = FakeWait;
    vkn.vkGetSemaphoreCounterValue = FakeCounter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_timeline = {};
        g_timeline.timeouts_left = c.timeouts;
        g_timeline.moving_timeouts = c.moving;
        g_timeline.failure = c.failure;
        auto device = std::make_unique<VknDevice>();
        device->timeline = reinterpret_cast<VkSemaphore>(uintptr_t(1));
        device->submission_serial = 10;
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

}  // namespace
