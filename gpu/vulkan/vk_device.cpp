// The device half of the Vulkan back end: the loader opened at run time, the
// instance with optional validation, the physical and logical device, the
// window surface and swap chain, image acquisition, present with its frame
// pacing, validation messages and destruction.

#include <dlfcn.h>
#include <malloc.h>
#include <time.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/vulkan/vk_diagnostics.h"
#include "gpu/vulkan/vk_internal.h"

// Surfaces on X11 windows that were not created for Vulkan.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

// Process-wide function table filled in three stages: loader-level functions by LoadLoader,
// instance functions by CreateInstance, device functions by CreateLogicalDevice. Each device
// created later reloads and overwrites the entries.
VknFunctions vkn;

namespace {

void* g_loader = nullptr;  // libvulkan.so.1, opened once and kept for the process
// Every validation message of the process, also those of instance creation
// and destruction, when no device record is there to read them from.
std::atomic<int> g_validation_total{0};
// Looked up once an instance exists. It stays null when the instance does not expose the Xlib
// surface function, and CreateSurface then fails for windows created without SDL_WINDOW_VULKAN.
PFN_vkCreateXlibSurfaceKHR g_create_xlib_surface = nullptr;

// Quietly does nothing without a buffer or with a non-positive size; vsnprintf truncates long
// messages and terminates them.
void SetError(char* error, int size, const char* format, ...) {
    if (!error || size <= 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(error, (size_t)size, format, args);
    va_end(args);
}

// Uses the monotonic clock, so frame pacing is unaffected by changes to the wall clock.
uint64_t NowNS() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// On interruption nanosleep writes the time still left back into ts, so the loop resumes with only
// the remainder until the full duration has passed.
void SleepNS(uint64_t ns) {
    timespec ts;
    ts.tv_sec = (time_t)(ns / 1000000000ull);
    ts.tv_nsec = (long)(ns % 1000000000ull);
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Only the first character is checked, so any value starting with '1' turns debugging on.
bool DebugWanted() {
    const char* v = getenv("KST_GPU_DEBUG");
    return v && v[0] == '1';
}

// The user pointer is the VknDevice set by MessengerInfo, for both the instance-creation messenger
// and the persistent one. Messages are counted per device and for the whole process.
VKAPI_ATTR VkBool32 VKAPI_CALL DebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    VknDevice* d = (VknDevice*)user;
    g_validation_total++;
    bool is_error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    if (is_error) d->validation_errors++;
    else d->validation_warnings++;
    // Counting happens before this check, so at most 200 messages per device are printed while the
    // counts keep growing. Returning VK_FALSE does not abort the Vulkan call that produced the
    // message.
    if (d->validation_errors + d->validation_warnings > 200) return VK_FALSE;
    fprintf(stderr, "[GPU Vulkan] dogrulama %s [%s]: %s%s%s\n", is_error ? "HATASI" : "uyarisi",
            data && data->pMessageIdName ? data->pMessageIdName : "", data && data->pMessage ? data->pMessage : "",
            d->pipeline_label ? "\n    (pipeline: " : "", d->pipeline_label ? d->pipeline_label : "");
    return VK_FALSE;
}

// Linear scan with an exact, case-sensitive name match.
bool HasExtension(const VkExtensionProperties* list, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; i++)
        if (!strcmp(list[i].extensionName, name)) return true;
    return false;
}

// The library is opened only once, with RTLD_LOCAL so its symbols stay out of the global
// namespace. Global-level functions are resolved through vkGetInstanceProcAddr with a null
// instance. vkEnumerateInstanceVersion may stay null; the caller checks it.
int LoadLoader() {
    if (!g_loader) {
        g_loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!g_loader) return 0;
    }
    vkn.vkGetInstanceProcAddr = (PFN_vkGetInstanceProcAddr)dlsym(g_loader, "vkGetInstanceProcAddr");
    if (!vkn.vkGetInstanceProcAddr) return 0;
#define VKN_LOAD(name) vkn.name = (PFN_##name)vkn.vkGetInstanceProcAddr(nullptr, #name);
    VKN_LOADER_FUNCTIONS(VKN_LOAD)
#undef VKN_LOAD
    return vkn.vkCreateInstance && vkn.vkEnumerateInstanceExtensionProperties;
}

