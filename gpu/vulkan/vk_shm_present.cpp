// Presenting a CPU Vulkan device's frames on an X11 window through MIT-SHM.
// A software driver's swapchain sends every frame's pixels over the X socket;
// here the frame is copied into a mapped buffer once and the X server reads
// it from shared memory. Anything unusual (no X11 window, no extension, an
// odd visual, a failed attach) leaves the normal swapchain in charge.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/display_watch.h"
#include "gpu/vulkan/vk_internal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

struct VknShmPresent {
    Display* display;
    Window window;
    Visual* visual;
    int depth;
    GC gc;
    XImage* image;
    XShmSegmentInfo segment;
    int attached;
    VknChunk readback;
    int32_t width, height;
    VkFormat swapchain_format;  // the surface's own format, for the fallback
};

namespace {

int g_attach_failed = 0;

int RecordAttachError(Display*, XErrorEvent*) {
    g_attach_failed = 1;
    return 0;
}

void DropImage(VknShmPresent* s) {
    if (s->attached) {
        XShmDetach(s->display, &s->segment);
        XSync(s->display, False);
    }
    if (s->image) XDestroyImage(s->image);  // frees the XImage only: data belongs to the segment
    if (s->segment.shmaddr && s->segment.shmaddr != (char*)-1) shmdt(s->segment.shmaddr);
    s->image = nullptr;
    s->attached = 0;
    memset(&s->segment, 0, sizeof s->segment);
}

// A shared 32-bit image of the window's size that the server has attached.
int MakeImage(VknShmPresent* s, int width, int height) {
    s->image = XShmCreateImage(s->display, s->visual, (unsigned)s->depth, ZPixmap, nullptr, &s->segment,
                               (unsigned)width, (unsigned)height);
    if (!s->image) return 0;
    if (s->image->bits_per_pixel != 32 || s->image->byte_order != LSBFirst) {
        DropImage(s);
        return 0;
    }
    size_t bytes = (size_t)s->image->bytes_per_line * (size_t)height;
    s->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s->segment.shmid < 0) {
        DropImage(s);
        return 0;
    }
    s->segment.shmaddr = (char*)shmat(s->segment.shmid, nullptr, 0);
    s->image->data = s->segment.shmaddr;
    s->segment.readOnly = True;
    int attached = 0;
    if (s->segment.shmaddr != (char*)-1) {
        XSync(s->display, False);
        g_attach_failed = 0;
        int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(RecordAttachError);
        Status ok = XShmAttach(s->display, &s->segment);
        XSync(s->display, False);
        XSetErrorHandler(previous);
        attached = ok && !g_attach_failed;
    }
    // Marked for removal now, so the segment goes away with the last user
    // even when the process dies.
    shmctl(s->segment.shmid, IPC_RMID, nullptr);
    s->attached = attached;
    if (!attached) {
        s->image->data = nullptr;
        DropImage(s);
        return 0;
    }
    return 1;
}

}  // namespace

int VknShm_Open(VknDevice* d) {
    if (d->properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) return 0;
    const char* off = getenv("KST_GPU_SHM_PRESENT");
    if (off && off[0] == '0') return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(d->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    Window window = info.info.x11.window;
    if (!info.info.x11.display || !window) return 0;
    // A connection of our own: the window's may be in use on another thread.
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (!display) return 0;
    Platform_WatchDisplay(display);
    XWindowAttributes attributes;
    if (!XShmQueryExtension(display) || !XGetWindowAttributes(display, window, &attributes) || !attributes.visual) {
        Platform_ForgetDisplay(display);
        XCloseDisplay(display);
        return 0;
    }
    // The frame is written as B8G8R8A8, which is the X server's 24-bit
    // TrueColor pixel in little-endian memory.
    const Visual* v = attributes.visual;
    VknShmPresent* s = nullptr;
    if (attributes.depth == 24 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF)
        s = (VknShmPresent*)calloc(1, sizeof *s);
    if (!s) {
        Platform_ForgetDisplay(display);
        XCloseDisplay(display);
        return 0;
    }
    s->display = display;
    s->window = window;
    s->visual = attributes.visual;
    s->depth = attributes.depth;
    s->readback.page = -1;
    // A probe image tells whether the server can attach our segments at all
    // (it cannot when it runs on another machine).
    int probe = MakeImage(s, 1, 1);
    DropImage(s);
    s->gc = probe ? XCreateGC(display, window, 0, nullptr) : nullptr;
    if (!s->gc) {
        Platform_ForgetDisplay(display);
        XCloseDisplay(display);
        free(s);
        return 0;
    }
    s->swapchain_format = d->surface_format;
    d->shm = s;
    d->surface_format = VK_FORMAT_B8G8R8A8_UNORM;
    return 1;
}

void VknShm_Release(VknDevice* d) {
    VknShmPresent* s = d->shm;
    if (!s) return;
    DropImage(s);
    if (s->readback.page >= 0) Vkn_RetireChunk(d, d->submission_serial, s->readback);
    s->readback.page = -1;
    if (d->back_buffer.image) Vkn_DestroyImg(d, &d->back_buffer);
    s->width = s->height = 0;
}

void VknShm_Close(VknDevice* d) {
    VknShmPresent* s = d->shm;
    if (!s) return;
    VknShm_Release(d);
    XFreeGC(s->display, s->gc);
    Platform_ForgetDisplay(s->display);
    XCloseDisplay(s->display);
    d->surface_format = s->swapchain_format;
    free(s);
    d->shm = nullptr;
}

int VknShm_Build(VknDevice* d, int width, int height) {
    VknShmPresent* s = d->shm;
    VknShm_Release(d);
    if (!MakeImage(s, width, height)) return 0;
    if (!Vkn_ChunkAlloc(d, (uint64_t)width * (uint64_t)height * 4, &s->readback)) {
        s->readback.page = -1;
        DropImage(s);
        return 0;
    }
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                              VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!Vkn_CreateImg(d, &d->back_buffer, width, height, d->surface_format, 1, usage)) {
        VknShm_Release(d);
        return 0;
    }
    d->swap_usage = usage;
    s->width = width;
    s->height = height;
    return 1;
}

int VknShm_Ready(const VknDevice* d) { return d->shm && d->shm->width > 0 && d->back_buffer.image; }

void VknShm_Present(VknDevice* d) {
    VknShmPresent* s = d->shm;
    VknFrame* frame = Vkn_Recording(d);
    Vkn_EndRendering(d);
    VknImage* color = &d->back_buffer;
    if (color->layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL) {
        Vkn_BarrierMips(frame->main, color, 0, 1, color->layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        color->layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    }
    Vkn_RecordReadback(frame->main, color, 0, 0, s->width, s->height, Vkn_ChunkBuffer(d, s->readback),
                       s->readback.offset);
    uint64_t serial = Vkn_Submit(d, 0);
    Vkn_WaitSerial(d, serial);
    if (d->lost) return;
    const uint8_t* pixels = Vkn_ChunkPointer(d, s->readback);
    size_t row = (size_t)s->width * 4;
    if ((size_t)s->image->bytes_per_line == row) {
        memcpy(s->image->data, pixels, row * (size_t)s->height);
    } else {
        for (int y = 0; y < s->height; y++)
            memcpy(s->image->data + (size_t)y * (size_t)s->image->bytes_per_line, pixels + (size_t)y * row, row);
    }
    XShmPutImage(s->display, s->window, s->gc, s->image, 0, 0, 0, 0, (unsigned)s->width, (unsigned)s->height, False);
    // The segment is written again next frame: the server must be done with it.
    XSync(s->display, False);
}
