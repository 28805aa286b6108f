#pragma once
// Child processes of tests: the player, X servers, the platform server and
// screenshot tools. Every child is bound to the test process: the kernel
// kills it when the test ends, however the test ends (a failed assertion,
// a time-out's SIGKILL or SIGTERM, a crash), so nothing a test started
// keeps running after it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Descriptors the child gets besides the test's standard input, output and
// error; -1 keeps the test's own. Every other descriptor is closed.
struct SpawnIo {
    int out = -1;        // the child's standard output
    int fd3 = -1;        // the child's descriptor 3
    bool quiet = false;  // standard error to /dev/null
};

// The program's path: as given when it names a folder, else the first
// executable of that name on PATH; "" when there is none.
inline std::string Spawn_Resolve(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = (end > start ? folders.substr(start, end - start) : ".") + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// Starts a program found on PATH (or by path) with the test's environment,
// where the given variables replace the inherited ones of the same name (a
// later one given replaces an earlier one; a bare name unsets it); -1 on
// failure. The child gets SIGKILL when the thread that started it ends, so
// tests start children on their main thread.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
                   const SpawnIo& io = {}) {
    if (args.empty()) return -1;
    std::vector<std::string> env_text;
    // A name without "=" given unsets that variable.
    auto same_name = [](const std::string& a, const std::string& b) {
        size_t n = b.find('=');
        return n == std::string::npos ? a.compare(0, b.size() + 1, b + "=") == 0 : a.compare(0, n + 1, b, 0, n + 1) == 0;
    };
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        bool replaced = false;
        for (const std::string& x : extra_env) replaced |= same_name(v, x);
        if (!replaced) env_text.push_back(v);
    }
    for (size_t i = 0; i < extra_env.size(); i++) {
        bool replaced = false;
        for (size_t j = i + 1; j < extra_env.size(); j++) replaced |= same_name(extra_env[i], extra_env[j]);
        if (!replaced && extra_env[i].find('=') != std::string::npos) env_text.push_back(extra_env[i]);
    }
    std::string program = Spawn_Resolve(args[0]);
    if (program.empty()) return -1;
    // Everything the child needs is made before the fork: between fork and
    // exec it calls only async-signal-safe functions.
    std::vector<char*> env, argv;
    for (auto& v : env_text) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The exec's failure comes back through a pipe that the exec closes.
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(status_pipe[0]);
        close(status_pipe[1]);
        return -1;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended before the line above took effect.
        if (getppid() != parent) _exit(127);
        if (io.out >= 0 && dup2(io.out, 1) < 0) _exit(127);
        // dup2 onto itself would keep close-on-exec set.
        if (io.fd3 >= 0 && (io.fd3 == 3 ? fcntl(3, F_SETFD, 0) : dup2(io.fd3, 3)) < 0) _exit(127);
        if (io.quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 2) < 0) _exit(127);
        }
        // Nothing else of the test's reaches the program (the status pipe
        // is already close-on-exec).
        close_range(io.fd3 >= 0 ? 4u : 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        // A signal ignored or blocked by the test stays so across exec.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), argv.data(), env.data());
        int error = errno;
        (void)!write(status_pipe[1], &error, sizeof error);
        _exit(127);
    }
    close(status_pipe[1]);
    int error = 0;
    ssize_t n;
    while ((n = read(status_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(status_pipe[0]);
    if (n > 0) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// The exit code, or 128 + the signal that ended it; -1 when it did not end
// within `seconds` (it is then killed and reaped, and the test's log says so).
inline int WaitAtMost(pid_t pid, double seconds) {
    if (pid <= 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fprintf(stderr, "process %d did not end within %.0f s: killed\n", int(pid), seconds);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// A player run or a tool ends well within half an hour even on a busy,
// sanitized machine (120 frames with validation took ten minutes at a load
// of 40 on 8 cores); a hung one is killed then rather than holding the test.
inline int Wait(pid_t pid) { return WaitAtMost(pid, 1800); }

// Asks a child to end with SIGTERM, then kills it after `seconds`.
inline void EndChild(pid_t pid, double seconds = 10) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Kills a child at once and reaps it.
inline void KillChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// What arrives on the descriptor until its end (or, given `until`, until
// that byte arrives), at most `seconds`.
inline std::string ReadAllAtMost(int fd, double seconds, char until = 0) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        int r = poll(&ready, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (until && text.find(until) != std::string::npos) break;
    }
    return text;
}

// The last X window that xdotool finds for a process; empty when it has none.
inline std::string WindowOfProcess(pid_t pid) {
    std::string window;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return window;
    SpawnIo io;
    io.out = out[1];
    io.quiet = true;
    pid_t search = Spawn({"xdotool", "search", "--pid", std::to_string(pid)}, {}, io);
    close(out[1]);
    std::string text = ReadAllAtMost(out[0], 30);
    close(out[0]);
    if (search > 0) WaitAtMost(search, 30);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) window = text.substr(start, end - start);
        start = end + 1;
    }
    return window;
}
