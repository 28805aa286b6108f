/*
 * Keeps named int, float and string preferences in an open-addressing hash table created lazily on
 * App, and persists them as a text file of quoted keys and values. Setters go through SlotFor,
 * which finds or inserts a slot, drops any old string and marks the record dirty. Getters only
 * look up, and give the default when the key is absent or stored as another type. Deletion leaves
 * tombstones, which count toward the load factor until Grow rehashes them away. OpenFile saves any
 * file already open and then parses the new one through the same setters; Save rewrites the whole
 * file only when dirty, and Close saves before freeing.
 */
#include "core/prefs/prefs.h"

#include <SDL.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/application/persistent_data.h"
#include "core/file/file.h"
#include "core/save/save_file.h"
#include "core/text/text_buffer.h"

// SLOT_EMPTY is 0, so a calloc'd table starts all empty; SLOT_DELETED is a tombstone that keeps
// probe chains running past it reachable.
enum SlotType : int32_t {
    SLOT_EMPTY = 0,
    SLOT_INT = 1,
    SLOT_FLOAT = 2,
    SLOT_STRING = 3,
    SLOT_DELETED = 4,
};

// Owns key and string_value as heap copies; hash caches KeyHash(key), so Grow can rehash without
// hashing again and Find compares strings only when the hashes match.
struct PrefSlot {
    char* key;
    int32_t type;
    int32_t int_value;
    float float_value;
    char* string_value;
    uint32_t hash;
};

// The probing masks with capacity - 1, so capacity must be a power of two; path is empty while no
// file is open, and dirty means memory differs from the file.
struct PlayerPrefs {
    PrefSlot* slots;
    int32_t capacity;  // a power of two, or 0
    int32_t used;      // live entries plus deleted markers
    int32_t live;
    char path[1024];
    uint8_t dirty;
};

static uint32_t KeyHash(const char* key) {
    uint32_t hash = 2166136261u;
    // Mixes each byte with an xor and then a multiply; a zero result is turned into 1, so stored
    // hashes are never 0.
    for (const unsigned char* p = (const unsigned char*)key; *p; ++p) hash = (hash ^ *p) * 16777619u;
    return hash ? hash : 1;
}

static char* CopyText(const char* text) {
    size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (copy) memcpy(copy, text, n + 1);
    return copy;
}

static PlayerPrefs* Record(App* app) {
    if (!app) return nullptr;
    // Made on first use and zeroed: no table, empty path, not dirty. Null only when app is null or
    // calloc fails.
    if (!app->prefs) app->prefs = static_cast<PlayerPrefs*>(calloc(1, sizeof(PlayerPrefs)));
    return app->prefs;
}

static void FreeSlots(PlayerPrefs* prefs) {
    // Tombstones already hold null pointers, so freeing every slot is sound; path and dirty are
    // left as they are.
    for (int32_t i = 0; i < prefs->capacity; ++i) {
        free(prefs->slots[i].key);
        free(prefs->slots[i].string_value);
    }
    free(prefs->slots);
    prefs->slots = nullptr;
    prefs->capacity = prefs->used = prefs->live = 0;
}

static PrefSlot* Find(PlayerPrefs* prefs, const char* key) {
    if (!prefs || !key || prefs->capacity == 0) return nullptr;
    uint32_t hash = KeyHash(key);
    uint32_t mask = (uint32_t)prefs->capacity - 1;
    // Linear probing from hash & mask: an empty slot ends the chain and tombstones are stepped
    // over. At most capacity probes are made, so the loop ends even with no empty slot.
    for (int32_t probe = 0; probe < prefs->capacity; ++probe) {
        PrefSlot* slot = &prefs->slots[(hash + (uint32_t)probe) & mask];
        if (slot->type == SLOT_EMPTY) return nullptr;
        if (slot->type != SLOT_DELETED && slot->hash == hash && strcmp(slot->key, key) == 0) return slot;
    }
    return nullptr;
}

