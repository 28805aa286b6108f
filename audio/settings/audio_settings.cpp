// "Audio.txt": the three global settings and the mixer-group lines. Numbers
// are read and written without the process locale, so a decimal comma
// locale reads and writes the same file.

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "audio/audio_state.h"
#include "core/file/file.h"

// A float in the manner of "%f" (leading blanks, sign, "nan", "inf"), always
// with a decimal point; advances *cursor past it. 0 when none is there.
static int ReadFloat(const char** cursor, float* out) {
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0;
    const char* end = p + strlen(p);
    std::from_chars_result r = std::from_chars(p, end, *out);
    if (r.ec == std::errc::result_out_of_range) {
        // "%f" saturates; keep the sign of the overflow or the underflow.
        char* e = nullptr;
        double d = strtod(p, &e);
        *out = float(d);
        r.ptr = e;
    } else if (r.ec != std::errc()) {
        return 0;
    }
    if (negative) *out = -*out;
    *cursor = r.ptr;
    return 1;
}

// An integer in the manner of "%u" / "%d"; advances *cursor.
static int ReadInteger(const char** cursor, long long* out) {
    const char* p = *cursor;
    char* end = nullptr;
    long long value = strtoll(p, &end, 10);
    if (end == p) return 0;
    *out = value;
    *cursor = end;
    return 1;
}

// The keyword at the start of the line; advances past it.
static int Keyword(const char** cursor, const char* word) {
    size_t n = strlen(word);
    if (strncmp(*cursor, word, n) != 0) return 0;
    *cursor += n;
    return 1;
}

static void SkipBlanks(const char** cursor) {
    while (**cursor == ' ' || **cursor == '\t' || **cursor == '\v' || **cursor == '\f' || **cursor == '\r') (*cursor)++;
}

struct GroupLine {
    AudioGroup group;
    bool consumed;
};

static int ReadGroupLine(const char* p, GroupLine* out) {
    long long id, parent, mute, solo;
    float volume;
    if (!Keyword(&p, "group") || !ReadInteger(&p, &id) || !ReadInteger(&p, &parent) || !ReadFloat(&p, &volume) ||
        !ReadInteger(&p, &mute) || !ReadInteger(&p, &solo))
        return 0;
    SkipBlanks(&p);
    *out = GroupLine{};
    out->group.id = uint32_t(id);
    out->group.parent = uint32_t(parent);
    out->group.volume = Audio_Clamp(volume, -80.0f, 20.0f);
    out->group.mute = int(mute) != 0;
    out->group.solo = int(solo) != 0;
    size_t n = 0;
    while (p[n] && p[n] != '\r' && n < 31) n++;
    memcpy(out->group.name, p, n);
    out->group.name[n] = 0;
    return 1;
}

// The group lines other than "Master"'s, in file order: at most as many as
// the reader takes, so they fit a fixed table.
struct GroupLines {
    GroupLine lines[AUDIO_MAX_GROUPS];
    int32_t count;
};

static void BuildTree(AudioState* audio, GroupLines* collected) {
    GroupLine* const begin = collected->lines;
    GroupLine* const end = begin + collected->count;
    for (bool progress = true; progress;) {
        progress = false;
        for (GroupLine* line = begin; line != end; line++) {
            if (line->consumed || line->group.parent == 0) continue;
            bool parent_there = false;
            for (int32_t i = 0; i < audio->group_count; i++) parent_there |= audio->groups[i].id == line->group.parent;
            if (!parent_there) continue;
            line->consumed = true;
            progress = true;
            Groups_Append(audio, &line->group);
        }
    }
    for (GroupLine* line = begin; line != end; line++) {
        if (line->consumed) continue;
        line->group.parent = 1;
        Groups_Append(audio, &line->group);
    }
}

// `collected` counts the group lines taken so far, "Master"'s included.
static void ReadLine(AudioState* audio, const char* line, GroupLines* groups, int* collected) {
    const char* p = line;
    float value;
    if (Keyword(&p, "global_volume") && ReadFloat(&p, &value)) {
        audio->global_volume = Audio_Clamp(value, 0.0f, 1.0f);
        return;
    }
    p = line;
    if (Keyword(&p, "rolloff_scale") && ReadFloat(&p, &value)) {
        audio->rolloff_scale = Audio_AtLeast(value, 0.0f);
        return;
    }
    p = line;
    if (Keyword(&p, "doppler_factor") && ReadFloat(&p, &value)) {
        audio->doppler_factor = Audio_AtLeast(value, 0.0f);
        return;
    }
    GroupLine group;
    if (!ReadGroupLine(line, &group) || group.group.id == 0 || *collected >= AUDIO_MAX_GROUPS) return;
    (*collected)++;
    if (group.group.id == 1) {
        AudioGroup& master = audio->groups[0];
        master.volume = group.group.volume;
        master.mute = group.group.mute;
        master.solo = group.group.solo;
        return;
    }
    // *collected counts "Master"'s line too, so there is always room here.
    if (groups->count < AUDIO_MAX_GROUPS) groups->lines[groups->count++] = group;
}

int Audio_LoadSettings(App* app, const char* path) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    Groups_Reset(audio);
    if (!path) return 0;
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile(path, &length));
    if (!text) return 0;
    GroupLines groups;
    groups.count = 0;
    int collected = 0;
    for (char* line = text; line && line < text + length;) {
        char* end = static_cast<char*>(memchr(line, '\n', size_t(text + length - line)));
        if (end) *end = 0;
        size_t n = strlen(line);
        if (n && line[n - 1] == '\r') line[n - 1] = 0;
        ReadLine(audio, line, &groups, &collected);
        line = end ? end + 1 : nullptr;
    }
    BuildTree(audio, &groups);
    Groups_Finish(audio);
    KST_FreeFile(text);
    return 1;
}

// "%g" in the "C" locale.
static const char* Number(char* buffer, size_t size, float value) {
    std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value, std::chars_format::general, 6);
    *r.ptr = 0;
    return buffer;
}

int Audio_SaveSettings(App* app, const char* path) {
    AudioState* audio = Audio_State(app);
    if (!audio || !path) return 0;
    KST_TextFile file{};
    FILE* out = KST_BeginTextFile(&file);
    if (!out) return 0;
    char a[32], b[32], c[32];
    bool ok = fprintf(out, "# KST Audio Settings\nglobal_volume %s\nrolloff_scale %s\ndoppler_factor %s\n",
                      Number(a, sizeof a, audio->global_volume), Number(b, sizeof b, audio->rolloff_scale),
                      Number(c, sizeof c, audio->doppler_factor)) > 0;
    for (int32_t i = 0; ok && i < audio->group_count; i++) {
        const AudioGroup& g = audio->groups[i];
        ok = fprintf(out, "group %u %u %s %d %d %s\n", g.id, g.parent, Number(a, sizeof a, g.volume), g.mute, g.solo,
                     g.name) > 0;
    }
    return KST_CommitTextFile(&file, ok ? path : nullptr);
}
