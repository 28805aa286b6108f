// The quality levels' text file and the built-in table.
//
//   KST_QUALITY 1
//   default 5
//   level "Ultra" 1 0.5 1

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file/file.h"
#include "core/quality/quality.h"

namespace {

// Zeroed first; snprintf cuts names longer than 31 characters.
void SetLevel(QualityLevel* level, const char* name, int vsync, float scale, int post) {
    memset(level, 0, sizeof *level);
    snprintf(level->name, sizeof level->name, "%s", name);
    level->vsync_count = vsync;
    level->light_render_scale = scale;
    level->post_processing = post;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

float ClampFloat(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;  // NaN goes to the low end
    return v > hi ? hi : v;
}

// `level "name" vsync scale post`; 0 rejects the whole file.
int ReadLevelLine(const char* p, QualityLevel* out) {
    while (*p == ' ' || *p == '\t') ++p;
    // The name must start with a quote after optional blanks.
    if (*p != '"') return 0;
    ++p;
    char name[QUALITY_NAME_SIZE];
    int length = 0;
    for (;;) {
        char c = *p;
        if (c == 0 || c == '\n' || c == '\r') return 0;  // not closed on this line
        ++p;
        if (c == '"') break;
        // A backslash escapes only a quote or another backslash; before any other character it is
        // kept as is. `"A\"B"` gives A"B.
        if (c == '\\' && (*p == '"' || *p == '\\')) c = *p++;
        // Characters past 31 are dropped but the scan still runs to the closing quote.
        if (length < QUALITY_NAME_SIZE - 1) name[length++] = c;
    }
    name[length] = 0;
    int vsync = 0, post = 0;
    float scale = 0.0f;
    // Text after the three numbers is ignored; values are not clamped here, Sanitize does that.
    if (sscanf(p, "%d %f %d", &vsync, &scale, &post) != 3) return 0;
    SetLevel(out, name, vsync, scale, post);
    return 1;
}

}  // namespace

void QualitySettings_Default(QualitySettings* settings, uint32_t vsync, float light_render_scale) {
    if (!settings) return;
    memset(settings, 0, sizeof *settings);
    SetLevel(&settings->levels[0], "Very Low", 0, 0.25f, 0);
    SetLevel(&settings->levels[1], "Low", 0, 0.25f, 0);
    SetLevel(&settings->levels[2], "Medium", 1, 0.5f, 1);
    SetLevel(&settings->levels[3], "High", 1, 0.5f, 1);
    SetLevel(&settings->levels[4], "Very High", 1, 0.5f, 1);
    // vsync is capped at 2 before the cast, so a large unsigned value cannot turn negative; a
    // scale of 0 becomes 0.05.
    SetLevel(&settings->levels[5], "Ultra", ClampInt((int)(vsync > 2 ? 2 : vsync), 0, 2),
             ClampFloat(light_render_scale, 0.05f, 1.0f), 1);
    settings->level_count = 6;
    settings->default_level = 5;
}

// An empty table gets one "Default" level; a default outside the table becomes the last level, so
// default 9 with 6 levels gives 5.
void QualitySettings_Sanitize(QualitySettings* settings) {
    if (!settings) return;
    if (settings->level_count <= 0) {
        settings->level_count = 1;
        SetLevel(&settings->levels[0], "Default", 1, 0.5f, 1);
    }
    if (settings->level_count > QUALITY_MAX_LEVELS) settings->level_count = QUALITY_MAX_LEVELS;
    for (int i = 0; i < settings->level_count; ++i) {
        QualityLevel& level = settings->levels[i];
        // Forces termination in case a name fills the array.
        level.name[QUALITY_NAME_SIZE - 1] = 0;
        if (level.name[0] == 0) snprintf(level.name, sizeof level.name, "Level %d", i);
        level.vsync_count = ClampInt(level.vsync_count, 0, 2);
        level.light_render_scale = ClampFloat(level.light_render_scale, 0.05f, 1.0f);
        level.post_processing = level.post_processing ? 1 : 0;
    }
    if (settings->default_level < 0 || settings->default_level >= settings->level_count)
        settings->default_level = settings->level_count - 1;
}

// The built-in table is written first, so any failure leaves it in place. Lines are read into a
// separate table that replaces it only when the header matches, every level line parses and at
// least one level was read.
int QualitySettings_Load(QualitySettings* settings, const char* path, uint32_t vsync, float light_render_scale) {
    if (!settings) return 0;
    QualitySettings_Default(settings, vsync, light_render_scale);
    if (!path) return 0;
    uint64_t length = 0;
    char* data = (char*)KST_LoadFile(path, &length);
    if (!data) return 0;

    QualitySettings read;
    memset(&read, 0, sizeof read);
    char line[512];
    char* cursor = data;
    // Only the first 13 characters are compared, so text after the header is allowed.
    int ok = KST_ReadLine(&cursor, line, sizeof line) && strncmp(line, "KST_QUALITY 1", 13) == 0;
    while (ok && KST_ReadLine(&cursor, line, sizeof line)) {
        char word[32];
        int consumed = 0;
        // Blank lines are skipped; lines with other first words are ignored.
        if (sscanf(line, " %31s%n", word, &consumed) != 1) continue;
        const char* rest = line + consumed;
        if (strcmp(word, "default") == 0) {
            // A non-numeric value gives 0; Sanitize corrects an out-of-range one.
            read.default_level = atoi(rest);
        } else if (strcmp(word, "level") == 0) {
            // Level lines beyond 16 are ignored rather than rejecting the file.
            if (read.level_count >= QUALITY_MAX_LEVELS) continue;
            if (!ReadLevelLine(rest, &read.levels[read.level_count])) ok = 0;
            else read.level_count++;
        }
    }
    KST_FreeFile(data);
    if (!ok || read.level_count == 0) return 0;
    QualitySettings_Sanitize(&read);
    *settings = read;
    return 1;
}

// Lines are written through KST_TextFile; KST_CommitTextFile receives null instead of the path
// when any write failed.
int QualitySettings_Save(const QualitySettings* settings, const char* path) {
    if (!settings || !path) return 0;
    KST_TextFile file;
    FILE* f = KST_BeginTextFile(&file);
    if (!f) return 0;
    int ok = fprintf(f, "KST_QUALITY 1\ndefault %d\n", settings->default_level) > 0;
    int count = settings->level_count < QUALITY_MAX_LEVELS ? settings->level_count : QUALITY_MAX_LEVELS;
    for (int i = 0; i < count; ++i) {
        const QualityLevel& level = settings->levels[i];
        // Room for every character escaped plus the terminator.
        char escaped[QUALITY_NAME_SIZE * 2 + 1];
        int n = 0;
        for (int k = 0; k < QUALITY_NAME_SIZE && level.name[k]; ++k) {
            char c = level.name[k];
            // Line breaks are dropped because ReadLevelLine refuses a name not closed on its line.
            if (c == '\r' || c == '\n') continue;
            if (c == '"' || c == '\\') escaped[n++] = '\\';
            escaped[n++] = c;
        }
        escaped[n] = 0;
        // %.9g prints enough significant digits for the float to read back exactly.
        ok &= fprintf(f, "level \"%s\" %d %.9g %d\n", escaped, level.vsync_count, (double)level.light_render_scale,
                      level.post_processing ? 1 : 0) > 0;
    }
    return KST_CommitTextFile(&file, ok ? path : nullptr);
}
