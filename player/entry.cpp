/*
 * Runs the player process around the engine. It locates the data folder beside the executable,
 * mounts a data pack, reads options and player settings, and opens a log file. A reader thread
 * copies everything written to the redirected output into that log. It then installs crash
 * reporting, checks the data folder and build list, fills the file-scope configuration and
 * project, and runs and times the frames. Finally it tears down the engine first and the log last.
 */
#include "player/entry.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "core/app.h"
#include "core/crash/crash.h"
#include "core/file/file.h"
#include "core/pack/datapack.h"
#include "core/platform/platform.h"
#include "core/quality/quality.h"
#include "core/settings/player_settings.h"
#include "player/splash/splash.h"
#include "core/window/window.h"
#include "game/table/game_types.h"
#include "gpu/gpu.h"
#include "player/app.h"

static const char* const kEngineVersion = "0.7.0";
static const char* const kEngineSuffix = "";

// Copies at most 127 characters, leaving the 128th byte for the terminator. For example, "My:Game.
// " becomes "My_Game": the colon is replaced and the trailing dot and blank are dropped. A null
// text, or one made only of dots and blanks, becomes "Game".
void SafeName(const char* text, char* out) {
    size_t n = 0;
    if (text) {
        for (; text[n] && n < 127; n++) {
            unsigned char c = static_cast<unsigned char>(text[n]);
            bool bad = c < 32 || strchr("<>:\"/\\|?*", c) != nullptr;
            out[n] = bad ? '_' : char(c);
        }
    }
    while (n > 0 && (out[n - 1] == '.' || out[n - 1] == ' ')) n--;
    out[n] = 0;
    if (n == 0) strcpy(out, "Game");
}

// The extension is cut only when the last dot follows the last slash. So "/opt/game/run.bin" gives
// "/opt/game/run_Data", while "/opt/my.games/run" gives "/opt/my.games/run_Data". Returns 0 for a
// null path or a truncated result.
int Player_DataFolder(const char* executable, char* out, size_t capacity) {
    if (!executable) return 0;
    const char* slash = strrchr(executable, '/');
    const char* dot = strrchr(executable, '.');
    size_t length = strlen(executable);
    if (slash && dot && dot > slash) length = size_t(dot - executable);
    int written = snprintf(out, capacity, "%.*s_Data", int(length), executable);
    return written > 0 && size_t(written) < capacity;
}

// The separator is whichever of the last slash or backslash comes later, and the extension is cut
// only after it. For example, "logs/Player.log" gives "logs/Player-crash.txt" and "logs.d/Player"
// gives "logs.d/Player-crash.txt".
int Player_CrashPath(const char* log_path, char* out, size_t capacity) {
    if (!log_path) return 0;
    const char* dot = strrchr(log_path, '.');
    const char* slash = strrchr(log_path, '/');
    const char* backslash = strrchr(log_path, '\\');
    const char* separator = (backslash && (!slash || backslash > slash)) ? backslash : slash;
    size_t keep = strlen(log_path);
    if (dot && (!separator || dot > separator)) keep = size_t(dot - log_path);
    int written = snprintf(out, capacity, "%.*s-crash.txt", int(keep), log_path);
    return written > 0 && size_t(written) < capacity;
}

// Zeroes every option first, so an option that is not given reads as null or 0. Each known option
// takes the next argument as its value, so "-logFile -quit-after-frames" names a log file
// "-quit-after-frames". atol gives 0 for a non-number, which means no frame limit.
void Player_ParseCommandLine(int argc, char** argv, PlayerOptions* options) {
    memset(options, 0, sizeof *options);
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        bool takes_value = !strcmp(arg, "-logFile") || !strcmp(arg, "-quit-after-frames") ||
                           !strcmp(arg, "-profiler-capture") || !strcmp(arg, "-profiler-frames");
        if (!takes_value) continue;
        if (i + 1 >= argc) break;  // an option without its value ends the walk
        const char* value = argv[++i];
        if (!strcmp(arg, "-logFile")) options->log_file = value;
        else if (!strcmp(arg, "-quit-after-frames")) options->quit_after_frames = atol(value);
        else if (!strcmp(arg, "-profiler-capture")) options->profiler_capture = value;
        else (void)atol(value);  // -profiler-frames: parsed and dropped
    }
}

