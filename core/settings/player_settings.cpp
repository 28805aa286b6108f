/*
 * Loads and saves the player settings text file: a header line starting "KST_PLAYER", then one
 * keyword and value per line. Loading fills the defaults first, then lets each recognised line
 * overwrite a field; unknown keywords and out-of-range or unparsable values are skipped, keeping
 * the earlier value. Saving writes every field through a text file committed at the end, quoting
 * and escaping strings so Settings_ReadQuoted reads them back unchanged. Enumerated fields are
 * stored as indices into the name tables, and the accessors map out-of-range values to fixed
 * names.
 */
#include "core/settings/player_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file/file.h"
#include "gpu/gpu.h"

// Indexed by the stored integer, so the order must match the numbering in the header; FindName on
// load and the name lookups on save both rely on it.
static const char* const kFullscreenNames[3] = {"windowed", "fullscreen_window", "exclusive"};
static const char* const kPriorityNames[3] = {"normal", "above_normal", "high"};
static const char* const kSplashStyleNames[2] = {"light_on_dark", "dark_on_light"};
static const char* const kSplashAnimationNames[3] = {"static", "dolly", "custom"};

// Truncates to capacity - 1 characters and always terminates when capacity is positive.
static void CopyText(char* out, int capacity, const char* text) {
    snprintf(out, size_t(capacity), "%s", text);
}

static float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Exact, case-sensitive match; the -1 lets callers keep the current value for an unknown word.
static int FindName(const char* word, const char* const* names, int count) {
    for (int i = 0; i < count; i++)
        if (!strcmp(word, names[i])) return i;
    return -1;
}

void SplashSettings_Default(SplashSettings* s) {
    // Zeroing first leaves logo_count 0, no logos and an empty background image.
    memset(s, 0, sizeof *s);
    s->show = 0;
    s->style = 0;
    // 1 is dolly.
    s->animation = 1;
    s->zoom[0] = 0.5f;
    s->zoom[1] = 0.5f;
    s->background[0] = 0.137f;
    s->background[1] = 0.122f;
    s->background[2] = 0.125f;
    s->background[3] = 1.0f;
    s->overlay = 0.5f;
}

void PlayerSettings_Default(PlayerSettings* s) {
    // icon and define_symbols stay empty. Priority 1 is above_normal, and the API list is d3d11
    // alone with auto on.
    memset(s, 0, sizeof *s);
    CopyText(s->product_name, sizeof s->product_name, "Game");
    CopyText(s->company_name, sizeof s->company_name, "DefaultCompany");
    CopyText(s->version, sizeof s->version, "1.0.0");
    s->window_width = 1280;
    s->window_height = 720;
    s->fullscreen_mode = 0;
    s->resizable = 1;
    s->vsync = 1;
    s->process_priority = 1;
    s->graphics_apis_auto = 1;
    s->graphics_apis[0] = 1;
    s->graphics_api_count = 1;
    SplashSettings_Default(&s->splash);
}

int Settings_ReadQuoted(const char* text, char* out, int capacity) {
    // out is emptied first, so a value without an opening quote reads as empty.
    if (capacity > 0) out[0] = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    if (*p != '"') return 0;
    p++;
    int n = 0;
    // Stops at the end of the line, so a missing closing quote cannot run into the next line.
    // Characters past capacity are dropped, but the scan goes on to find the quote.
    while (*p && *p != '"' && *p != '\n' && *p != '\r') {
        char c = *p;
        if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
            c = p[1];
            p++;
        }
        if (n < capacity - 1) out[n++] = c;
        p++;
    }
    if (capacity > 0) out[n] = 0;
    return *p == '"';
}

static void ReadWord(const char* value, char* word) {
    word[0] = 0;
    // Takes the first whitespace-delimited word, at most 31 characters; word stays empty when the
    // value is blank.
    sscanf(value, "%31s", word);
}

