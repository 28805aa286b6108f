#include "core/platform/platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

size_t Platform_ExecutablePath(char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    ssize_t n = readlink("/proc/self/exe", out, capacity);
    if (n <= 0 || size_t(n) >= capacity) return 0;  // a full buffer may be cut
    out[n] = 0;
    return size_t(n);
}

int Platform_LogRoot(char* out, size_t capacity) {
    const char* state = getenv("XDG_STATE_HOME");
    int n;
    if (state && state[0] == '/') {
        n = snprintf(out, capacity, "%s", state);
    } else {
        const char* home = getenv("HOME");
        if (!home || !home[0]) {
            struct passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !home[0]) return 0;
        n = snprintf(out, capacity, "%s/.local/state", home);
    }
    return n > 0 && size_t(n) < capacity;
}

// Maps a nice value back to the priority class it stands for, so the log
// line names the same classes as the settings.
static unsigned long PriorityClassOfNice(int nice_value) {
    if (nice_value <= -10) return 0x80;    // high
    if (nice_value <= -5) return 0x8000;   // above normal
    return 0x20;                           // normal
}

int Platform_SetProcessPriority(int setting, unsigned long* priority_class, unsigned long* error) {
    static const int kNice[3] = {0, -5, -10};
    int nice_value = kNice[(setting >= 0 && setting <= 2) ? setting : 0];
    if (setpriority(PRIO_PROCESS, 0, nice_value) != 0) {
        if (error) *error = (unsigned long)errno;
        return 0;
    }
    errno = 0;
    int now = getpriority(PRIO_PROCESS, 0);
    if (priority_class) *priority_class = PriorityClassOfNice(errno ? nice_value : now);
    return 1;
}

void Platform_ShowErrorBox(const char* title, const char* message) {
    // Without a display (or with SDL's dummy video driver, used by tests and
    // headless runs) a dialog could never be answered: stderr already has it.
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && !strcmp(driver, "dummy")) return;
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if ((!display || !display[0]) && (!wayland || !wayland[0])) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}

int Platform_RedirectOutput(void) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    fcntl(fds[1], F_SETPIPE_SZ, 65536);
    fflush(stdout);
    fflush(stderr);
    if (dup2(fds[1], STDOUT_FILENO) < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    close(fds[1]);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    return fds[0];
}

void Platform_RestoreOutputToNull(void) {
    fflush(stdout);
    fflush(stderr);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) {
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        return;
    }
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
}