// Text between the first and the second double quote; 0 without both.
static int QuotedValue(const char* line, char* out, size_t capacity) {
    const char* open = strchr(line, '"');
    if (!open) return 0;
    const char* close = strchr(open + 1, '"');
    if (!close) return 0;
    size_t n = size_t(close - open - 1);
    // An over-long value is cut to capacity - 1 characters so that the terminator fits.
    if (n > capacity - 1) n = capacity - 1;
    memcpy(out, open + 1, n);
    out[n] = 0;
    return 1;
}

// Lines of other forms, and scene lines without two quotes, are ignored. Each scene gets its own
// scene_text row, and scenes[i] points at that row. A later define_symbols line replaces an
// earlier one. Reading stops once 256 scenes are held, so lines after that are never seen.
int BuildList_Parse(const char* text, BuildList* list) {
    memset(list, 0, sizeof *list);
    if (!text) return 0;
    char* cursor = const_cast<char*>(text);
    char line[1024];
    if (!KST_ReadLine(&cursor, line, sizeof line) || strncmp(line, "KST_BUILD", 9) != 0) return 0;
    while (list->count < BUILD_LIST_CAPACITY && KST_ReadLine(&cursor, line, sizeof line)) {
        if (!strncmp(line, "define_symbols ", 15)) {
            char value[512];
            if (QuotedValue(line, value, sizeof value)) memcpy(list->define_symbols, value, sizeof value);
        } else if (!strncmp(line, "scene ", 6)) {
            char* slot = list->scene_text[list->count];
            if (QuotedValue(line, slot, BUILD_LIST_PATH_SIZE)) {
                list->scenes[list->count] = slot;
                list->count++;
            }
        }
    }
    return list->count > 0;
}

// The text is freed after parsing; the list keeps its own copies of every string.
int BuildList_Load(const char* path, BuildList* list) {
    char* text = static_cast<char*>(KST_LoadFile(path, nullptr));
    int ok = BuildList_Parse(text, list);
    KST_FreeFile(text);
    return ok;
}

// While focused, applies the setting; while unfocused, applies 0. It acts only when that value
// differs from state, so calling it every frame touches the process only on a change. For example,
// with setting 2 and state -1: a focused call applies 2, losing focus applies 0, and regaining
// focus applies 2. state is updated before the attempt, so a failed change is not retried until
// focus changes.
void ApplyPriority(int setting, int focused, int* state) {
    int target = focused ? setting : 0;
    if (focused ? (setting == *state) : (*state == 0)) return;
    *state = target;
    unsigned long priority_class = 0, error = 0;
    const char* name = PlayerSettings_PriorityName(target);
    if (Platform_SetProcessPriority(target, &priority_class, &error))
        printf("Islem onceligi: %s (%s), sinif 0x%lX\n", name, focused ? "odakta" : "arka planda", priority_class);
    else
        printf("Islem onceligi ayarlanamadi (%s): hata %lu\n", name, error);
}

// ---------------------------------------------------------------------------
// Log file and the thread that copies the output pipe into it.

static FILE* g_log_file = nullptr;
static int g_log_pipe = -1;
static std::thread g_log_thread;

// Flushes the file after each chunk so that the log is current if the process dies, and also hands
// each chunk to the crash reporter. Ends when read returns 0 or an error.
static void LogThread() {
    pthread_setname_np(pthread_self(), "KST_Log");
    char chunk[4096];
    for (;;) {
        ssize_t n = read(g_log_pipe, chunk, sizeof chunk);
        if (n <= 0) break;
        if (g_log_file) {
            fwrite(chunk, 1, size_t(n), g_log_file);
            fflush(g_log_file);
        }
        KST_Crash_Log(chunk, size_t(n));
    }
}

