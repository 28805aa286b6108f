// The display connection's message-bus library and the software Vulkan
// driver keep allocations for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libvulkan_lvp.so\n"
           "leak:libLLVM-15.so\n"
           "leak:libVkLayer_khronos_validation.so\n"
           "leak:libX11.so\n";
}