static bool Grow(PlayerPrefs* prefs) {
    // Starts at 64 and doubles, keeping capacity a power of two.
    int32_t capacity = prefs->capacity ? prefs->capacity * 2 : 64;
    PrefSlot* slots = static_cast<PrefSlot*>(calloc((size_t)capacity, sizeof(PrefSlot)));
    if (!slots) return false;
    uint32_t mask = (uint32_t)capacity - 1;
    // Only live entries move, and their key and string pointers are taken over, so only the old
    // array is freed. Tombstones are dropped, which is why used falls back to live.
    for (int32_t i = 0; i < prefs->capacity; ++i) {
        PrefSlot& old = prefs->slots[i];
        if (old.type == SLOT_EMPTY || old.type == SLOT_DELETED) continue;
        uint32_t at = old.hash & mask;
        while (slots[at].type != SLOT_EMPTY) at = (at + 1) & mask;
        slots[at] = old;
    }
    free(prefs->slots);
    prefs->slots = slots;
    prefs->capacity = capacity;
    prefs->used = prefs->live;
    return true;
}

// A new slot for a key that Find did not find; null when memory runs out.
static PrefSlot* Insert(PlayerPrefs* prefs, const char* key) {
    // Grows before the table passes three quarters full, tombstones included. With capacity 64 and
    // used 47, 192 < 192 is false and the insert makes used 48; with used 48, 192 < 196, so the
    // table first grows to 128. The empty slot this always leaves keeps the probe loops finite.
    if (3 * prefs->capacity < 4 * prefs->used + 4 && !Grow(prefs)) return nullptr;
    char* copy = CopyText(key);
    if (!copy) return nullptr;
    uint32_t hash = KeyHash(key);
    uint32_t mask = (uint32_t)prefs->capacity - 1;
    uint32_t at = hash & mask;
    while (prefs->slots[at].type != SLOT_EMPTY && prefs->slots[at].type != SLOT_DELETED) at = (at + 1) & mask;
    PrefSlot* slot = &prefs->slots[at];
    // used counts slots taken since the last rehash, so a reused tombstone does not raise it.
    if (slot->type == SLOT_EMPTY) ++prefs->used;
    slot->key = copy;
    slot->hash = hash;
    // Every field is reset because a reused tombstone may still hold old values; the caller sets
    // the real type and value next.
    slot->type = SLOT_INT;
    slot->int_value = 0;
    slot->float_value = 0;
    slot->string_value = nullptr;
    ++prefs->live;
    return slot;
}

// Finds or makes the key's slot and frees its old string, so any type can be stored next; it marks
// the record dirty even when the new value equals the old one.
static PrefSlot* SlotFor(App* app, const char* key) {
    if (!key) return nullptr;
    PlayerPrefs* prefs = Record(app);
    if (!prefs) return nullptr;
    PrefSlot* slot = Find(prefs, key);
    if (!slot) slot = Insert(prefs, key);
    if (slot) {
        free(slot->string_value);
        slot->string_value = nullptr;
        prefs->dirty = 1;
    }
    return slot;
}

// The setters' work; 0 when the value could not be stored for want of memory.
static int SetInt(App* app, const char* key, int value) {
    PrefSlot* slot = SlotFor(app, key);
    if (!slot) return 0;
    slot->type = SLOT_INT;
    slot->int_value = value;
    return 1;
}

static int SetFloat(App* app, const char* key, float value) {
    PrefSlot* slot = SlotFor(app, key);
    if (!slot) return 0;
    slot->type = SLOT_FLOAT;
    slot->float_value = value;
    return 1;
}

static int SetString(App* app, const char* key, const char* value) {
    if (!key || !Record(app)) return 0;
    // The value is copied before SlotFor frees the slot's old string, so a value taken from
    // PlayerPrefs_GetString for the same key is still readable here; if the copy fails, nothing
    // changes.
    char* copy = CopyText(value ? value : "");
    if (!copy) return 0;
    PrefSlot* slot = SlotFor(app, key);
    if (!slot) {
        free(copy);
        return 0;
    }
    slot->type = SLOT_STRING;
    slot->string_value = copy;
    return 1;
}

void PlayerPrefs_SetInt(App* app, const char* key, int value) { SetInt(app, key, value); }
void PlayerPrefs_SetFloat(App* app, const char* key, float value) { SetFloat(app, key, value); }
void PlayerPrefs_SetString(App* app, const char* key, const char* value) { SetString(app, key, value); }