// Starts the thread that drains the output pipe. Making it allocates, and
// the system may refuse another thread (a limit on threads or processes);
// either way nothing would drain the pipe, so the run goes on without a log,
// as after a pipe that could not be made, and the log file says why it
// stays empty.
static int StartLogThread() {
    const char* reason = nullptr;
    try {
        g_log_thread = std::thread(LogThread);
        return 1;
    } catch (const std::bad_alloc&) {
        reason = "bellek yetmedi";
    } catch (const std::system_error&) {
        reason = "sistem is parcacigi vermedi";
    }
    Platform_RestoreOutputToNull();
    // Setting g_log_pipe to -1 stops CloseLog from closing the pipe a second time.
    close(g_log_pipe);
    g_log_pipe = -1;
    if (g_log_file) {
        fprintf(g_log_file, "Gunluk is parcacigi baslatilamadi (%s): bu calistirma gunluksuz suruyor.\n", reason);
        fflush(g_log_file);
    }
    return 0;
}

static void SdlLog(void*, int, SDL_LogPriority priority, const char* message) {
    fprintf(stderr, "[SDL%s] %s\n", priority > SDL_LOG_PRIORITY_WARN ? " hata" : "", message);
}

// stdout and stderr are flushed first, so their buffered text is written while output still goes
// to the pipe. The join then waits for the reader before the pipe and the file close. Each handle
// is reset after closing.
static void CloseLog() {
    fflush(stdout);
    fflush(stderr);
    Platform_RestoreOutputToNull();
    if (g_log_thread.joinable()) g_log_thread.join();
    if (g_log_pipe >= 0) {
        close(g_log_pipe);
        g_log_pipe = -1;
    }
    if (g_log_file) {
        fclose(g_log_file);
        g_log_file = nullptr;
    }
}

// Returns 1, the exit code that Player_Main passes on.
static int StartupFailure(const char* product, const char* message) {
    fprintf(stderr, "%s: %s\n", product, message);
    Platform_ShowErrorBox(product, message);
    CloseLog();
    return 1;
}

// Default log path: <log root>/<company>/<product>/Player.log, with the
// previous run's log kept as Player-prev.log.
static int DefaultLogPath(const PlayerSettings* settings, char* out, size_t capacity) {
    char root[1024], company[128], product[128];
    if (!Platform_LogRoot(root, sizeof root)) return 0;
    SafeName(settings->company_name, company);
    SafeName(settings->product_name, product);
    char folder[1400];
    snprintf(folder, sizeof folder, "%s/%s/%s", root, company, product);
    KST_CreateDirectory(folder);
    if (snprintf(out, capacity, "%s/Player.log", folder) >= int(capacity)) return 0;
    char previous[1500];
    snprintf(previous, sizeof previous, "%s/Player-prev.log", folder);
    if (KST_FileExists(out)) KST_ReplaceFile(out, previous);
    return 1;
}

static double MillisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

static PlayerSettings g_settings;  // lives as long as the process: the configuration points into it
// Holds the scene text that g_config's scene pointers point into, so it must outlive the run.
static BuildList g_build_list;
static KST_AppConfig g_config;
static Project g_project;

