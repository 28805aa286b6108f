// The one-line text form of a feedback list, as the feedbacks field of scene
// and prefab files holds it: "feedbacks 1 <count>", then 28 words per item.

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "audio/audio.h"
#include "timeline/feedback/feedback.h"
#include "timeline/tween/ease.h"
#include "assets/prefab/prefab.h"

namespace {

// ------------------------------------------------------------------ reading

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the words of a writable copy, ending each in place.
struct Words {
    char* at;

    // The next word, or null at the end of the text.
    const char* Next() {
        while (*at && Blank(*at)) at++;
        if (!*at) return nullptr;
        if (*at != '"') {
            char* word = at;
            while (*at && !Blank(*at)) at++;
            if (*at) *at++ = 0;
            return word;
        }
        // Quoted: unescaped in place up to the next unescaped quote or the end.
        char* word = ++at;
        char* out = word;
        while (*at && *at != '"') {
            if (*at == '\\' && at[1]) {
                at++;
                *out++ = *at == 'n' ? '\n' : *at;
                at++;
            } else if (*at == '\\') {
                at++;  // a lone backslash at the very end stands for nothing
            } else {
                *out++ = *at++;
            }
        }
        if (*at) at++;
        *out = 0;
        return word;
    }
};

// A word counts as a number only when it starts like a decimal one.
bool StartsNumber(const char* word) {
    const char* p = word + (*word == '+' || *word == '-');
    return (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
}

int32_t ReadInt(const char* word) {
    if (!StartsNumber(word)) return 0;
    const long long v = strtoll(word, nullptr, 10);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// Double precision, stored as a float; beyond the float range it saturates.
float ReadFloat(const char* word) {
    if (!StartsNumber(word)) return 0;
    const double v = strtod(word, nullptr);
    if (v != v) return 0;
    return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
}

int32_t ReadEase(const char* word) {
    for (int32_t curve = 0; curve < EASE_COUNT; curve++)
        if (strcmp(Ease_Name(curve), word) == 0) return curve;
    return EASE_OUT_QUAD;
}

void CopyText(char* out, const char* word) { snprintf(out, FEEDBACK_TEXT_BYTES, "%s", word); }

// A clip or prefab word: "none" or empty is 0; a resolvable reference loads its path, else the word itself.
int32_t ReadAsset(App* app, const char* word, int32_t (*load)(App*, const char*)) {
    if (!*word || strcmp(word, "none") == 0) return 0;
    char path[512];
    return load(app, Asset_ResolveRef(app, word, path, sizeof path) ? path : word);
}

int32_t LoadClip(App* app, const char* path) { return AudioClip_Load(app, path); }
int32_t LoadPrefab(App* app, const char* path) { return Prefab_Load(app, path); }

// Reads the 28 words of one item; false when the text ends inside it.
bool ReadItem(App* app, Words* words, FeedbackItem* item) {
    const char* w[28];
    for (const char*& word : w)
        if (!(word = words->Next())) return false;
    const int32_t type = Feedback_TypeFromId(w[0]);
    Feedback_Default(item, type);
    item->enabled = type >= 0 && ReadInt(w[1]) != 0;
    item->yoyo = ReadInt(w[2]) != 0;
    item->relative = ReadInt(w[3]) != 0;
    item->target = ReadInt(w[4]);
    item->delay = ReadFloat(w[5]);
    item->duration = ReadFloat(w[6]);
    item->chance = ReadFloat(w[7]);
    item->ease = ReadEase(w[8]);
    item->amount = ReadFloat(w[9]);
    for (int i = 0; i < 3; i++) item->vector[i] = ReadFloat(w[10 + i]);
    for (int i = 0; i < 4; i++) item->color[i] = ReadFloat(w[13 + i]);
    item->vibrato = ReadInt(w[17]);
    item->elasticity = ReadFloat(w[18]);
    item->count = ReadInt(w[19]);
    for (int i = 0; i < 2; i++) item->range1[i] = ReadFloat(w[20 + i]);
    for (int i = 0; i < 2; i++) item->range2[i] = ReadFloat(w[22 + i]);
    item->clip = ReadAsset(app, w[24], LoadClip);
    item->prefab = ReadAsset(app, w[25], LoadPrefab);
    CopyText(item->label, w[26]);
    CopyText(item->text, w[27]);
    return true;
}

// ------------------------------------------------------------------ writing

// A growing text; `failed` once memory ran out.
struct Writer {
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool failed = false;

    bool Reserve(size_t extra) {
        if (failed) return false;
        if (length + extra + 1 <= capacity) return true;
        size_t grown = capacity ? capacity : 1024;
        while (grown < length + extra + 1) grown *= 2;
        char* bigger = static_cast<char*>(realloc(data, grown));
        if (!bigger) {
            failed = true;
            return false;
        }
        data = bigger;
        capacity = grown;
        return true;
    }
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char piece[256];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        if (n < 0 || !Reserve(size_t(n))) return;
        memcpy(data + length, piece, size_t(n) + 1);
        length += size_t(n);
    }
    // One blank and the text in quotes, escaped; never cut.
    void Quoted(const char* text) {
        if (!Reserve(2 * strlen(text) + 3)) return;
        data[length++] = ' ';
        data[length++] = '"';
        for (const char* p = text; *p; p++) {
            if (*p == '\n') {
                data[length++] = '\\';
                data[length++] = 'n';
                continue;
            }
            if (*p == '"' || *p == '\\') data[length++] = '\\';
            data[length++] = *p;
        }
        data[length++] = '"';
        data[length] = 0;
    }
};

void WriteItem(App* app, Writer* out, const FeedbackItem& it) {
    // A type outside 0-24 has no keyword: the empty quoted word keeps its place,
    // where an empty bare word would vanish and shift every later word.
    if (it.type >= 0 && it.type < FEEDBACK_TYPE_COUNT) out->Format(" %s", Feedback_TypeId(it.type));
    else out->Format(" \"\"");
    out->Format(" %d %d %d %d %.9g %.9g %.9g %s %.9g %.9g %.9g %.9g", it.enabled, it.yoyo, it.relative, it.target,
                double(it.delay), double(it.duration), double(it.chance), Ease_Name(it.ease), double(it.amount),
                double(it.vector[0]), double(it.vector[1]), double(it.vector[2]));
    out->Format(" %.9g %.9g %.9g %.9g %d %.9g %d %.9g %.9g %.9g %.9g", double(it.color[0]), double(it.color[1]),
                double(it.color[2]), double(it.color[3]), it.vibrato, double(it.elasticity), it.count,
                double(it.range1[0]), double(it.range1[1]), double(it.range2[0]), double(it.range2[1]));
    const char* clip = it.clip ? AudioClip_Path(app, it.clip) : nullptr;
    const char* prefab = it.prefab ? Prefab_Path(app, it.prefab) : nullptr;
    out->Quoted(clip && *clip ? clip : "none");
    out->Quoted(prefab && *prefab ? prefab : "none");
    out->Quoted(it.label);
    out->Quoted(it.text);
}

}  // namespace

uint32_t FeedbackList_FromText(App* app, const char* text) {
    if (!app || !text) return 0;
    char* copy = strdup(text);
    if (!copy) return 0;
    Words words{copy};
    uint32_t result = 0;
    const char* word = words.Next();
    if (word && strcmp(word, "feedbacks") == 0) word = words.Next();
    if (word) {
        const int32_t version = ReadInt(word);
        const char* count_word = words.Next();
        if (!count_word) {
            result = version == 1 ? FeedbackList_Create(app, nullptr, 0) : 0;
        } else if (const int32_t count = ReadInt(count_word); version == 1 && count >= 0) {
            FeedbackItem items[FEEDBACK_MAX_ITEMS];
            int32_t n = 0;
            while (n < count && n < FEEDBACK_MAX_ITEMS && ReadItem(app, &words, &items[n])) n++;
            result = FeedbackList_Create(app, items, n);
        }
    }
    free(copy);
    return result;
}

char* FeedbackList_ToText(App* app, uint32_t handle) {
    if (!app) return nullptr;
    FeedbackItem items[FEEDBACK_MAX_ITEMS];
    const int32_t n = FeedbackList_Get(app, handle, items, FEEDBACK_MAX_ITEMS);
    Writer out;
    out.Format("feedbacks %d %d", 1, n);
    for (int32_t i = 0; i < n; i++) WriteItem(app, &out, items[i]);
    if (out.failed) {
        free(out.data);
        return nullptr;
    }
    return out.data;
}