int PlayerPrefs_GetInt(App* app, const char* key, int default_value) {
    // A key stored as another type gives the default: after SetFloat("x", 2), GetInt("x", 5)
    // returns 5, while HasKey("x") is 1.
    PrefSlot* slot = Find(app ? app->prefs : nullptr, key);
    return slot && slot->type == SLOT_INT ? slot->int_value : default_value;
}

float PlayerPrefs_GetFloat(App* app, const char* key, float default_value) {
    PrefSlot* slot = Find(app ? app->prefs : nullptr, key);
    return slot && slot->type == SLOT_FLOAT ? slot->float_value : default_value;
}

const char* PlayerPrefs_GetString(App* app, const char* key, const char* default_value) {
    PrefSlot* slot = Find(app ? app->prefs : nullptr, key);
    return slot && slot->type == SLOT_STRING ? slot->string_value : default_value;
}

int PlayerPrefs_HasKey(App* app, const char* key) {
    return Find(app ? app->prefs : nullptr, key) ? 1 : 0;
}

void PlayerPrefs_DeleteKey(App* app, const char* key) {
    PlayerPrefs* prefs = app ? app->prefs : nullptr;
    // Leaves a tombstone rather than an empty slot, so keys whose probes ran past this one are
    // still found; used is unchanged until the next Grow.
    PrefSlot* slot = Find(prefs, key);
    if (!slot) return;
    free(slot->key);
    free(slot->string_value);
    slot->key = nullptr;
    slot->string_value = nullptr;
    slot->type = SLOT_DELETED;
    --prefs->live;
    prefs->dirty = 1;
}

void PlayerPrefs_DeleteAll(App* app) {
    PlayerPrefs* prefs = app ? app->prefs : nullptr;
    if (!prefs) return;
    // Marks dirty only when something was live, so the next Save removes the file. The table is
    // freed, and capacity returns to 0.
    if (prefs->live > 0) prefs->dirty = 1;
    FreeSlots(prefs);
}

int PlayerPrefs_Capacity(App* app) {
    return app && app->prefs ? app->prefs->capacity : 0;
}

const char* PlayerPrefs_Path(App* app) {
    return app && app->prefs ? app->prefs->path : nullptr;
}

static void AppendQuoted(TextBuffer* out, const char* text) {
    // Escapes line feed, carriage return, quote and backslash so that each entry stays on one
    // line; ReadQuoted reverses this.
    TextBuffer_AppendBytes(out, "\"", 1);
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\n': TextBuffer_AppendBytes(out, "\\n", 2); break;
            case '\r': TextBuffer_AppendBytes(out, "\\r", 2); break;
            case '"': TextBuffer_AppendBytes(out, "\\\"", 2); break;
            case '\\': TextBuffer_AppendBytes(out, "\\\\", 2); break;
            default: TextBuffer_AppendBytes(out, p, 1); break;
        }
    }
    TextBuffer_AppendBytes(out, "\"", 1);
}