// Only a missing executable path returns before any log exists. Every later failure closes the log
// on its way out.
int Player_Main(int argc, char** argv) {
    char executable[1040];
    if (!Platform_ExecutablePath(executable, sizeof executable)) return 1;
    char data_folder[1040];
    if (!Player_DataFolder(executable, data_folder, sizeof data_folder)) data_folder[0] = 0;

    char pack_error[1300];
    pack_error[0] = 0;
    // pack is above 0 when a data pack was mounted and below 0 on an error. The error is reported
    // only once the log and crash handler exist.
    int pack = KST_MountDataPack(data_folder, pack_error, sizeof pack_error);

    PlayerOptions options;
    Player_ParseCommandLine(argc, argv, &options);

    char path[1040];
    // A path that does not fit reads as a missing file: the defaults stand.
    if (snprintf(path, sizeof path, "%s/ProjectSettings/Player.txt", data_folder) >= int(sizeof path)) path[0] = 0;
    PlayerSettings_Load(&g_settings, path);
    const char* product = g_settings.product_name;

    char log_path[1040];
    log_path[0] = 0;
    // A -logFile path is used as given; otherwise the default path is used. With neither, no file
    // opens, but output is still piped.
    if (options.log_file) {
        snprintf(log_path, sizeof log_path, "%s", options.log_file);
    } else if (!DefaultLogPath(&g_settings, log_path, sizeof log_path)) {
        log_path[0] = 0;
    }
    if (log_path[0]) g_log_file = fopen(log_path, "wb");

    g_log_pipe = Platform_RedirectOutput();
    if (g_log_pipe >= 0 && StartLogThread()) SDL_LogSetOutputFunction(SdlLog, nullptr);

    printf("KST Player: %s %s (motor %s%s)\nVeri: %s%s\n", product, g_settings.version, kEngineVersion, kEngineSuffix,
           data_folder, pack > 0 ? " (paket)" : "");

    if (log_path[0]) {
        char crash_path[1100];
        // Crash reporting is installed only when there is a log path. A report left by the
        // previous run is announced under the crash path with its last four characters replaced by
        // "-prev.txt". For example, "logs/Player-crash.txt" becomes "logs/Player-crash-prev.txt".
        Player_CrashPath(log_path, crash_path, sizeof crash_path);
        char message[512];
        if (KST_Crash_TakePrevious(crash_path, message, sizeof message))
            printf("Onceki calistirma coktu: %s (rapor: %.*s-prev.txt)\n", message, int(strlen(crash_path)) - 4, crash_path);
        char title[320];
        snprintf(title, sizeof title, "%s %s (motor %s%s)", product, g_settings.version, kEngineVersion, kEngineSuffix);
        KST_Crash_Install(crash_path, title);
    }

    if (pack < 0) return StartupFailure(product, pack_error);

    KST_PathInfo info;
    if (!KST_GetPathInfo(data_folder, &info) || info.type != KST_PATHTYPE_DIRECTORY) {
        char message[1300];
        snprintf(message, sizeof message,
                 "Oyunun veri klasoru bulunamadi:\n%s\n\nExe ile <ad>_Data klasoru ayni yerde olmali.", data_folder);
        return StartupFailure(product, message);
    }

    if (snprintf(path, sizeof path, "%s/build.txt", data_folder) >= int(sizeof path)) path[0] = 0;
    if (!BuildList_Load(path, &g_build_list))
        return StartupFailure(product, "build.txt'de sahne yok (build.txt'ye scene satiri ekleyin).");

    memset(&g_config, 0, sizeof g_config);
    g_config.title = g_settings.product_name;
    g_config.product_name = g_settings.product_name;
    g_config.width = g_settings.window_width;
    g_config.height = g_settings.window_height;
    g_config.vsync = g_settings.vsync;
    g_config.fullscreen_mode = g_settings.fullscreen_mode;
    g_config.fixed_size = g_settings.resizable ? 0 : 1;
    g_config.data_path = data_folder;
    g_config.start_scene = g_build_list.scenes[0];
    g_config.scenes = g_build_list.scenes;
    g_config.scene_count = g_build_list.count;
    g_config.company_name = g_settings.company_name;
    // data_path points at the local data_folder, which stays valid until Player_Main returns.
    g_config.splash = &g_settings.splash;
    g_config.version = g_settings.version;
    g_config.define_symbols = g_build_list.define_symbols;

    memset(&g_project, 0, sizeof g_project);
    g_project.config = &g_config;
    g_project.register_types = Game_RegisterTypes;
    // The APIs must be set before Project_Create makes the device.
    int apis[3];
    int api_count = PlayerSettings_GraphicsAPIs(&g_settings, apis);
    GPU_SetAPIs(apis, api_count);

    if (!Project_Create(&g_project)) {
        char message[1200];
        snprintf(message, sizeof message, "Oyun baslatilamadi. Ayrintilar:\n%s", log_path);
        fprintf(stderr, "%s: %s\n", product, message);
        Platform_ShowErrorBox(product, message);
        // The engine is torn down even after a failed start, because App_Create leaves its earlier
        // steps standing.
        Project_Destroy(&g_project);
        CloseLog();
        return 1;
    }
    App* app = &g_project.app;

    printf("Grafik API'si: %s\n", GPU_APIName(GPU_ActiveAPI()));
    printf("Baslangic sahnesi: %s\n", g_config.start_scene);
    if (options.profiler_capture) puts("-profiler-capture yalniz gelistirme derlemesinde calisir.");

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int priority_state = -1;
    ApplyPriority(g_settings.process_priority, 1, &priority_state);

    printf("Kalite seviyesi: %s (VSync Count %d)\n", Quality_LevelName(app, Quality_GetLevel(app)), Quality_GetVSyncCount(app));
    if (Splash_IsPlaying(app)) printf("Acilis ekrani: %.2f sn\n", double(Splash_Duration(g_config.splash)));

    long intervals = 0;
    double sum_ms = 0.0, worst_ms = 0.0;
    // The first frame runs before counting starts. If it was a splash frame, splash frames run
    // until the splash ends and one more frame follows, so timing starts from the first game
    // frame.
    bool running = App_Run(app) != 0;
    if (running && Splash_IsPlaying(app)) {
        // Splash frames are never counted; the frame after the splash is the first.
        while (running && Splash_IsPlaying(app)) running = App_Run(app) != 0;
        if (running) {
            printf("Acilis ekrani bitti: %.2f sn\n", MillisecondsBetween(start, Clock::now()) / 1000.0);
            running = App_Run(app) != 0;
        }
    }
    long frames = 0;
    if (running) {
        Clock::time_point previous = Clock::now();
        for (;;) {
            // n is the number of game frames already run. For example, with -quit-after-frames 3,
            // two frames run after the first, and the loop stops with three.
            long n = intervals + 1;
            if (options.quit_after_frames > 0 && n >= options.quit_after_frames) break;
            if (!App_Run(app)) break;
            if (app->window) ApplyPriority(g_settings.process_priority, Window_HasFocus(app), &priority_state);
            Clock::time_point now = Clock::now();
            double ms = MillisecondsBetween(previous, now);
            sum_ms += ms;
            if (ms > worst_ms) worst_ms = ms;
            previous = now;
            intervals++;
        }
        frames = intervals + 1;
    }
    double seconds = MillisecondsBetween(start, Clock::now()) / 1000.0;
    // intervals is one less than frames. For example, 100 intervals summing 1600 ms give 16 ms and
    // 62.5 FPS. With fewer than two frames, both values stay 0.
    double average = intervals > 0 ? sum_ms / double(intervals) : 0.0;
    double fps = sum_ms > 0.0 ? 1000.0 * double(intervals) / sum_ms : 0.0;
    printf("Cikis: %ld kare, %.1f sn, ortalama kare %.3f ms (%.0f FPS), en kotu %.2f ms\n", frames, seconds, average, fps,
           intervals > 0 ? worst_ms : 0.0);

    // A lost device ends the run as a quit does (preferences written, the
    // engine torn down) but the exit code tells it apart.
    const int device_lost = GPU_DeviceLost(app->gpu);
    Project_Destroy(&g_project);
    CloseLog();
    return device_lost ? PLAYER_EXIT_DEVICE_LOST : 0;
}