static void ParseGraphicsAPIs(PlayerSettings* s, const char* value) {
    int ids[3];
    int count = 0;
    bool seen_auto = false;
    char word[32];
    int used = 0;
    // %n gives how far each word reached, so value advances one word at a time.
    while (sscanf(value, " %31s%n", word, &used) == 1) {
        value += used;
        int id = GPU_APIFromName(word);
        // Id 0 marks auto. Ids 1 to 3 are kept once each, in order of appearance, up to three; any
        // other id is skipped.
        if (id == 0) {
            seen_auto = true;
        } else if (id >= 1 && id <= 3 && count < 3) {
            bool listed = false;
            for (int i = 0; i < count; i++) listed |= ids[i] == id;
            if (!listed) ids[count++] = id;
        }
    }
    // Auto is on when no API was listed or auto was named. Example: "auto vulkan d3d11 vulkan"
    // gives auto 1, the list {3, 1, 0} and count 2. With no valid API the previous list is kept.
    s->graphics_apis_auto = (count == 0 || seen_auto) ? 1u : 0u;
    if (count > 0) {
        for (int i = 0; i < 3; i++) s->graphics_apis[i] = i < count ? ids[i] : 0;
        s->graphics_api_count = count;
    }
}

static void ParseLine(PlayerSettings* s, const char* keyword, const char* value) {
    SplashSettings* sp = &s->splash;
    char word[32];
    if (!strcmp(keyword, "product_name")) {
        Settings_ReadQuoted(value, s->product_name, sizeof s->product_name);
    } else if (!strcmp(keyword, "company_name")) {
        Settings_ReadQuoted(value, s->company_name, sizeof s->company_name);
    } else if (!strcmp(keyword, "version")) {
        Settings_ReadQuoted(value, s->version, sizeof s->version);
    } else if (!strcmp(keyword, "icon")) {
        Settings_ReadQuoted(value, s->icon, sizeof s->icon);
    } else if (!strcmp(keyword, "define_symbols")) {
        Settings_ReadQuoted(value, s->define_symbols, sizeof s->define_symbols);
    } else if (!strcmp(keyword, "window")) {
        int w, h;
        // Both sizes must be read and lie within 64 to 16384; otherwise the previous size stays.
        if (sscanf(value, "%d %d", &w, &h) == 2 && w >= 64 && w <= 16384 && h >= 64 && h <= 16384) {
            s->window_width = w;
            s->window_height = h;
        }
    } else if (!strcmp(keyword, "fullscreen_mode")) {
        ReadWord(value, word);
        int mode = FindName(word, kFullscreenNames, 3);
        if (mode >= 0) s->fullscreen_mode = mode;
    } else if (!strcmp(keyword, "process_priority")) {
        ReadWord(value, word);
        int priority = FindName(word, kPriorityNames, 3);
        if (priority >= 0) s->process_priority = priority;
    } else if (!strcmp(keyword, "graphics_apis")) {
        ParseGraphicsAPIs(s, value);
    } else if (!strcmp(keyword, "resizable")) {
        // Any nonzero integer means on; non-numeric text reads as 0.
        s->resizable = atoi(value) != 0;
    } else if (!strcmp(keyword, "vsync")) {
        s->vsync = atoi(value) != 0;
    } else if (!strcmp(keyword, "splash_show")) {
        sp->show = atoi(value) != 0;
    } else if (!strcmp(keyword, "splash_style")) {
        ReadWord(value, word);
        int style = FindName(word, kSplashStyleNames, 2);
        if (style >= 0) sp->style = style;
    } else if (!strcmp(keyword, "splash_animation")) {
        ReadWord(value, word);
        int animation = FindName(word, kSplashAnimationNames, 3);
        if (animation >= 0) sp->animation = animation;
    } else if (!strcmp(keyword, "splash_zoom")) {
        float a, b;
        if (sscanf(value, "%f %f", &a, &b) == 2) {
            sp->zoom[0] = Clamp01(a);
            sp->zoom[1] = Clamp01(b);
        }
    } else if (!strcmp(keyword, "splash_background")) {
        float c[4];
        if (sscanf(value, "%f %f %f %f", &c[0], &c[1], &c[2], &c[3]) == 4)
            for (int i = 0; i < 4; i++) sp->background[i] = Clamp01(c[i]);
    } else if (!strcmp(keyword, "splash_background_image")) {
        Settings_ReadQuoted(value, sp->background_image, sizeof sp->background_image);
    } else if (!strcmp(keyword, "splash_overlay")) {
        sp->overlay = Clamp01(float(atof(value)));
    } else if (!strcmp(keyword, "splash_logo")) {
        // Logos past the eighth are ignored, matching the fixed array.
        if (sp->logo_count >= 8) return;
        SplashLogo logo;
        memset(&logo, 0, sizeof logo);
        // A logo without a closing quote is dropped.
        if (!Settings_ReadQuoted(value, logo.image, sizeof logo.image)) return;
        // Finds the opening quote, then steps over the quoted image name so the duration is read
        // after it.
        const char* rest = strchr(value, '"');
        // Skip past the closing quote, honouring escapes.
        rest = rest ? rest + 1 : value;
        while (*rest && *rest != '"') rest += (*rest == '\\' && rest[1]) ? 2 : 1;
        if (*rest == '"') rest++;
        float duration = 0.0f;
        // A duration of 2 seconds or less, or a missing one, becomes 2. Example: "a.png" 3.5 keeps
        // 3.5, while "b.png" 1 gives 2.
        logo.duration = (sscanf(rest, "%f", &duration) == 1 && duration > 2.0f) ? duration : 2.0f;
        sp->logos[sp->logo_count++] = logo;
    }
}

