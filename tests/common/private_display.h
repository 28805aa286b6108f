#pragma once
// A virtual X screen of the test's own. A player test on it needs neither the
// shared screen's focus nor to run alone: no other test's window can cover
// its window, move its pointer or take its keys. Everything the test starts
// afterwards (the player, xdotool, import) finds it through DISPLAY.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/common/spawn_process.h"

struct PrivateDisplay {
    pid_t server = -1;
    std::string saved_display;
    bool had_display = false;

    // Starts Xvfb on a free display number and points DISPLAY at it; false
    // (DISPLAY untouched) when no server could be started.
    bool Open(const char* screen = "1280x720x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        // The server writes its display number to descriptor 3.
        SpawnIo io;
        io.fd3 = fds[1];
        io.quiet = true;
        pid_t pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, io);
        close(fds[1]);
        // The number arrives once the server accepts clients; a minute
        // covers a busy machine.
        std::string number = pid > 0 ? ReadAllAtMost(fds[0], 60, '\n') : "";
        close(fds[0]);
        if (pid <= 0) return false;
        size_t line = number.find('\n');
        if (line == std::string::npos || line == 0) {
            KillChild(pid);
            return false;
        }
        number.resize(line);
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
        EndChild(server);
        server = -1;
        if (had_display)
            setenv("DISPLAY", saved_display.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    ~PrivateDisplay() { Close(); }
};