// The driver library stays loaded for the process, like the loader itself:
// a later device does not reload it, and what the driver keeps for the
// process stays attributable to it at exit.
void PinDriver(void* device_function) {
    // dladdr finds the shared object holding a driver-resolved function. RTLD_NOLOAD only adds a
    // reference to it if it is already loaded, and RTLD_NODELETE keeps it mapped after any
    // dlclose.
    Dl_info info;
    if (device_function && dladdr(device_function, &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// What Qualify learned about one device. ChoosePhysicalDevice copies it into the device, and
// CreateLogicalDevice uses it to enable the optional features; the int32_t flags hold 0 or 1.
struct Candidate {
    VkPhysicalDevice physical;
    VkPhysicalDeviceProperties properties;
    uint32_t family;
    int32_t non_solid;
    uint64_t timestamp_mask;
    int32_t has_push_extension;
    int32_t standard_layout;
    int32_t scalar_layout;
    int32_t maintenance4;
};

// A device qualifies with Vulkan 1.3, swap chains, push descriptors, the
// features the back end records with, and a queue family that draws and
// presents to the surface.
bool Qualify(VknDevice* d, VkPhysicalDevice physical, Candidate* out) {
    VkPhysicalDeviceProperties props;
    vkn.vkGetPhysicalDeviceProperties(physical, &props);
    if (props.apiVersion < VK_API_VERSION_1_3) return false;
    uint32_t ext_count = 0;
    vkn.vkEnumerateDeviceExtensionProperties(physical, nullptr, &ext_count, nullptr);
    // At least one entry is allocated so a device with no extensions does not look like an
    // allocation failure.
    VkExtensionProperties* exts = (VkExtensionProperties*)calloc(ext_count ? ext_count : 1, sizeof *exts);
    if (!exts) return false;
    vkn.vkEnumerateDeviceExtensionProperties(physical, nullptr, &ext_count, exts);
    bool swapchain = HasExtension(exts, ext_count, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    bool push = HasExtension(exts, ext_count, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
    free(exts);
    // Push descriptors are core from Vulkan 1.4, so only older devices need the extension.
    if (!swapchain || (!push && props.apiVersion < VK_MAKE_API_VERSION(0, 1, 4, 0))) return false;

    VkPhysicalDeviceVulkan13Features f13 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features f12 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    f12.pNext = &f13;
    VkPhysicalDeviceFeatures2 features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &f12;
    // The query fills the whole pNext chain, features then f12 then f13, in one call.
    vkn.vkGetPhysicalDeviceFeatures2(physical, &features);
    if (!f13.dynamicRendering || !f13.synchronization2 || !f13.shaderDemoteToHelperInvocation ||
        !f12.timelineSemaphore || !f12.hostQueryReset)
        return false;

    uint32_t family_count = 0;
    vkn.vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, nullptr);
    // At most 16 families are read; given a smaller count, Vulkan writes only that many, so any
    // later families are never considered.
    if (family_count > 16) family_count = 16;
    VkQueueFamilyProperties families[16];
    vkn.vkGetPhysicalDeviceQueueFamilyProperties(physical, &family_count, families);
    // The first family that both draws and presents to the window's surface is taken; one queue
    // serves all work.
    for (uint32_t i = 0; i < family_count; i++) {
        if (!(families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
        VkBool32 present = VK_FALSE;
        vkn.vkGetPhysicalDeviceSurfaceSupportKHR(physical, i, d->surface, &present);
        if (!present) continue;
        out->physical = physical;
        out->properties = props;
        out->family = i;
        out->non_solid = features.features.fillModeNonSolid ? 1 : 0;
        uint32_t bits = families[i].timestampValidBits;
        // For example, 36 valid bits give (1 << 36) - 1. Shifting a 64-bit value by 64 is
        // undefined, so 64 bits map to all ones. Zero bits give 0, and then CreateFrameObjects
        // makes no query pool.
        out->timestamp_mask = bits >= 64 ? ~0ull : bits == 0 ? 0 : ((1ull << bits) - 1);
        out->has_push_extension = push ? 1 : 0;
        out->standard_layout = f12.uniformBufferStandardLayout ? 1 : 0;
        out->scalar_layout = f12.scalarBlockLayout ? 1 : 0;
        out->maintenance4 = f13.maintenance4 ? 1 : 0;
        return true;
    }
    return false;
}

// Discrete beats integrated, which beats any other type. Every score is nonzero, so any qualifying
// device beats the initial best of 0.
int Score(const VkPhysicalDeviceProperties& p) {
    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) return 3;
    if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU) return 2;
    return 1;
}

// A surface to draw the frame on: the swapchain or the shared-memory image.
bool HasTarget(const VknDevice* d) { return d->swapchain || VknShm_Ready(d); }

// Frees the shared-memory image, per-image views and semaphores, and the depth image, but keeps
// the swapchain so it can be passed as oldSwapchain. The depth attachment view may be the sampling
// view itself and is then destroyed once. The back buffer is only cleared because its image and
// views belong to the swapchain.
void DestroySwapchainViews(VknDevice* d) {
    VknShm_Release(d);
    for (uint32_t i = 0; i < d->image_count; i++) {
        if (d->swap_views[i]) vkn.vkDestroyImageView(d->device, d->swap_views[i], nullptr);
        if (d->render_finished[i]) vkn.vkDestroySemaphore(d->device, d->render_finished[i], nullptr);
        d->swap_views[i] = VK_NULL_HANDLE;
        d->render_finished[i] = VK_NULL_HANDLE;
    }
    d->image_count = 0;
    if (d->depth.attachment_view && d->depth.attachment_view != d->depth.sampling_view)
        vkn.vkDestroyImageView(d->device, d->depth.attachment_view, nullptr);
    if (d->depth.sampling_view) vkn.vkDestroyImageView(d->device, d->depth.sampling_view, nullptr);
    if (d->depth.image) vkn.vkDestroyImage(d->device, d->depth.image, nullptr);
    if (d->depth.memory.block >= 0) Vkn_MemFree(d, d->depth.memory.block, d->depth.memory.offset, d->depth.memory.size);
    memset(&d->depth, 0, sizeof d->depth);
    d->depth.memory.block = -1;
    memset(&d->back_buffer, 0, sizeof d->back_buffer);
    d->back_buffer.memory.block = -1;
}

// Windows made with SDL_WINDOW_VULKAN go through SDL; other windows work only on X11, through the
// Xlib surface function. Any other windowing system gets no surface.
int CreateSurface(VknDevice* d) {
    if (SDL_GetWindowFlags(d->window) & SDL_WINDOW_VULKAN)
        return SDL_Vulkan_CreateSurface(d->window, d->instance, &d->surface) ? 1 : 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(d->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    if (!g_create_xlib_surface) return 0;
    VkXlibSurfaceCreateInfoKHR ci = {VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    ci.dpy = info.info.x11.display;
    ci.window = info.info.x11.window;
    return g_create_xlib_surface(d->instance, &ci, nullptr, &d->surface) == VK_SUCCESS;
}

// The instance extensions the window's surface needs.
int SurfaceExtensions(SDL_Window* window, const char** names, uint32_t* count) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) {
        unsigned n = 0;
        // SDL's list is capped at 6 names so CreateInstance's 8-entry array keeps room for the
        // debug-utils extension.
        if (!SDL_Vulkan_GetInstanceExtensions(window, &n, nullptr) || n > 6) return 0;
        if (!SDL_Vulkan_GetInstanceExtensions(window, &n, names)) return 0;
        *count = n;
        return 1;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    names[0] = VK_KHR_SURFACE_EXTENSION_NAME;
    names[1] = VK_KHR_XLIB_SURFACE_EXTENSION_NAME;
    *count = 2;
    return 1;
}

}  // namespace

// Rebuilds the drawing target. It waits for the GPU, treats every submission as complete so
// Vkn_Collect releases retired resources, and drops the old views and depth image. A failure
// returns 0; the cases that can retry (a zero-sized window, failed creation) set needs_recreate so
// the next acquire or back-buffer request tries again.
int Vkn_CreateSwapchain(VknDevice* d) {
    if (d->device) vkn.vkDeviceWaitIdle(d->device);
    // After the idle wait every submitted serial has finished, so collection may free everything
    // it holds.
    d->completed_serial = d->submission_serial;
    Vkn_Collect(d);
    DestroySwapchainViews(d);

    if (d->shm) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(d->window, &w, &h);
        // A minimized window reports a zero size; nothing is built until it has pixels again.
        if (w < 1 || h < 1) {
            d->needs_recreate = 1;
            return 0;
        }
        if (VknShm_Build(d, w, h) && Vkn_CreateImg(d, &d->depth, w, h, d->depth_format, 1,
                                                   VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            d->swap_width = w;
            d->swap_height = h;
            d->acquired = -1;
            d->needs_recreate = 0;
            return 1;
        }
        // Shared memory ran out or the server refused it: the swapchain takes over.
        DestroySwapchainViews(d);
        VknShm_Close(d);
    }

    VkSurfaceCapabilitiesKHR caps;
    if (vkn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physical, d->surface, &caps) != VK_SUCCESS) return 0;
    VkExtent2D extent = caps.currentExtent;
    // A current extent of 0xFFFFFFFF means the swapchain decides the size, so the window's pixel
    // size is clamped into the surface's limits instead.
    if (extent.width == 0xFFFFFFFFu) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(d->window, &w, &h);
        extent.width = (uint32_t)(w < 0 ? 0 : w);
        extent.height = (uint32_t)(h < 0 ? 0 : h);
        if (extent.width < caps.minImageExtent.width) extent.width = caps.minImageExtent.width;
        if (extent.width > caps.maxImageExtent.width) extent.width = caps.maxImageExtent.width;
        if (extent.height < caps.minImageExtent.height) extent.height = caps.minImageExtent.height;
        if (extent.height > caps.maxImageExtent.height) extent.height = caps.maxImageExtent.height;
    }
    // The old swapchain is released, and 0 is returned with needs_recreate set, so
    // VKN_CreateDevice still returns a device for a window that has no area yet.
    if (extent.width == 0 || extent.height == 0) {
        if (d->swapchain) vkn.vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
        d->swapchain = VK_NULL_HANDLE;
        d->needs_recreate = 1;
        return 0;
    }

    uint32_t mode_count = 16;
    VkPresentModeKHR modes[16];
    // A failed query counts as no modes, which leaves FIFO, the one mode Vulkan requires every
    // surface to support.
    if (vkn.vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical, d->surface, &mode_count, modes) < 0) mode_count = 0;
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    if (!d->vsync_wanted) {
        bool immediate = false, mailbox = false;
        for (uint32_t i = 0; i < mode_count; i++) {
            if (modes[i] == VK_PRESENT_MODE_IMMEDIATE_KHR) immediate = true;
            if (modes[i] == VK_PRESENT_MODE_MAILBOX_KHR) mailbox = true;
        }
        // Without vsync, IMMEDIATE is preferred over MAILBOX, and FIFO is kept when neither is
        // offered.
        mode = immediate ? VK_PRESENT_MODE_IMMEDIATE_KHR : mailbox ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_FIFO_KHR;
    }

    // At least 3 images, more if the surface's minimum is higher, capped by a nonzero maximum (0
    // means no limit). For example, min 2 and max 8 give 3; min 2 and max 2 give 2.
    uint32_t image_count = caps.minImageCount > 3 ? caps.minImageCount : 3;
    if (caps.maxImageCount != 0 && caps.maxImageCount < image_count) image_count = caps.maxImageCount;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Transfer and sampled usage are added only where supported. VKN_BackBuffer and
    // Vkn_AcquireImage offer a sampling view only when SAMPLED made it in.
    usage |= caps.supportedUsageFlags &
             (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    d->swap_usage = usage;
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Without opaque compositing, the lowest supported alpha mode bit is used.
    if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) {
        for (uint32_t bit = 1; bit; bit <<= 1)
            if (caps.supportedCompositeAlpha & bit) {
                alpha = (VkCompositeAlphaFlagBitsKHR)bit;
                break;
            }
    }
    VkSwapchainCreateInfoKHR ci = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = d->surface;
    ci.minImageCount = image_count;
    ci.imageFormat = d->surface_format;
    ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = usage;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = alpha;
    ci.presentMode = mode;
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = d->swapchain;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult r = vkn.vkCreateSwapchainKHR(d->device, &ci, nullptr, &created);
    // The old swapchain is destroyed whether or not creation succeeded, so a failure leaves no
    // swapchain at all.
    if (d->swapchain) vkn.vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
    d->swapchain = r == VK_SUCCESS ? created : VK_NULL_HANDLE;
    if (r != VK_SUCCESS) {
        d->needs_recreate = 1;
        return 0;
    }

    uint32_t count = 0;
    vkn.vkGetSwapchainImagesKHR(d->device, d->swapchain, &count, nullptr);
    // Images beyond kVknMaxSwapImages are never fetched. The resulting VK_INCOMPLETE is positive,
    // so the check below accepts it.
    if (count > kVknMaxSwapImages) count = kVknMaxSwapImages;
    VkResult images = vkn.vkGetSwapchainImagesKHR(d->device, d->swapchain, &count, d->swap_images);
    if (images < 0) {
        d->needs_recreate = 1;
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        VkImageViewCreateInfo vi = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vi.image = d->swap_images[i];
        vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vi.format = d->surface_format;
        vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkSemaphoreCreateInfo si = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        // The count is raised before each creation so a later DestroySwapchainViews also frees the
        // views and semaphores of a partly built set.
        d->image_count = i + 1;
        if (vkn.vkCreateImageView(d->device, &vi, nullptr, &d->swap_views[i]) != VK_SUCCESS ||
            vkn.vkCreateSemaphore(d->device, &si, nullptr, &d->render_finished[i]) != VK_SUCCESS) {
            d->needs_recreate = 1;
            return 0;
        }
        // New images hold nothing yet. The layout is tracked per image across acquires so barriers
        // start from the right state.
        d->swap_layouts[i] = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    d->swap_width = (int32_t)extent.width;
    d->swap_height = (int32_t)extent.height;
    if (!Vkn_CreateImg(d, &d->depth, d->swap_width, d->swap_height, d->depth_format, 1,
                       VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        d->needs_recreate = 1;
        return 0;
    }
    // Only size and format are filled here; the image and views are set per frame by
    // Vkn_AcquireImage.
    memset(&d->back_buffer, 0, sizeof d->back_buffer);
    d->back_buffer.memory.block = -1;
    d->back_buffer.format = d->surface_format;
    d->back_buffer.width = d->swap_width;
    d->back_buffer.height = d->swap_height;
    d->back_buffer.levels = 1;
    d->acquired = -1;
    d->needs_recreate = 0;
    return 1;
}

// Returns 1 at once while an image is held. Otherwise the target is rebuilt first if it is missing
// or flagged; the open pass is ended and recorded work submitted before that, because the rebuild
// waits for the GPU and destroys the views.
int Vkn_AcquireImage(VknDevice* d) {
    if (d->acquired >= 0) return 1;
    if (d->lost) return 0;
    if (!HasTarget(d) || d->needs_recreate) {
        Vkn_FinishPassState(d);
        if (d->recording) Vkn_Submit(d, 0);
        if (!Vkn_CreateSwapchain(d)) return 0;
    }
    // The shared-memory path has a single image, always index 0.
    if (d->shm) {
        // The previous frame was waited for when it was presented.
        d->acquired = 0;
        return 1;
    }
    // Two acquire slots alternate. Waiting for the submission that last used this slot's semaphore
    // keeps it from being signaled again while still pending.
    Vkn_WaitSerial(d, d->acquire_serial[d->acquire_slot]);
    for (int attempt = 0; attempt < 2; attempt++) {
        uint32_t index = 0;
        // Waits at most two seconds; a timeout or any other error falls through to return 0.
        VkResult r = vkn.vkAcquireNextImageKHR(d->device, d->swapchain, 2000000000ull,
                                               d->image_available[d->acquire_slot], VK_NULL_HANDLE, &index);
        if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) {
            // A suboptimal swapchain still delivers a usable image; it is used for this frame and
            // rebuilt later.
            if (r == VK_SUBOPTIMAL_KHR) d->needs_recreate = 1;
            d->acquired = (int32_t)index;
            d->acquire_wait_pending = 1;
            d->back_buffer.image = d->swap_images[index];
            d->back_buffer.attachment_view = d->swap_views[index];
            d->back_buffer.sampling_view = (d->swap_usage & VK_IMAGE_USAGE_SAMPLED_BIT) ? d->swap_views[index] : VK_NULL_HANDLE;
            d->back_buffer.layout = d->swap_layouts[index];
            return 1;
        }
        // An out-of-date swapchain is rebuilt and acquired once more; a second out-of-date result
        // gives up and returns 0.
        if (r == VK_ERROR_OUT_OF_DATE_KHR && attempt == 0) {
            Vkn_FinishPassState(d);
            if (d->recording) Vkn_Submit(d, 0);
            if (!Vkn_CreateSwapchain(d)) return 0;
            continue;
        }
        if (r == VK_ERROR_DEVICE_LOST) Vkn_MarkLost(d);
        return 0;
    }
    return 0;
}

namespace {

// The window must be one a Vulkan surface can be made for, and the loader
// must offer Vulkan 1.3.
bool CheckWindowAndLoader(SDL_Window* window, char* error, int error_size) {
    if (!window) {
        SetError(error, error_size, "Pencerenin yerel tutamaci alinamadi.");
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    bool vulkan_window = (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) != 0;
    if (!vulkan_window && (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)) {
        SetError(error, error_size, "Pencerenin yerel tutamaci alinamadi.");
        return false;
    }
    if (!LoadLoader()) {
        SetError(error, error_size, "libvulkan.so.1 yok (ekran karti surucusu Vulkan vermiyor).");
        return false;
    }
    // A loader without vkEnumerateInstanceVersion only offers Vulkan 1.0 and is refused like an
    // old one.
    uint32_t version = 0;
    if (!vkn.vkEnumerateInstanceVersion || vkn.vkEnumerateInstanceVersion(&version) != VK_SUCCESS ||
        version < VK_API_VERSION_1_3) {
        SetError(error, error_size, "Vulkan 1.3 yok (surucu eski).");
        return false;
    }
    return true;
}

// With KST_GPU_DEBUG=1: the validation layer when installed, and whether the
// debug-utils extension is there for its messages.
void FindValidation(const char** layer, uint32_t* layer_count, bool* debug_utils) {
    *layer_count = 0;
    *debug_utils = false;
    // Without KST_GPU_DEBUG=1, no layer or messenger is enabled. Otherwise the layer and the
    // debug-utils extension are looked for separately, since either may be present without the
    // other.
    if (!DebugWanted()) return;
    uint32_t n = 0;
    vkn.vkEnumerateInstanceLayerProperties(&n, nullptr);
    VkLayerProperties* list = (VkLayerProperties*)calloc(n ? n : 1, sizeof *list);
    if (list) {
        vkn.vkEnumerateInstanceLayerProperties(&n, list);
        for (uint32_t i = 0; i < n && !*layer_count; i++) {
            if (strcmp(list[i].layerName, "VK_LAYER_KHRONOS_validation") != 0) continue;
            *layer = "VK_LAYER_KHRONOS_validation";
            *layer_count = 1;
        }
        free(list);
    }
    if (!*layer_count) fprintf(stderr, "[GPU Vulkan] KST_GPU_DEBUG: dogrulama katmani kurulu degil\n");
    uint32_t e = 0;
    vkn.vkEnumerateInstanceExtensionProperties(nullptr, &e, nullptr);
    VkExtensionProperties* exts = (VkExtensionProperties*)calloc(e ? e : 1, sizeof *exts);
    if (exts) {
        vkn.vkEnumerateInstanceExtensionProperties(nullptr, &e, exts);
        *debug_utils = HasExtension(exts, e, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        free(exts);
    }
}

// Only warnings and errors are asked for. The device is the user data, so DebugMessage counts per
// device. The struct is returned by value because CreateInstance needs one for the instance chain
// and one for the persistent messenger.
VkDebugUtilsMessengerCreateInfoEXT MessengerInfo(VknDevice* d) {
    VkDebugUtilsMessengerCreateInfoEXT mi = {VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    mi.pfnUserCallback = DebugMessage;
    mi.pUserData = d;
    return mi;
}

// The instance with its surface extensions and, when asked for, validation
// and its messenger; then the instance-level functions.
bool CreateInstance(VknDevice* d, char* error, int error_size) {
    const char* layers[1];
    uint32_t layer_count = 0;
    bool debug_utils = false;
    FindValidation(layers, &layer_count, &debug_utils);

    VkApplicationInfo app = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Vesk";
    app.pEngineName = "Vesk Engine";
    app.apiVersion = VK_API_VERSION_1_3;
    // Up to 6 surface extensions from SDL or 2 for Xlib, plus debug utils.
    const char* extensions[8];
    uint32_t extension_count = 0;
    if (!SurfaceExtensions(d->window, extensions, &extension_count)) {
        SetError(error, error_size, "Pencerenin yerel tutamaci alinamadi.");
        return false;
    }
    if (debug_utils) extensions[extension_count++] = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
    VkInstanceCreateInfo ici = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = extension_count;
    ici.ppEnabledExtensionNames = extensions;
    ici.enabledLayerCount = layer_count;
    ici.ppEnabledLayerNames = layers;
    // Chained into the instance, the messenger also hears what creating and
    // destroying the instance itself reports.
    VkDebugUtilsMessengerCreateInfoEXT instance_messenger = MessengerInfo(d);
    if (debug_utils) ici.pNext = &instance_messenger;
    d->validation_layer = layer_count ? 1 : 0;
    if (vkn.vkCreateInstance(&ici, nullptr, &d->instance) != VK_SUCCESS) {
        d->instance = VK_NULL_HANDLE;
        SetError(error, error_size, "Vulkan ornegi olusturulamadi.");
        return false;
    }
// Instance-level functions must be resolved through the created instance.
#define VKN_LOAD(name) vkn.name = (PFN_##name)vkn.vkGetInstanceProcAddr(d->instance, #name);
    VKN_INSTANCE_FUNCTIONS(VKN_LOAD)
#undef VKN_LOAD
    g_create_xlib_surface =
        (PFN_vkCreateXlibSurfaceKHR)vkn.vkGetInstanceProcAddr(d->instance, "vkCreateXlibSurfaceKHR");
    if (!vkn.vkCreateDevice || !vkn.vkGetDeviceProcAddr || !vkn.vkDestroySurfaceKHR) {
        SetError(error, error_size, "Vulkan fonksiyonlari yuklenemedi.");
        return false;
    }
    // A failed messenger is not fatal; VKN_ValidationActive then reports 0.
    if (debug_utils && vkn.vkCreateDebugUtilsMessengerEXT) {
        VkDebugUtilsMessengerCreateInfoEXT mi = MessengerInfo(d);
        if (vkn.vkCreateDebugUtilsMessengerEXT(d->instance, &mi, nullptr, &d->messenger) != VK_SUCCESS)
            d->messenger = VK_NULL_HANDLE;
    }
    return true;
}

// The window's surface and the best qualifying physical device for it.
// A CPU rasteriser fills megabytes of bin memory a frame from its own
// threads and frees it when the frame is drawn; with the allocator's default
// trimming those pages go back to the system and are faulted in again every
// frame. Keeping up to 64 MB of freed heap mapped spares that.
void KeepFreedHeapMapped() {
    // Applied once per process; 64 << 20 is 67,108,864 bytes of freed heap that glibc's malloc
    // keeps before giving memory back.
    static bool done = false;
    if (done) return;
    done = true;
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// The surface is created first because Qualify needs it to test presentation. Up to 16 devices are
// examined, and a tie keeps the earlier one. Without a surface no device qualifies, and the same
// error is reported.
bool ChoosePhysicalDevice(VknDevice* d, Candidate* chosen, char* error, int error_size) {
    int best = 0;
    if (CreateSurface(d)) {
        uint32_t n = 16;
        VkPhysicalDevice list[16];
        if (vkn.vkEnumeratePhysicalDevices(d->instance, &n, list) < 0) n = 0;
        for (uint32_t i = 0; i < n && i < 16; i++) {
            Candidate c = {};
            if (!Qualify(d, list[i], &c)) continue;
            int s = Score(c.properties);
            if (s > best) {
                best = s;
                *chosen = c;
            }
        }
    } else {
        // Cleared so VKN_DestroyDevice does not destroy a surface that was never made.
        d->surface = VK_NULL_HANDLE;
    }
    if (!best) {
        SetError(error, error_size, "Uygun Vulkan cihazi yok (Vulkan 1.3, push descriptor, pencereye sunum gerekli).");
        return false;
    }
    d->physical = chosen->physical;
    d->properties = chosen->properties;
    d->queue_family = chosen->family;
    d->wireframe_supported = chosen->non_solid;
    d->timestamp_mask = chosen->timestamp_mask;
    vkn.vkGetPhysicalDeviceMemoryProperties(d->physical, &d->memory_properties);
    // A CPU device type marks a software rasteriser, the case the heap setting above is for.
    if (d->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) KeepFreedHeapMapped();
    return true;
}

// The logical device with the features the back end records with, its
// functions and its one queue.
bool CreateLogicalDevice(VknDevice* d, const Candidate& chosen, char* error, int error_size) {
    float priority = 1.0f;
    VkDeviceQueueCreateInfo qi = {VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = d->queue_family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features f13 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    f13.shaderDemoteToHelperInvocation = VK_TRUE;
    // Vertex shaders may write outputs the pixel shader does not read, as
    // the engine's HLSL conventions allow.
    f13.maintenance4 = chosen.maintenance4 ? VK_TRUE : VK_FALSE;
    VkPhysicalDeviceVulkan12Features f12 = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    f12.pNext = &f13;
    f12.timelineSemaphore = VK_TRUE;
    f12.hostQueryReset = VK_TRUE;
    // Constant buffers use Direct3D's packing (a scalar may follow an array
    // in its last row), which needs the relaxed layouts where offered.
    f12.uniformBufferStandardLayout = chosen.standard_layout ? VK_TRUE : VK_FALSE;
    f12.scalarBlockLayout = chosen.scalar_layout ? VK_TRUE : VK_FALSE;
    VkPhysicalDeviceFeatures2 features = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    features.pNext = &f12;
    features.features.fillModeNonSolid = chosen.non_solid ? VK_TRUE : VK_FALSE;
    const char* device_extensions[2] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    VkDeviceCreateInfo dci = {VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.pNext = &features;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qi;
    // The push-descriptor extension is listed second so a count of 1 leaves it out when push
    // descriptors are core.
    dci.enabledExtensionCount = chosen.has_push_extension ? 2 : 1;
    dci.ppEnabledExtensionNames = device_extensions;
    if (vkn.vkCreateDevice(d->physical, &dci, nullptr, &d->device) != VK_SUCCESS) {
        d->device = VK_NULL_HANDLE;
        SetError(error, error_size, "Vulkan cihazi olusturulamadi.");
        return false;
    }
    const char* missing = nullptr;
// Every device function is resolved. The last one that fails is named in the error, and any
// failure aborts creation.
#define VKN_LOAD(name)                                                        \
    vkn.name = (PFN_##name)vkn.vkGetDeviceProcAddr(d->device, #name);         \
    if (!vkn.name) missing = #name;
    VKN_DEVICE_FUNCTIONS(VKN_LOAD)
#undef VKN_LOAD
    vkn.vkCmdPushDescriptorSet = (PFN_vkCmdPushDescriptorSetKHR)vkn.vkGetDeviceProcAddr(
        d->device, chosen.has_push_extension ? "vkCmdPushDescriptorSetKHR" : "vkCmdPushDescriptorSet");
    if (!missing && !vkn.vkCmdPushDescriptorSet) missing = "vkCmdPushDescriptorSet";
    if (missing) {
        char text[160];
        snprintf(text, sizeof text, "Vulkan cihaz fonksiyonu yok: %s", missing);
        SetError(error, error_size, "%s", text);
        return false;
    }
    // vkCmdDraw is resolved by the device, so its address lies in the driver library, which
    // PinDriver then keeps loaded.
    PinDriver((void*)vkn.vkCmdDraw);
    vkn.vkGetDeviceQueue(d->device, d->queue_family, 0, &d->queue);
    // Nanoseconds per timestamp tick, taken from the device limits.
    d->timestamp_period = (double)d->properties.limits.timestampPeriod;
    return true;
}

// The depth format and an 8-bit presentation format of the surface.
bool ChooseFormats(VknDevice* d, char* error, int error_size) {
    VkFormatProperties fp;
    // D24 with stencil is used when optimal tiling supports both depth-stencil attachment and
    // sampling; otherwise D32 float with stencil is used.
    vkn.vkGetPhysicalDeviceFormatProperties(d->physical, VK_FORMAT_D24_UNORM_S8_UINT, &fp);
    VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    d->depth_format = (fp.optimalTilingFeatures & needed) == needed ? VK_FORMAT_D24_UNORM_S8_UINT
                                                                     : VK_FORMAT_D32_SFLOAT_S8_UINT;

    uint32_t format_count = 64;
    VkSurfaceFormatKHR formats[64];
    // Up to 64 formats are read, and only sRGB-nonlinear ones count. RGBA8 is preferred when both
    // it and BGRA8 are offered.
    if (vkn.vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical, d->surface, &format_count, formats) < 0) format_count = 0;
    bool rgba = false, bgra = false;
    for (uint32_t i = 0; i < format_count; i++) {
        if (formats[i].colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
        if (formats[i].format == VK_FORMAT_R8G8B8A8_UNORM) rgba = true;
        if (formats[i].format == VK_FORMAT_B8G8R8A8_UNORM) bgra = true;
    }
    if (!rgba && !bgra) {
        SetError(error, error_size, "Pencere icin RGBA8 / BGRA8 sunum bicimi yok.");
        return false;
    }
    d->surface_format = rgba ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_B8G8R8A8_UNORM;
    return true;
}

// What every frame records with: the timeline, acquire semaphores, command
// pools and buffers, samplers, the pipeline cache, a zeroed chunk, the dummy
// texture and, where timestamps work, the timer queries.
bool CreateFrameObjects(VknDevice* d, char* error, int error_size) {
    // Each step runs only while every earlier one succeeded. Handles made before a failure are
    // released by VKN_DestroyDevice when VKN_CreateDevice fails.
    bool objects = true;
    VkSemaphoreTypeCreateInfo sti = {VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    sti.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    sti.initialValue = 0;
    VkSemaphoreCreateInfo tsi = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    tsi.pNext = &sti;
    objects = objects && vkn.vkCreateSemaphore(d->device, &tsi, nullptr, &d->timeline) == VK_SUCCESS;
    VkSemaphoreCreateInfo bsi = {VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // One binary semaphore for each of the two acquire slots Vkn_AcquireImage alternates between.
    for (int i = 0; i < 2 && objects; i++)
        objects = vkn.vkCreateSemaphore(d->device, &bsi, nullptr, &d->image_available[i]) == VK_SUCCESS;
    for (int i = 0; i < kVknFrameSlots && objects; i++) {
        VkCommandPoolCreateInfo pi = {VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Each frame slot gets a transient pool with two primary buffers, the first for uploads
        // and the second for the main work.
        pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pi.queueFamilyIndex = d->queue_family;
        objects = vkn.vkCreateCommandPool(d->device, &pi, nullptr, &d->frames[i].pool) == VK_SUCCESS;
        if (!objects) break;
        VkCommandBufferAllocateInfo ai = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = d->frames[i].pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 2;
        VkCommandBuffer buffers[2];
        objects = vkn.vkAllocateCommandBuffers(d->device, &ai, buffers) == VK_SUCCESS;
        d->frames[i].upload = buffers[0];
        d->frames[i].main = buffers[1];
    }
    objects = objects && Vkn_CreateSamplers(d);
    if (objects) {
        VkPipelineCacheCreateInfo ci = {VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        objects = vkn.vkCreatePipelineCache(d->device, &ci, nullptr, &d->pipeline_cache) == VK_SUCCESS;
    }
    if (objects) {
        // A 64 KB chunk is zeroed once on the host.
        objects = Vkn_ChunkAlloc(d, 65536, &d->zero_chunk) != 0;
        if (objects) memset(Vkn_ChunkPointer(d, d->zero_chunk), 0, 65536);
    }
    if (objects) {
        // A 1x1 RGBA texture is created and cleared.
        objects = Vkn_CreateImg(d, &d->dummy, 1, 1, VK_FORMAT_R8G8B8A8_UNORM, 1,
                                VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT) &&
                  Vkn_ClearNew(d, &d->dummy);
    }
    if (!objects) {
        SetError(error, error_size, "Vulkan nesneleri olusturulamadi.");
        return false;
    }
    // Two queries per timer slot, reset from the host, which hostQueryReset from Qualify allows. A
    // failed pool only leaves GPU timing off.
    if (d->timestamp_mask) {
        VkQueryPoolCreateInfo qpi = {VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        qpi.queryType = VK_QUERY_TYPE_TIMESTAMP;
        qpi.queryCount = 2 * kVknTimerSlots;
        if (vkn.vkCreateQueryPool(d->device, &qpi, nullptr, &d->query_pool) == VK_SUCCESS)
            vkn.vkResetQueryPool(d->device, d->query_pool, 0, 2 * kVknTimerSlots);
        else d->query_pool = VK_NULL_HANDLE;
    }
    return true;
}

}  // namespace

// The record starts zeroed; fields whose "none" value is -1 are set explicitly before anything can
// fail. Setup steps run in order, and any failure destroys the partial device.
GPUDevice* VKN_CreateDevice(SDL_Window* window, char* error, int error_size) {
    if (!CheckWindowAndLoader(window, error, error_size)) return nullptr;
    VknDevice* d = (VknDevice*)calloc(1, sizeof(VknDevice));
    if (!d) return nullptr;
    d->window = window;
    d->acquired = -1;
    d->current_page = -1;
    d->zero_chunk.page = -1;
    d->dummy.memory.block = -1;
    d->back_buffer.memory.block = -1;
    d->depth.memory.block = -1;
    d->vsync_wanted = 1;

    Candidate chosen = {};
    if (!CreateInstance(d, error, error_size) || !ChoosePhysicalDevice(d, &chosen, error, error_size) ||
        !CreateLogicalDevice(d, chosen, error, error_size) || !ChooseFormats(d, error, error_size) ||
        !CreateFrameObjects(d, error, error_size)) {
        VKN_DestroyDevice((GPUDevice*)d);
        return nullptr;
    }
    VknShm_Open(d);
    const char* give_up = getenv(GPU_GIVE_UP_AT_WAIT_ENV);
    // Unset or non-numeric values give 0.
    d->give_up_at_wait = give_up ? atol(give_up) : 0;
    // 60 Hz is assumed when the display mode is unknown; PaceFrames divides by this rate.
    d->refresh_rate = 60.0f;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        d->refresh_rate = (float)mode.refresh_rate;

    // Only a failure that left nothing to retry is fatal. A zero-sized window leaves
    // needs_recreate set, and the device is still returned.
    if (!Vkn_CreateSwapchain(d) && !d->swapchain && !d->needs_recreate) {
        SetError(error, error_size, "Vulkan swapchain'i kurulamadi.");
        VKN_DestroyDevice((GPUDevice*)d);
        return nullptr;
    }
    uint32_t api = d->properties.apiVersion;
    // Vulkan packs the major version in bits 22 to 28 and the minor version in bits 12 to 21, so
    // an apiVersion of 1.3.x prints as 1.3.
    printf("[GPU] Vulkan: %s (surucu %u.%u)\n", d->properties.deviceName, (api >> 22) & 0x7F, (api >> 12) & 0x3FF);
    return (GPUDevice*)d;
}

int VKN_ValidationActive(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    // True only when the layer was found and the persistent messenger was created.
    return d && d->validation_layer && d->messenger ? 1 : 0;
}

int VKN_ValidationMessageCount(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    // Messages for this device alone.
    return d ? d->validation_errors + d->validation_warnings : 0;
}

// Includes messages from creating and destroying instances, which no device count covers.
int VKN_ValidationMessageTotal() { return g_validation_total.load(); }

// Creating a device from existing native handles is not offered, and the backend asks for no extra
// window flags; CreateSurface handles windows without SDL_WINDOW_VULKAN through Xlib.
GPUDevice* VKN_CreateDeviceShared(void*, void*) { return nullptr; }
uint64_t VKN_WindowFlags() { return 0; }

// Safe on a partly created device because every handle is checked before use. Order matters:
// pending work is submitted and waited for, swapchain objects go before collection, and a
// completed serial of all ones lets Vkn_Collect free every retired resource regardless of serial.
// Device memory goes before the device, and the surface and messenger before the instance.
void VKN_DestroyDevice(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    if (!d) return;
    if (d->device) {
        Vkn_FinishPassState(d);
        if (d->recording) Vkn_Submit(d, 0);
        vkn.vkDeviceWaitIdle(d->device);
        DestroySwapchainViews(d);
        VknShm_Close(d);
        if (d->swapchain) vkn.vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
        d->swapchain = VK_NULL_HANDLE;
        Vkn_DestroyImg(d, &d->dummy);
        d->completed_serial = ~0ull;
        Vkn_Collect(d);
        if (d->query_pool) vkn.vkDestroyQueryPool(d->device, d->query_pool, nullptr);
        if (d->pipeline_cache) vkn.vkDestroyPipelineCache(d->device, d->pipeline_cache, nullptr);
        for (VkSampler s : d->samplers)
            if (s) vkn.vkDestroySampler(d->device, s, nullptr);
        for (VknFrame& f : d->frames)
            if (f.pool) vkn.vkDestroyCommandPool(d->device, f.pool, nullptr);
        for (VkSemaphore s : d->image_available)
            if (s) vkn.vkDestroySemaphore(d->device, s, nullptr);
        if (d->timeline) vkn.vkDestroySemaphore(d->device, d->timeline, nullptr);
        Vkn_DestroyMemory(d);
        vkn.vkDestroyDevice(d->device, nullptr);
    }
    for (int k = 0; k < kVknChunkClasses; k++) free(d->free_chunks[k]);
    free(d->pages);
    free(d->blocks);
    free(d->retire);
    if (d->instance) {
        if (d->surface) vkn.vkDestroySurfaceKHR(d->instance, d->surface, nullptr);
        if (d->messenger && vkn.vkDestroyDebugUtilsMessengerEXT)
            vkn.vkDestroyDebugUtilsMessengerEXT(d->instance, d->messenger, nullptr);
        if (d->validation_errors || d->validation_warnings)
            fprintf(stderr, "[GPU Vulkan] dogrulama: %d hata, %d uyari\n", d->validation_errors, d->validation_warnings);
        vkn.vkDestroyInstance(d->instance, nullptr);
    }
    free(d);
}

void VKN_ResizeBackBuffer(GPUDevice* device, int width, int height) {
    VknDevice* d = Vkn(device);
    // Non-positive sizes are ignored, and an unchanged size with a live target is a no-op.
    if (!d || width < 1 || height < 1) return;
    if (HasTarget(d) && width == d->swap_width && height == d->swap_height) return;
    d->needs_recreate = 1;
    // While an image is held or the device is lost, the size change is only flagged; the rebuild
    // happens at the next acquire or back-buffer request.
    if (d->acquired >= 0 || d->lost) return;
    Vkn_FinishPassState(d);
    if (d->recording) Vkn_Submit(d, 0);
    Vkn_CreateSwapchain(d);
}

// Returns an empty target when the device is lost or no target can be built. While an image is
// held it does not rebuild, even if flagged, so the frame keeps a valid image.
GPURenderTarget VKN_BackBuffer(GPUDevice* device) {
    GPURenderTarget t = {};
    VknDevice* d = Vkn(device);
    if (!d || d->lost) return t;
    if (d->acquired >= 0) {
        if (!HasTarget(d)) return t;
    } else if (!HasTarget(d) || d->needs_recreate) {
        Vkn_FinishPassState(d);
        if (d->recording) Vkn_Submit(d, 0);
        Vkn_CreateSwapchain(d);
        if (!HasTarget(d)) return t;
    }
    t.color = &d->back_buffer;
    t.depth = &d->depth;
    t.width = d->swap_width;
    t.height = d->swap_height;
    t.color_view = (d->swap_usage & VK_IMAGE_USAGE_SAMPLED_BIT) ? &d->back_buffer : nullptr;
    return t;
}

namespace {
void PaceFrames(VknDevice* d, int interval, int paced_from);
}

void VKN_Present(GPUDevice* device, int interval) {
    VknDevice* d = Vkn(device);
    if (!d) return;
    // Any positive interval means vsync. A change rebuilds the swapchain with another present mode
    // at the next acquire.
    int want = interval > 0 ? 1 : 0;
    if (want != d->vsync_wanted) {
        d->vsync_wanted = want;
        d->needs_recreate = 1;
    }
    Vkn_FinishPassState(d);
    // Without an acquired image the recorded work is still submitted. Without any target, a 20 ms
    // sleep keeps a minimized window from spinning.
    if (d->acquired < 0 || d->lost) {
        Vkn_Submit(d, 0);
        if (!HasTarget(d)) SDL_Delay(20);
        return;
    }
    if (d->shm) {
        VknShm_Present(d);
        d->acquired = -1;
        PaceFrames(d, interval, 1);
        return;
    }
    VknFrame* frame = Vkn_Recording(d);
    Vkn_EndRendering(d);
    if (d->back_buffer.layout != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR) {
        Vkn_BarrierMips(frame->main, &d->back_buffer, 0, 1, d->back_buffer.layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
        d->back_buffer.layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    }
    // The image's layout is remembered so its next acquire starts barriers from PRESENT_SRC.
    d->swap_layouts[d->acquired] = d->back_buffer.layout;
    Vkn_Submit(d, 1);
    if (!d->lost) {
        uint32_t index = (uint32_t)d->acquired;
        VkPresentInfoKHR pi = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &d->render_finished[index];
        pi.swapchainCount = 1;
        pi.pSwapchains = &d->swapchain;
        pi.pImageIndices = &index;
        VkResult r = vkn.vkQueuePresentKHR(d->queue, &pi);
        if (r == VK_SUBOPTIMAL_KHR || r == VK_ERROR_OUT_OF_DATE_KHR) d->needs_recreate = 1;
        else if (r == VK_ERROR_DEVICE_LOST) Vkn_MarkLost(d);
    }
    // This slot's next acquire waits for this submission, which covers the semaphore it consumed.
    d->acquire_serial[d->acquire_slot] = d->submission_serial;
    d->acquired = -1;
    d->back_buffer.image = VK_NULL_HANDLE;
    d->back_buffer.attachment_view = VK_NULL_HANDLE;
    d->back_buffer.sampling_view = VK_NULL_HANDLE;
    // Flips between the two acquire semaphores.
    d->acquire_slot ^= 1;
    PaceFrames(d, interval, 2);
}

namespace {

// Sleeps out the rest of `interval` refreshes since the last present. The
// swapchain's FIFO mode already waits one refresh, so it paces from 2; the
// shared-memory path has no vsync and paces from 1.
void PaceFrames(VknDevice* d, int interval, int paced_from) {
    // With interval 2 at 60 Hz the period is 2 * 1e9 / 60 = 33,333,333 ns. Ten milliseconds after
    // the last present it sleeps about 33.33 - 1 - 10 = 22.33 ms, waking 1 ms early. The interval
    // is capped at 4 refreshes. The first call only records the time.
    uint64_t now = NowNS();
    if (interval >= paced_from && d->refresh_rate > 0 && d->last_present_ns) {
        int n = interval < 4 ? interval : 4;
        uint64_t period = (uint64_t)((double)n * 1e9 / d->refresh_rate);
        if (now + 1000000ull < d->last_present_ns + period) {
            SleepNS(d->last_present_ns + period - 1000000ull - now);
            now = NowNS();
        }
    }
    d->last_present_ns = now;
}

int VKN_DeviceLost(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    // Becomes nonzero once Vkn_MarkLost has run, whether the loss was reported or requested.
    return d && d->lost;
}

void VKN_LoseDevice(GPUDevice* device) {
    VknDevice* d = Vkn(device);
    // Marks the device lost on request; repeated calls do nothing.
    if (!d || d->lost) return;
    fprintf(stderr, "[GPU Vulkan] cihaz kayip sayildi (istenen kayip)\n");
    Vkn_MarkLost(d);
}

}  // namespace

// Positional aggregate initialization, so the entries must keep the field order of GPUBackend's
// declaration.
const GPUBackend gpu_backend_VKN = {
    "VKN",
    VKN_CreateDevice,
    VKN_CreateDeviceShared,
    VKN_WindowFlags,
    VKN_DestroyDevice,
    VKN_ResizeBackBuffer,
    VKN_BackBuffer,
    VKN_Present,
    VKN_WaitFrame,
    VKN_TimerBegin,
    VKN_TimerEnd,
    VKN_TimerPoll,
    VKN_CreateBuffer,
    VKN_DestroyBuffer,
    VKN_BufferSize,
    VKN_MapBuffer,
    VKN_UnmapBuffer,
    VKN_CreateTexture,
    VKN_CreateTextureEx,
    VKN_CreateDynamicTexture,
    VKN_UpdateTexture,
    VKN_ReplaceTexture,
    VKN_DestroyTexture,
    VKN_TextureNative,
    VKN_CreateRenderTexture,
    VKN_CreateRenderTextureEx,
    VKN_CreateRenderTextureFormat,
    VKN_RenderTextureTarget,
    VKN_TextureSize,
    VKN_CreatePipeline,
    VKN_CompileCheck,
    VKN_DestroyPipeline,
    VKN_BeginPass,
    VKN_SetViewport,
    VKN_Clear,
    VKN_SetPipeline,
    VKN_SetStencilRef,
    VKN_SetVertexBuffer,
    VKN_SetIndexBuffer,
    VKN_SetUniformBuffer,
    VKN_SetTexture,
    VKN_SetTextureWrap,
    VKN_SetDepthTexture,
    VKN_DrawIndexed,
    VKN_Draw,
    VKN_SetTargetTexture,
    VKN_EndPass,
    VKN_ReadPixels,
    VKN_DeviceLost,
    VKN_LoseDevice,
};