int PlayerSettings_Load(PlayerSettings* s, const char* path) {
    // Defaults come first, so keys missing from the file keep their defaults, and so does
    // everything when the load fails.
    PlayerSettings_Default(s);
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(path, &length));
    if (!text) return 0;
    char* cursor = text;
    char line[1024];
    // Only the first 10 characters of the header are checked; whatever follows them is not.
    if (!KST_ReadLine(&cursor, line, sizeof line) || strncmp(line, "KST_PLAYER", 10) != 0) {
        KST_FreeFile(text);
        return 0;
    }
    while (KST_ReadLine(&cursor, line, sizeof line)) {
        char keyword[64];
        int used = 0;
        // Blank lines are skipped. The value is everything after the keyword, with its leading
        // spaces left for each parser to skip.
        if (sscanf(line, " %63s%n", keyword, &used) != 1) continue;
        ParseLine(s, keyword, line + used);
    }
    KST_FreeFile(text);
    return 1;
}

// Drops CR and LF, because the reader stops at the end of a line, and escapes quote and backslash
// to match Settings_ReadQuoted.
static void WriteQuoted(FILE* f, const char* keyword, const char* text) {
    fprintf(f, "%s \"", keyword);
    for (const char* p = text; *p; p++) {
        if (*p == '\r' || *p == '\n') continue;
        if (*p == '"' || *p == '\\') fputc('\\', f);
        fputc(*p, f);
    }
    fputs("\"\n", f);
}

