#pragma once
// Child processes of tests: the player and screenshot tools.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Starts a program found on PATH (or by path); -1 on failure.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text;
    auto same_name = [](const std::string& a, const std::string& b) {
        return a.compare(0, b.find('=') + 1, b, 0, b.find('=') + 1) == 0;
    };
    // The given variables replace the inherited ones of the same name, and a
    // later one given replaces an earlier one.
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        bool replaced = false;
        for (const std::string& x : extra_env) replaced |= same_name(v, x);
        if (!replaced) env_text.push_back(v);
    }
    for (size_t i = 0; i < extra_env.size(); i++) {
        bool replaced = false;
        for (size_t j = i + 1; j < extra_env.size(); j++) replaced |= same_name(extra_env[i], extra_env[j]);
        if (!replaced) env_text.push_back(extra_env[i]);
    }
    std::vector<char*> env, argv;
    for (auto& v : env_text) env.push_back(v.data());
    env.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
}

// The exit code, or 128 + the signal that ended it.
inline int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The last X window that xdotool finds for a process; empty when it has none.
inline std::string WindowOfProcess(pid_t pid) {
    std::string window;
    char command[64];
    snprintf(command, sizeof command, "xdotool search --pid %d", int(pid));
    if (FILE* p = popen(command, "r")) {
        char line[64];
        while (fgets(line, sizeof line, p)) window = std::string(line, strcspn(line, "\n"));
        pclose(p);
    }
    return window;
}