int PlayerPrefs_Save(App* app) {
    PlayerPrefs* prefs = app ? app->prefs : nullptr;
    // Nothing changed, or no record yet, counts as success.
    if (!prefs || !prefs->dirty) return 1;
    if (!prefs->path[0]) {
        SDL_Log("[KST_PlayerPrefs] Dosya acilmadi: kaydedilemedi");
        return 0;
    }
    char folder[1024];
    // Cuts the path at its last slash or backslash to make the containing folder; for
    // "a/b/PlayerPrefs.txt" that is "a/b". No separator, or one only at the start, skips this
    // step.
    snprintf(folder, sizeof folder, "%s", prefs->path);
    char* slash = nullptr;
    for (char* p = folder; *p; ++p) {
        if (*p == '/' || *p == '\\') slash = p;
    }
    if (slash && slash != folder) {
        *slash = 0;
        KST_CreateDirectory(folder);
    }
    // An empty dictionary is stored as no file at all.
    if (prefs->live == 0) {
        KST_RemoveFile(prefs->path);
        prefs->dirty = 0;
        return 1;
    }
    TextBuffer text{};
    if (!TextBuffer_Reserve(&text, 1023)) {
        SDL_Log("[KST_PlayerPrefs] Yazilamadi: %s", prefs->path);
        return 0;
    }
    TextBuffer_AppendText(&text, "KST_PLAYERPREFS 1\n");
    // Entries are written in table order, not in insertion order; tombstones and empty slots write
    // nothing.
    for (int32_t i = 0; i < prefs->capacity; ++i) {
        const PrefSlot& slot = prefs->slots[i];
        if (slot.type == SLOT_INT) {
            TextBuffer_AppendText(&text, "int ");
            AppendQuoted(&text, slot.key);
            TextBuffer_Append(&text, " %d\n", slot.int_value);
        } else if (slot.type == SLOT_FLOAT) {
            TextBuffer_AppendText(&text, "float ");
            AppendQuoted(&text, slot.key);
            // Nine significant digits read back as the same float.
            TextBuffer_Append(&text, " %.9g\n", (double)slot.float_value);
        } else if (slot.type == SLOT_STRING) {
            TextBuffer_AppendText(&text, "string ");
            AppendQuoted(&text, slot.key);
            TextBuffer_AppendText(&text, " ");
            AppendQuoted(&text, slot.string_value);
            TextBuffer_AppendText(&text, "\n");
        }
    }
    // Nothing is written when an append failed, and dirty stays set, so a later Save tries again.
    const int saved = !text.failed && SaveFile_Write(app, prefs->path, text.text, text.length);
    TextBuffer_Free(&text);
    if (!saved) {
        SDL_Log("[KST_PlayerPrefs] Kaydedilemedi: %s", prefs->path);
        return 0;
    }
    prefs->dirty = 0;
    return 1;
}

// Reads a quoted text whose opening quote is at *cursor and decodes it in
// place: the text, zero-terminated, starts where the quote was (it is never
// longer than its quoted form). False, with nothing changed, when the end of
// the text comes first.
static bool ReadQuoted(char** cursor, const char** out) {
    char* p = *cursor;
    if (*p != '"') return false;
    // This first pass only checks that a closing quote exists, stepping over each escaped
    // character, so the text is left unaltered when the quote is missing.
    for (const char* q = p + 1;; ++q) {
        if (!*q) return false;
        if (*q == '"') break;
        if (*q == '\\' && !*++q) return false;
    }
    char* write = p;
    // Each escape pair shrinks to one character, so writing stays behind reading. \n and \r become
    // control characters, and any other escaped character stands for itself.
    for (++p; *p != '"'; ++p) {
        if (*p == '\\') {
            ++p;
            *write++ = *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
        } else {
            *write++ = *p;
        }
    }
    *write = 0;
    *out = *cursor;
    *cursor = p + 1;
    return true;
}