int PlayerSettings_Save(const PlayerSettings* s, const char* path) {
    if (!s || !path) return 0;
    KST_TextFile file;
    // Lines go to the KST_TextFile's stream, and nothing reaches path until KST_CommitTextFile,
    // whose result is returned.
    FILE* f = KST_BeginTextFile(&file);
    if (!f) return 0;
    const SplashSettings* sp = &s->splash;
    fputs("KST_PLAYER 1\n", f);
    WriteQuoted(f, "product_name", s->product_name);
    WriteQuoted(f, "company_name", s->company_name);
    WriteQuoted(f, "version", s->version);
    fprintf(f, "window %d %d\n", s->window_width, s->window_height);
    fprintf(f, "fullscreen_mode %s\n", PlayerSettings_FullscreenName(s->fullscreen_mode));
    fprintf(f, "resizable %d\n", s->resizable ? 1 : 0);
    // Written so that a vsync of 0 survives a save and a load.
    fprintf(f, "vsync %d\n", s->vsync ? 1 : 0);
    WriteQuoted(f, "icon", s->icon);
    fprintf(f, "process_priority %s\n", PlayerSettings_PriorityName(s->process_priority));
    WriteQuoted(f, "define_symbols", s->define_symbols);
    fputs("graphics_apis", f);
    if (s->graphics_apis_auto) fputs(" auto", f);
    // The count is capped at the array's 3 entries.
    int count = s->graphics_api_count < 3 ? s->graphics_api_count : 3;
    for (int i = 0; i < count; i++) fprintf(f, " %s", PlayerSettings_APIKey(s->graphics_apis[i]));
    fputs("\n", f);
    fprintf(f, "splash_show %d\n", sp->show ? 1 : 0);
    // An out-of-range style or animation is written as a valid name, so the file always reloads.
    fprintf(f, "splash_style %s\n", kSplashStyleNames[sp->style == 1 ? 1 : 0]);
    fprintf(f, "splash_animation %s\n", (sp->animation >= 0 && sp->animation <= 2) ? kSplashAnimationNames[sp->animation] : "static");
    // %.9g keeps enough digits for each float to read back as the same value.
    fprintf(f, "splash_zoom %.9g %.9g\n", sp->zoom[0], sp->zoom[1]);
    fprintf(f, "splash_background %.9g %.9g %.9g %.9g\n", sp->background[0], sp->background[1], sp->background[2], sp->background[3]);
    WriteQuoted(f, "splash_background_image", sp->background_image);
    fprintf(f, "splash_overlay %.9g\n", sp->overlay);
    // Capped at 8, the same limit the loader enforces.
    int logos = sp->logo_count < 8 ? sp->logo_count : 8;
    for (int i = 0; i < logos; i++) {
        fputs("splash_logo \"", f);
        for (const char* p = sp->logos[i].image; *p; p++) {
            if (*p == '\r' || *p == '\n') continue;
            if (*p == '"' || *p == '\\') fputc('\\', f);
            fputc(*p, f);
        }
        fprintf(f, "\" %.9g\n", sp->logos[i].duration);
    }
    return KST_CommitTextFile(&file, path);
}

const char* PlayerSettings_FullscreenName(int mode) {
    return (mode >= 0 && mode <= 2) ? kFullscreenNames[mode] : "windowed";
}
const char* PlayerSettings_PriorityName(int priority) {
    // Out-of-range priorities report above_normal, the default.
    return (priority >= 0 && priority <= 2) ? kPriorityNames[priority] : "above_normal";
}
// Id 2 is d3d12 and 3 is vulkan; any other value gives d3d11.
const char* PlayerSettings_APIKey(int id) { return id == 2 ? "d3d12" : id == 3 ? "vulkan" : "d3d11"; }
int PlayerSettings_IsWindowsAPI(int id) { return id >= 1 && id <= 3; }

// out must hold three ints. Auto or an empty list yields the single id 1 (d3d11); otherwise it
// gets the stored list, capped at 3.
int PlayerSettings_GraphicsAPIs(const PlayerSettings* s, int* out) {
    if (s->graphics_apis_auto || s->graphics_api_count <= 0) {
        out[0] = 1;
        return 1;
    }
    int count = s->graphics_api_count < 3 ? s->graphics_api_count : 3;
    for (int i = 0; i < count; i++) out[i] = s->graphics_apis[i];
    return count;
}

int PlayerSettings_UsesVulkan(const PlayerSettings* s) {
    // With auto on this reports 0 even when vulkan is listed, since GraphicsAPIs then returns
    // d3d11 alone.
    if (s->graphics_apis_auto) return 0;
    int count = s->graphics_api_count < 3 ? s->graphics_api_count : 3;
    for (int i = 0; i < count; i++)
        if (s->graphics_apis[i] == 3) return 1;
    return 0;
}
