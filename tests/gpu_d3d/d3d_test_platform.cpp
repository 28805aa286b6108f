// The GPU tests' platform half in the Windows build: a plain Win32 window and
// the Direct3D back end named by KST_GPU_API. Neither back end has a
// validation layer under Wine.
//
// Under Wine 8 on a software Vulkan driver, creating a Direct3D 12 swap chain
// ends the process inside Wine, and shaders read zeros from textures bound
// through descriptor tables (its vkd3d logs "Invalid heap for base
// descriptor"). Child processes try each with the plainest valid calls, the
// second without this back end at all; when one fails, the suite runs on a
// Direct3D 12 device without a swap chain, or leaves texture reads untested,
// and the tests that need them report themselves skipped with the reason.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/win32/win32_window.h"
#include "gpu/d3d12/d3d12_backend.h"
#include "tests/gpu/gpu_test_util.h"
#include "tests/gpu_d3d/d3d_test_platform.h"

namespace {

GPUDevice* CreateWithoutWindow(SDL_Window*, char* error, int error_size) {
    return D12_CreateDeviceWithoutWindow(error, error_size);
}

// The exit code of this program run as a probe, or -1.
long RunProbe(const char* what) {
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH)) return -1;
    wchar_t command[MAX_PATH + 64];
    _snwprintf(command, MAX_PATH + 64, L"\"%ls\" %hs %hs", path, kD3D12ProbeFlag, what);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0xDEAD);
    WaitForSingleObject(pi.hProcess, 5000);
    DWORD code = (DWORD)-1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return (long)code;
}

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int D3DTest_Probe(const char* what) {
    // A crash ends the probe at once instead of waiting in the debugger.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    char error[512] = {};
    if (!strcmp(what, "read")) return D3D12Probe_TextureRead();
    if (!strcmp(what, "bare-swapchain")) return D3D12Probe_BareSwapChain();
    SDL_Window* window = KST_Win32CreateWindow(L"probe", 32, 32);
    GPUDevice* device = window ? gpu_backend_D12.CreateDevice(window, error, sizeof error) : nullptr;
    if (!device) fprintf(stderr, "%s\n", error);
    gpu_backend_D12.DestroyDevice(device);
    KST_Win32DestroyWindow(window);
    return device ? 0 : 1;
}

namespace {

// The reason a probe gives for skipping, or empty when the probe lived.
std::string ProbeReason(const char* what, const char* skipped) {
    long code = RunProbe(what);
    if (code == 0 || code == 1) return std::string();
    char reason[384];
    if (!strcmp(what, "read") && code == kD3D12ProbeReadsZeros) {
        snprintf(reason, sizeof reason,
                 "Wine's Direct3D 12 reads zeros from a texture bound through a descriptor table here, even in a bare "
                 "draw outside this back end; %s", skipped);
    } else if (!strcmp(what, "swapchain")) {
        // Only a runtime that also dies on the plainest swap chain excuses ours.
        long bare = RunProbe("bare-swapchain");
        if (bare == 0 || bare == 1) return std::string();
        snprintf(reason, sizeof reason,
                 "Wine ends the process creating a Direct3D 12 swap chain here, even a bare one outside this back end "
                 "(probe exit 0x%08lx); %s", (unsigned long)bare, skipped);
    } else {
        snprintf(reason, sizeof reason, "Wine ends the process in a Direct3D 12 texture read here (probe exit 0x%08lx); %s",
                 (unsigned long)code, skipped);
    }
    return reason;
}

}  // namespace

int GpuTestPlatform_Setup() {
    const char* name = getenv("KST_GPU_API");
    int api = name && *name ? GPU_APIFromName(name) : GPU_API_D3D11;
    return api == GPU_API_D3D12 ? GPU_API_D3D12 : GPU_API_D3D11;
}

SDL_Window* GpuTestPlatform_CreateWindow(int width, int height) {
    SDL_Window* window = KST_Win32CreateWindow(L"gpu test", width, height);
    if (!window) ADD_FAILURE() << "CreateWindowExW failed: " << GetLastError();
    return window;
}

GPUDevice* GpuTestPlatform_CreateDevice(SDL_Window* window, int api, GpuTestLimits* limits, char* error,
                                        int error_size) {
    GPU_SetAPIs(&api, 1);
    if (api == GPU_API_D3D12) {
        limits->no_back_buffer = ProbeReason("swapchain", "the back buffer is not tested");
        limits->no_texture_reads = ProbeReason("read", "shaders that read textures are not tested");
        if (!limits->no_back_buffer.empty()) {
            static GPUBackend without_window = gpu_backend_D12;
            without_window.CreateDevice = CreateWithoutWindow;
            GPU_OverrideBackend(GPU_API_D3D12, &without_window);
        }
    }
    return GPU_CreateDevice(window, error, error_size);
}

void GpuTestPlatform_DestroyWindow(SDL_Window* window) { KST_Win32DestroyWindow(window); }

void GpuTestPlatform_ResizeWindow(SDL_Window* window, int width, int height, int* out_width, int* out_height) {
    KST_Win32SetWindowSize(window, width, height);
    KST_Win32GetWindowSize(window, out_width, out_height);
}

void GpuTestPlatform_Sleep(int ms) { Sleep((DWORD)ms); }

int GpuTestPlatform_ValidationMessages(GPUDevice*) { return -1; }
int GpuTestPlatform_ValidationTotal() { return -1; }
