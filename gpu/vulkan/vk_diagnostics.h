#pragma once
// What the Vulkan back end's validation saw, for tests that run with
// KST_GPU_DEBUG=1 and must fail on any validation message.

struct GPUDevice;

// 1 when the validation layer and its message callback are active.
int VKN_ValidationActive(GPUDevice* device);
// Errors plus warnings the validation layer reported on this device.
int VKN_ValidationMessageCount(GPUDevice* device);
// Errors plus warnings of every device of the process so far, counting what
// creating and destroying instances reported.
int VKN_ValidationMessageTotal();