static char* SkipBlanks(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

static int ParseIntClamped(const char* p) {
    long long value = strtoll(p, nullptr, 10);  // skips leading blanks; no number gives 0
    // Values out of range are clamped: "99999999999" reads as INT_MAX.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return (int)value;
}

static float ParseFloatText(const char* p) {
    // The file is always written with '.', whatever the process locale.
    while (*p == ' ' || *p == '\t') ++p;
    // std::from_chars does not accept a leading plus sign.
    if (*p == '+') ++p;
    float value = 0.0f;
    // Only the token up to the next blank or line end is parsed; a malformed number gives 0.
    std::from_chars_result r = std::from_chars(p, p + strcspn(p, "\r\n \t"), value);
    return r.ec == std::errc() ? value : 0.0f;
}

// An open that could not take in every value of a file that is there: what
// is in memory would be saved over the whole of it, so no file stays open
// and the file keeps every value it holds.
static int GiveUpOpen(PlayerPrefs* prefs, const char* cause) {
    SDL_Log("[KST_PlayerPrefs] Okunamadi: %s: %s.", prefs->path, cause);
    FreeSlots(prefs);
    prefs->path[0] = 0;
    prefs->dirty = 0;
    return 0;
}

int PlayerPrefs_OpenFile(App* app, const char* path) {
    PlayerPrefs* prefs = Record(app);
    if (!prefs) return 0;
    // The current file is saved first, so its changes are kept when switching files.
    if (prefs->path[0]) PlayerPrefs_Save(app);
    FreeSlots(prefs);
    prefs->dirty = 0;
    // A null path is kept as an empty one; a longer path is cut to fit the record's buffer.
    snprintf(prefs->path, sizeof prefs->path, "%s", path ? path : "");

    uint64_t length = 0;
    int32_t result = SAVEFILE_MISSING;
    char cause[KST_UNREAD_CAUSE_BYTES];
    char* text = static_cast<char*>(SaveFile_ReadWithCause(app, path, &length, &result, cause, sizeof cause));
    // A file that exists but cannot be read closes the record. A missing file leaves an empty
    // dictionary open on that path and counts as success.
    if (!text && result == SAVEFILE_UNREADABLE) return GiveUpOpen(prefs, cause);
    if (!text) return result == SAVEFILE_MISSING ? 1 : 0;
    // Only the first 15 characters are compared.
    if (strncmp(text, "KST_PLAYERPREFS", 15) != 0) {
        SDL_Log("[KST_PlayerPrefs] Taninmayan dosya: %s", prefs->path);
        KST_FreeFile(text);
        return 0;
    }
    // Lines after the first; a quoted text may run over line feeds.
    char* p = strchr(text, '\n');
    bool stored = true;
    // Ends at the end of the text, or at the first value that could not be stored.
    while (p && *p && stored) {
        ++p;  // past the line feed
        char* line = p;
        char* next = strchr(line, '\n');
        // Lines that do not start with a lowercase letter, such as blank lines, are skipped.
        if (*line < 'a' || *line > 'z') {
            p = next;
            continue;
        }
        char keyword[8];
        int n = 0;
        // At most seven letters are taken, so a longer word matches no keyword below and its line
        // is passed over.
        while (n < 7 && line[n] >= 'a' && line[n] <= 'z') {
            keyword[n] = line[n];
            ++n;
        }
        keyword[n] = 0;
        char* cursor = SkipBlanks(line + n);
        const char* key = nullptr;
        if (!ReadQuoted(&cursor, &key)) {
            p = next;
            continue;
        }
        // Loading goes through the setters, so a key repeated in the file keeps its last value.
        // The setters also mark the record dirty, which is cleared after the loop.
        if (strcmp(keyword, "int") == 0) {
            stored = SetInt(app, key, ParseIntClamped(cursor));
        } else if (strcmp(keyword, "float") == 0) {
            stored = SetFloat(app, key, ParseFloatText(cursor));
        } else if (strcmp(keyword, "string") == 0) {
            char* at = SkipBlanks(cursor);
            const char* value = nullptr;
            // A string line whose value cannot be read stores nothing for that key.
            if (ReadQuoted(&at, &value)) {
                stored = SetString(app, key, value);
                cursor = at;
            }
        }
        // Continue after the line that holds the end of what was read.
        p = strchr(cursor, '\n');
    }
    KST_FreeFile(text);
    if (!stored) return GiveUpOpen(prefs, "bellek yetersiz");
    prefs->dirty = 0;
    return 1;
}

int PlayerPrefs_Open(App* app, const char* company, const char* product, int editor) {
    if (!app) return 0;
    char root[1024];
    // When the persistent root cannot be found, the current directory is used.
    if (Application_PersistentDataRoot(root, sizeof root) < 0) snprintf(root, sizeof root, ".");
    // Cut to the record's path like any other path it is given.
    char path[sizeof(PlayerPrefs::path)];
    // With root R, an empty company and product, and editor 0, the path is
    // R/DefaultCompany/KST/PlayerPrefs.txt. An encoding error leaves the path empty.
    if (snprintf(path, sizeof path, "%s/%s/%s/%s", root, company && company[0] ? company : "DefaultCompany",
                 product && product[0] ? product : "KST", editor ? "PlayerPrefs.Editor.txt" : "PlayerPrefs.txt") < 0)
        path[0] = 0;
    return PlayerPrefs_OpenFile(app, path);
}

void PlayerPrefs_Close(App* app) {
    if (!app || !app->prefs) return;
    // Saves before freeing, so changes reach the file; after this, the next preferences call
    // creates a fresh record.
    PlayerPrefs_Save(app);
    FreeSlots(app->prefs);
    free(app->prefs);
    app->prefs = nullptr;
}
