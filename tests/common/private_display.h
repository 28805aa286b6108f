#pragma once
// A virtual X screen of the test's own. A player test on it needs neither the
// shared screen's focus nor to run alone: no other test's window can cover
// its window, move its pointer or take its keys. Everything the test starts
// afterwards (the player, xdotool, import) finds it through DISPLAY.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

struct PrivateDisplay {
    pid_t server = -1;
    std::string saved_display;
    bool had_display = false;

    // Starts Xvfb on a free display number and points DISPLAY at it; false
    // (DISPLAY untouched) when no server could be started.
    bool Open(const char* screen = "1280x720x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number to descriptor 3.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string geometry = screen;
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        pid_t pid = -1;
        int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        if (spawned == 0) {
            pollfd p{fds[0], POLLIN, 0};
            char c;
            // The number arrives once the server accepts clients; ten seconds
            // covers a loaded machine.
            while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        }
        close(fds[0]);
        if (spawned != 0) return false;
        if (number.empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return false;
        }
        server = pid;
        if (const char* d = getenv("DISPLAY")) {
            had_display = true;
            saved_display = d;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // Ends the server and gives DISPLAY back.
    void Close() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = -1;
        if (had_display)
            setenv("DISPLAY", saved_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    ~PrivateDisplay() { Close(); }
};
