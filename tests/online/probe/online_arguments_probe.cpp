// Initialises the online client with this process's own command line and
// prints the chosen API base (or "-" when Online_Init failed) and the log.
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "online/online.h"

static int PrintLine(void*, int level, const char* message) {
    printf("log %d %s\n", level, message);
    return 1;
}

int main(int argc, char** argv) {
    KST_SetLogHandler(PrintLine, nullptr);
    App app{};
    OnlineSettings settings{};
    settings.game_name = "quendra";
    settings.api_base = argc > 1 && strcmp(argv[1], "--settings-base") == 0 ? "http://127.0.0.1:7000/api/" : nullptr;
    settings.quiet = 1;
    int ok = Online_Init(&app, &settings);
    printf("base %s\n", ok ? Online_ApiUrl(&app) : "-");
    Online_Shutdown(&app);
    WebRequest_Shutdown(&app);
    return 0;
}
