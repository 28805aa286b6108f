// Tile asset files: "KST_TILE 1" and one item per line. Loading interns
// tiles by resolved path; saving writes the same layout back atomically.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "core/text/text_buffer.h"
#include "tilemap/common/grow_array.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile_internal.h"
#include "assets/prefab/prefab.h"

// Word tables indexed by the field they name: a word's position is the stored value, so reading
// maps a word to its index and writing indexes the table by the field. Tile_SaveAs runs
// Tile_Changed first, whose validation keeps every such field inside its table.
static const char* const kRuleLayoutWords[] = {"rectangle", "hex_point", "hex_flat"};
static const char* const kRuleOutputWords[] = {"single", "random", "animation"};
static const char* const kRuleTransformWords[] = {"fixed", "rotated", "mirror_x", "mirror_y", "mirror_xy"};
static const char* const kColliderWords[] = {"none", "sprite", "grid"};
static const char* const kOverrideWords[] = {"", "derived_swap", "derived_replace"};

enum { QUOTED_BYTES = 512, RESOLVED_BYTES = 512 };

// Turns a file's sprite reference into a handle: none gives 0, square the built-in square sprite,
// anything else is resolved and loaded. A reference that does not resolve also gives 0, so it
// reads back like none; SpriteRef writes the same three forms.
static int32_t SpriteFromRef(App* app, const char* text) {
    if (!strcmp(text, "none")) return 0;
    if (!strcmp(text, "square")) return int32_t(Sprite_Square(app));
    char path[RESOLVED_BYTES];
    return Asset_ResolveForLoad(app, text, path, RESOLVED_BYTES) ? int32_t(Sprite_Load(app, path)) : 0;
}

// Prefab counterpart of SpriteFromRef without a square case; an empty value, none or an
// unresolvable reference gives 0.
static int32_t PrefabFromRef(App* app, const char* text) {
    if (!text[0] || !strcmp(text, "none")) return 0;
    char path[RESOLVED_BYTES];
    return Asset_ResolveForLoad(app, text, path, RESOLVED_BYTES) ? Prefab_Load(app, path) : 0;
}

// The value between the first two double quotes of the line (cut to 511
// bytes); `after` receives the position behind the closing quote.
static bool Quoted(const char* line, char out[QUOTED_BYTES], const char** after = nullptr) {
    const char* open = strchr(line, '"');
    if (!open) return false;
    const char* close = strchr(open + 1, '"');
    if (!close) return false;
    size_t n = size_t(close - open - 1);
    // A longer value is cut, not refused: a 600-byte value keeps its first 511 bytes.
    if (n > QUOTED_BYTES - 1) n = QUOTED_BYTES - 1;
    memcpy(out, open + 1, n);
    out[n] = 0;
    if (after) *after = close + 1;
    return true;
}

// Prefix test only: rule_id also starts with rule, so callers that need a whole word check the
// next character with WordEnds.
static bool Starts(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }

// Characters that may follow a keyword, including the carriage return left at the end of lines
// from files with CRLF endings.
static bool WordEnds(char c) { return c == 0 || c == '\t' || c == '\r' || c == ' '; }

// The index of the word the value starts with and that ends there, else 0.
static int32_t EndedWord(const char* value, const char* const* words, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        size_t n = strlen(words[i]);
        // The next character must end the word, so mirror_x does not swallow mirror_xy: for
        // mirror_xy, mirror_x matches eight bytes but is followed by y, and the loop goes on to
        // index 4. A value matching no word gives 0, the first word.
        if (!strncmp(value, words[i], n) && WordEnds(value[n])) return i;
    }
    return 0;
}

static uint32_t ColliderWord(const char* value) {
    // Prefix tests: none gives 0, grid 2, and any other value, sprite or an unknown word, gives 1.
    if (Starts(value, "none")) return 0;
    return Starts(value, "grid") ? 2 : 1;
}

// scanf-like readers that never overflow: integers saturate at the int32 range.
static bool ReadInts(const char* p, int32_t* out, int count) {
    for (int i = 0; i < count; i++) {
        char* end;
        long long v = strtoll(p, &end, 10);
        // Missing digits fail the whole read; values already stored in out stay, so callers use
        // out only on success.
        if (end == p) return false;
        // Example: 9999999999 becomes 2147483647 and -9999999999 becomes -2147483648.
        out[i] = int32_t(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
        // strtoll skips leading blanks, so the next number starts where this one ended; text after
        // the last number is ignored.
        p = end;
    }
    return true;
}

static bool ReadUint(const char* p, uint32_t* out) {
    char* end;
    long long v = strtoll(p, &end, 10);
    if (end == p) return false;
    *out = uint32_t(v);
    return true;
}

static bool ReadFloats(const char* p, float* out, int count) {
    for (int i = 0; i < count; i++) {
        char* end;
        // strtof also accepts forms such as inf and nan; Tile_Validate later normalises speeds and
        // start_time, while color and transform are kept as read.
        out[i] = strtof(p, &end);
        if (end == p) return false;
        p = end;
    }
    return true;
}

// ---- reading ----

namespace {

// The lists gathered during one read, each with count and capacity for Tilemap_GrowArray; they
// stay outside the record until parsing ends and are then moved in together.
struct ParsedLists {
    int32_t* frames;
    int32_t frame_count, frame_capacity;
    TileRule* rules;
    int32_t rule_count, rule_capacity;
    TileOverridePair* sprite_pairs;
    int32_t sprite_pair_count, sprite_pair_capacity;
    TileOverridePair* object_pairs;
    int32_t object_pair_count, object_pair_capacity;
    TileRuleOverride* overrides;
    int32_t override_count, override_capacity;
};

template <typename T>
T* Push(T** items, int32_t* count, int32_t* capacity) {
    // Fails when the count is at INT32_MAX or the array cannot grow, and the caller then drops the
    // line. A returned slot stays valid only until the next push onto the same list.
    if (*count == INT32_MAX || !Tilemap_GrowArray(reinterpret_cast<void**>(items), capacity, *count + 1, sizeof(T)))
        return nullptr;
    return &(*items)[(*count)++];
}

struct Reader {
    App* app;
    Tile* tile;
    ParsedLists lists;
    TileRule* block;  // the open rule block, or null
    // The override_base value as written; a later override_base line replaces an earlier one.
    char base[QUOTED_BYTES];
    bool has_base;
};

// Reads one line inside an open rule or replace_rule block; ParseText calls it only while block is
// set. Unknown keywords and unreadable numbers are ignored.
void ReadRuleLine(Reader* r, const char* line) {
    TileRule* rule = r->block;
    char value[QUOTED_BYTES];
    int32_t ints[3];
    float floats[2];
    if (Starts(line, "end_rule")) {
        r->block = nullptr;
    } else if (Starts(line, "rule_id ") && ReadInts(line + 8, ints, 1)) {
        rule->rule_id = ints[0];
    } else if (Starts(line, "neighbor ") && ReadInts(line + 9, ints, 3)) {
        // Neighbours past TILE_MAX_NEIGHBORS and states outside 1 to 255 are dropped; kept ones
        // fill slots from the first, over the default offsets TileRule_BlockDefault put there.
        if (rule->neighbor_count < TILE_MAX_NEIGHBORS && ints[2] >= 1 && ints[2] <= 255) {
            rule->neighbors[rule->neighbor_count] = {ints[0], ints[1], 0};
            rule->states[rule->neighbor_count++] = uint8_t(ints[2]);
        }
    } else if (Starts(line, "output ")) {
        rule->output = EndedWord(line + 7, kRuleOutputWords, 3);
    } else if (Starts(line, "rule_sprite ") && Quoted(line, value)) {
        // Sprites past TILE_MAX_RULE_SPRITES are dropped; an unresolvable sprite still takes a
        // slot as 0.
        if (rule->sprite_count < TILE_MAX_RULE_SPRITES) rule->sprites[rule->sprite_count++] = SpriteFromRef(r->app, value);
    } else if (Starts(line, "rule_collider ")) {
        rule->collider = int32_t(ColliderWord(line + 14));
    } else if (Starts(line, "rule_transform ")) {
        rule->transform = EndedWord(line + 15, kRuleTransformWords, 5);
    } else if (Starts(line, "random_transform ")) {
        rule->random_transform = EndedWord(line + 17, kRuleTransformWords, 5);
    } else if (Starts(line, "noise ") && ReadFloats(line + 6, floats, 1)) {
        rule->noise = floats[0];
    } else if (Starts(line, "speed ") && ReadFloats(line + 6, floats, 2)) {
        rule->speed_min = floats[0];
        rule->speed_max = floats[1];
    } else if (Starts(line, "rule_prefab ") && Quoted(line, value)) {
        rule->prefab = PrefabFromRef(r->app, value);
    }
}

// Reads one line outside any block. A rule or replace_rule line sets the block, and the following
// lines then go to ReadRuleLine until end_rule.
void ReadTopLine(Reader* r, const char* line) {
    Tile* t = r->tile;
    ParsedLists& l = r->lists;
    char value[QUOTED_BYTES], second[QUOTED_BYTES];
    const char* after;
    int32_t ints[1];
    float f[9];
    // Only rule as a whole word opens a block: WordEnds rejects rule_id and rule_layout, and a tab
    // after rule is refused too. A failed push opens no block.
    if (Starts(line, "rule") && WordEnds(line[4]) && line[4] != '\t') {
        TileRule* rule = Push(&l.rules, &l.rule_count, &l.rule_capacity);
        if (rule) {
            TileRule_BlockDefault(rule);
            r->block = rule;
        }
    } else if (Starts(line, "sprite ") && Quoted(line, value)) {
        t->sprite = SpriteFromRef(r->app, value);
    } else if (Starts(line, "prefab ") && Quoted(line, value)) {
        t->prefab = PrefabFromRef(r->app, value);
    } else if (Starts(line, "frame ") && Quoted(line, value)) {
        int32_t* frame = Push(&l.frames, &l.frame_count, &l.frame_capacity);
        if (frame) *frame = SpriteFromRef(r->app, value);
    } else if (Starts(line, "color ") && ReadFloats(line + 6, f, 4)) {
        // The color changes only when all four floats were read; the nine transform values follow
        // the same rule.
        memcpy(t->color, f, sizeof t->color);
    } else if (Starts(line, "transform ") && ReadFloats(line + 10, f, 9)) {
        memcpy(t->transform, f, sizeof t->transform);
    } else if (Starts(line, "flags ") && ReadUint(line + 6, &t->flags)) {
        t->flags &= 3u;
    } else if (Starts(line, "collider_type ")) {
        t->collider_type = ColliderWord(line + 14);
    } else if (Starts(line, "kind ")) {
        const char* v = line + 5;
        // override_kind is set first because the kind test uses it: derived_swap gives 1,
        // derived_replace 2, and either makes the tile TILE_RULE; animated gives TILE_ANIMATED,
        // rule TILE_RULE, anything else TILE_PLAIN.
        t->override_kind = Starts(v, "derived_swap") ? 1 : Starts(v, "derived_replace") ? 2 : 0;
        t->kind = Starts(v, "animated") ? TILE_ANIMATED : (t->override_kind || Starts(v, "rule")) ? TILE_RULE : TILE_PLAIN;
    } else if (Starts(line, "override_base ") && Quoted(line, value)) {
        // Only the text is kept: the base is loaded after this record is stored, because loading
        // it may load further tiles and move the tile array.
        memcpy(r->base, value, sizeof r->base);
        r->has_base = true;
    } else if ((Starts(line, "sprite_override ") || Starts(line, "object_override ")) && Quoted(line, value, &after) &&
               Quoted(after, second)) {
        // The two keywords differ in their first letter, which picks the list.
        bool sprites = line[0] == 's';
        TileOverridePair* pair = sprites ? Push(&l.sprite_pairs, &l.sprite_pair_count, &l.sprite_pair_capacity)
                                         : Push(&l.object_pairs, &l.object_pair_count, &l.object_pair_capacity);
        if (pair && sprites) *pair = {SpriteFromRef(r->app, value), SpriteFromRef(r->app, second)};
        if (pair && !sprites) *pair = {PrefabFromRef(r->app, value), PrefabFromRef(r->app, second)};
    } else if (Starts(line, "replace_rule ") && ReadInts(line + 13, ints, 1)) {
        // A replace_rule entry opens a block over its own rule, so the following lines fill the
        // replacement as a rule block does.
        TileRuleOverride* entry = Push(&l.overrides, &l.override_count, &l.override_capacity);
        if (entry) {
            entry->rule_id = ints[0];
            TileRule_BlockDefault(&entry->rule);
            r->block = &entry->rule;
        }
    } else if (Starts(line, "speed ") && ReadFloats(line + 6, f, 2)) {
        // At top level speed is the tile's animation speed; inside a block the same keyword sets
        // the rule's.
        t->speed_min = f[0];
        t->speed_max = f[1];
    } else if (Starts(line, "start_time ") && ReadFloats(line + 11, f, 1)) {
        t->start_time = f[0];
    } else if (Starts(line, "start_frame ") && ReadInts(line + 12, ints, 1)) {
        t->start_frame = ints[0];
    } else if (Starts(line, "animation_flags ") && ReadUint(line + 16, &t->animation_flags)) {
        t->animation_flags &= 7u;
    } else if (Starts(line, "rule_layout ")) {
        t->rule_layout = EndedWord(line + 12, kRuleLayoutWords, 3);
    }
}

// Lists only grow on top-level lines, so an open block's pointer stays put.
void ParseText(Reader* r, char* text, size_t length) {
    char* end = text + length;
    // Each line is cut in place by writing a zero over its newline; a carriage return stays at the
    // line's end and WordEnds accepts it.
    for (char* line = text; line < end;) {
        char* next = static_cast<char*>(memchr(line, '\n', size_t(end - line)));
        if (!next) next = end;
        *next = 0;
        char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        // Leading blanks are skipped, so indentation means nothing; only the open block decides
        // which reader gets the line.
        if (r->block)
            ReadRuleLine(r, p);
        else
            ReadTopLine(r, p);
        line = next + 1;
    }
}

}  // namespace

// With an asset database the path is joined to the asset root; without one it is used as given and
// fails at 1024 bytes or more.
static int FullPathOf(App* app, const char* path, char full[1024]) {
    if (app->assets) return Asset_FullPath(Asset_Root(app), path, full, 1024);
    int n = snprintf(full, 1024, "%s", path);
    return n >= 0 && n < 1024;
}

static int32_t OutOfMemory(const char* path) {
    KST_Log(KST_LOG_ERROR, "[KST_Tilemap] Tile yuklenemedi: bellek yetersiz: %s", path);
    return 0;
}

// Returns the record a resolved path already has, or makes one: index entry first, then the
// record, then the file is parsed into a copy, stored, validated and, for derived tiles, joined to
// its base. A missing or unreadable file still yields a record, left with loaded 0.
int32_t Tile_Load(App* app, const char* reference) {
    if (!app || !reference || !strcmp(reference, "none")) return 0;
    // The record keeps the path: one longer than its field is refused.
    char path[TILE_PATH_BYTES];
    if (!Asset_ResolveForLoad(app, reference, path, TILE_PATH_BYTES)) return 0;
    TilemapState* table = Tilemap_Table(app);
    if (!table) return 0;
    // The path's index entry comes first: a path the index cannot take gets
    // no record either, so a later load makes its one record then.
    std::unordered_map<std::string, int32_t>::iterator entry;
    try {
        bool added;
        // try_emplace puts placeholder 0 under a new path; a known path returns its handle at
        // once, even in a nested load of the same path, since the handle is stored before parsing
        // starts.
        std::tie(entry, added) = table->tile_by_path.try_emplace(path, 0);
        if (!added) return entry->second;
    } catch (const std::bad_alloc&) {
        return OutOfMemory(path);
    }
    int32_t handle = Tile_Append(table);
    if (!handle) {
        // The placeholder goes, so the index never names handle 0 and a later load can try again.
        table->tile_by_path.erase(entry);
        return OutOfMemory(path);
    }
    entry->second = handle;
    memcpy(table->tiles[handle].path, path, sizeof path);
    char full[1024];
    uint64_t length = 0;
    char* unread = table->tiles[handle].unread;
    char* text = FullPathOf(app, path, full)
                     ? static_cast<char*>(KST_LoadFileReason(full, &length, unread, KST_UNREAD_CAUSE_BYTES))
                     : nullptr;
    // Only the eight header bytes are checked. A missing or foreign file still returns the handle:
    // the record keeps its path and defaults, and later loads of the path return it.
    if (!text || length < 8 || memcmp(text, "KST_TILE", 8) != 0) {
        if (text) KST_FreeFile(text);
        KST_Log(KST_LOG_INFO, "[KST_Tilemap] Tile okunamadi: %s", path);
        return handle;
    }
    Reader reader{};
    reader.app = app;
    // The record is read into a copy: loading sprites and prefabs may load
    // other tiles, which can move the tile array.
    Tile parsed = table->tiles[handle];
    reader.tile = &parsed;
    ParseText(&reader, text, size_t(length));
    KST_FreeFile(text);
    // The tile pointer is taken only now, as nested loads during parsing may have moved the array.
    table = app->tilemaps;
    Tile* tile = &table->tiles[handle];
    Tile_FreeLists(&parsed);  // the copy shares the (empty) lists of the fresh record
    parsed.frames = reader.lists.frames;
    parsed.frame_count = reader.lists.frame_count;
    parsed.rules = reader.lists.rules;
    parsed.rule_count = reader.lists.rule_count;
    parsed.sprite_pairs = reader.lists.sprite_pairs;
    parsed.sprite_pair_count = reader.lists.sprite_pair_count;
    parsed.object_pairs = reader.lists.object_pairs;
    parsed.object_pair_count = reader.lists.object_pair_count;
    parsed.overrides = reader.lists.overrides;
    parsed.override_count = reader.lists.override_count;
    parsed.loaded = 1;
    *tile = parsed;
    // Normalises what was read before derivation, including new ids for missing or repeated rule
    // ids of tiles that are not derived.
    Tile_Validate(tile);
    if (tile->override_kind != TILE_OVERRIDE_NONE) {
        // The base loads only once this record is complete, so a file naming itself as base gets
        // this handle, which Tile_Derive treats as no base.
        int32_t base = reader.has_base ? Tile_Load(app, reader.base) : 0;
        // Looked up again: the base load may have moved the tile array.
        table = app->tilemaps;
        table->tiles[handle].base = base;
        Tile_Derive(table, handle);
    }
    return handle;
}

// ---- writing ----

static void WriteQuoted(TextBuffer* out, const char* keyword, const char* value) {
    TextBuffer_Append(out, "%s \"%s\"\n", keyword, value);
}

// Inverse of SpriteFromRef: 0, or a pathless sprite that is not the square sprite, writes none;
// the square sprite writes square; any other sprite writes an asset reference to its path.
static void SpriteRef(App* app, int32_t sprite, char out[RESOLVED_BYTES]) {
    const char* path = sprite ? Sprite_Path(app, uint32_t(sprite)) : nullptr;
    if (!sprite || (!path && uint32_t(sprite) != Sprite_Square(app)))
        snprintf(out, RESOLVED_BYTES, "none");
    else if (uint32_t(sprite) == Sprite_Square(app))
        snprintf(out, RESOLVED_BYTES, "square");
    else
        Asset_MakeRef(app, path, out, RESOLVED_BYTES);
}

static void PrefabRef(App* app, int32_t prefab, char out[RESOLVED_BYTES]) {
    const char* path = prefab ? Prefab_Path(app, prefab) : nullptr;
    if (path)
        Asset_MakeRef(app, path, out, RESOLVED_BYTES);
    else
        snprintf(out, RESOLVED_BYTES, "none");
}

// The rule lines shared by rules and override entries; `with_shape` adds
// the id, neighbours and transform a base rule has.
static void WriteRuleBody(App* app, TextBuffer* out, const TileRule& rule, bool with_shape) {
    char ref[RESOLVED_BYTES];
    if (with_shape) {
        TextBuffer_Append(out, "  rule_id %d\n", rule.rule_id);
        // Neighbours with state 0 are skipped; the reader drops them anyway.
        for (int32_t i = 0; i < rule.neighbor_count; i++)
            if (rule.states[i])
                TextBuffer_Append(out, "  neighbor %d %d %d\n", rule.neighbors[i].x, rule.neighbors[i].y, rule.states[i]);
    }
    TextBuffer_Append(out, "  output %s\n", kRuleOutputWords[rule.output]);
    for (int32_t s = 0; s < rule.sprite_count; s++) {
        SpriteRef(app, rule.sprites[s], ref);
        WriteQuoted(out, "  rule_sprite", ref);
    }
    TextBuffer_Append(out, "  rule_collider %s\n", kColliderWords[rule.collider]);
    if (with_shape) TextBuffer_Append(out, "  rule_transform %s\n", kRuleTransformWords[rule.transform]);
    // Nine significant digits let a float read back with the same value.
    TextBuffer_Append(out, "  noise %.9g\n", double(rule.noise));
    TextBuffer_Append(out, "  random_transform %s\n", kRuleTransformWords[rule.random_transform]);
    TextBuffer_Append(out, "  speed %.9g %.9g\n", double(rule.speed_min), double(rule.speed_max));
    if (rule.prefab) {
        PrefabRef(app, rule.prefab, ref);
        WriteQuoted(out, "  rule_prefab", ref);
    }
    TextBuffer_Append(out, "end_rule\n");
}

// Writes one tile in the layout the readers take back. Sprite, color, transform, flags and
// collider are always written; the other lines depend on the kind.
static void WriteTile(App* app, const Tile* t, TextBuffer* out) {
    char ref[RESOLVED_BYTES], ref2[RESOLVED_BYTES];
    TextBuffer_Append(out, "KST_TILE 1\n");
    SpriteRef(app, t->sprite, ref);
    WriteQuoted(out, "sprite", ref);
    // The format ends with the transform keyword so its nine values follow on the same line.
    TextBuffer_Append(out, "color %.9g %.9g %.9g %.9g\ntransform", double(t->color[0]), double(t->color[1]),
                      double(t->color[2]), double(t->color[3]));
    for (float v : t->transform) TextBuffer_Append(out, " %.9g", double(v));
    TextBuffer_Append(out, "\nflags %u\ncollider_type %s\n", t->flags, kColliderWords[t->collider_type]);
    if (t->prefab) {
        PrefabRef(app, t->prefab, ref);
        WriteQuoted(out, "prefab", ref);
    }
    // The override test must precede the TILE_RULE test: Tile_Derive makes every derived tile
    // TILE_RULE, and a derived tile writes its pairs and replacements but not the rules copied
    // from its base, which loading rebuilds.
    if (t->kind == TILE_ANIMATED) {
        TextBuffer_Append(out, "kind animated\n");
        for (int32_t i = 0; i < t->frame_count; i++) {
            SpriteRef(app, t->frames[i], ref);
            WriteQuoted(out, "frame", ref);
        }
        TextBuffer_Append(out, "speed %.9g %.9g\nstart_time %.9g\nstart_frame %d\nanimation_flags %u\n",
                          double(t->speed_min), double(t->speed_max), double(t->start_time), t->start_frame,
                          t->animation_flags);
    } else if (t->override_kind != TILE_OVERRIDE_NONE) {
        TextBuffer_Append(out, "kind %s\n", kOverrideWords[t->override_kind]);
        // A base without a path writes no override_base line, so the file reads back with base 0
        // and no rules.
        const char* base_path = Tile_Path(app, t->base);
        if (base_path) {
            Asset_MakeRef(app, base_path, ref, RESOLVED_BYTES);
            WriteQuoted(out, "override_base", ref);
        }
        for (int32_t i = 0; i < t->sprite_pair_count; i++) {
            SpriteRef(app, t->sprite_pairs[i].from, ref);
            SpriteRef(app, t->sprite_pairs[i].to, ref2);
            TextBuffer_Append(out, "sprite_override \"%s\" \"%s\"\n", ref, ref2);
        }
        for (int32_t i = 0; i < t->object_pair_count; i++) {
            PrefabRef(app, t->object_pairs[i].from, ref);
            PrefabRef(app, t->object_pairs[i].to, ref2);
            TextBuffer_Append(out, "object_override \"%s\" \"%s\"\n", ref, ref2);
        }
        for (int32_t i = 0; i < t->override_count; i++) {
            TextBuffer_Append(out, "replace_rule %d\n", t->overrides[i].rule_id);
            WriteRuleBody(app, out, t->overrides[i].rule, false);
        }
    } else if (t->kind == TILE_RULE) {
        // Only tiles that are not derived write their own rules, each opened by a bare rule line.
        TextBuffer_Append(out, "kind rule\nrule_layout %s\n", kRuleLayoutWords[t->rule_layout]);
        for (int32_t i = 0; i < t->rule_count; i++) {
            TextBuffer_Append(out, "rule\n");
            WriteRuleBody(app, out, t->rules[i], true);
        }
    }
}

// A record's move from one path to another in the path index, whose entry
// for a path names the lowest record holding it. Everything the move needs
// is allocated before the file is written, so that a failure changes nothing
// and a success changes the record and its index with no allocation left.
struct PathMove {
    // to is the new path's entry, found or placed; from is the old path's entry, or end() when the
    // old path is empty or not indexed.
    std::unordered_map<std::string, int32_t>::iterator to, from;
    bool added;  // the entry for the new path was made for this move
};

static bool PathMove_Prepare(TilemapState* table, const char* from, const char* to, PathMove* move) {
    auto& index = table->tile_by_path;
    try {
        // The entry is made now as placeholder 0, so committing later needs no allocation.
        std::tie(move->to, move->added) = index.try_emplace(to, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    move->from = index.end();
    try {
        if (from[0]) move->from = index.find(from);
    } catch (const std::bad_alloc&) {
        // Undoes the placeholder so a failed preparation leaves the index as it was.
        if (move->added) index.erase(move->to);
        return false;
    }
    return true;
}

// Removes the new path's entry only if this move made it.
static void PathMove_Cancel(TilemapState* table, const PathMove& move) {
    if (move.added) table->tile_by_path.erase(move.to);
}

// After the record took its new path: the new path names the lowest record
// holding it, the old one the lowest record still holding it, or nothing.
static void PathMove_Commit(TilemapState* table, int32_t tile, const char* from, const PathMove& move) {
    // Example: records 3 and 7 hold a.tile and the entry says 3. Moving record 7 there keeps 3;
    // moving record 2 there makes it 2.
    if (move.added || move.to->second > tile) move.to->second = tile;
    if (move.from == table->tile_by_path.end() || move.from->second != tile) return;
    // This record already has its new path, so the scan finds the lowest other record still on the
    // old path; if none is left, the entry goes.
    for (int32_t h = 1; h < table->tile_count; h++)
        if (!strcmp(table->tiles[h].path, from)) {
            move.from->second = h;
            return;
        }
    table->tile_by_path.erase(move.from);
}

static int SaveOutOfMemory(const char* path) {
    KST_Log(KST_LOG_ERROR, "[KST_Tilemap] Tile kaydedilemedi: bellek yetersiz: %s", path);
    return 0;
}

// Writes a tile to path and, when path differs from the stored one, moves the record and its index
// entry there. The write happens before the record changes, so any failure leaves record and index
// as they were. Returns 1 on success, 0 otherwise.
int Tile_SaveAs(App* app, int32_t tile, const char* path) {
    if (!app || !Tile_Valid(app->tilemaps, tile) || !path || !path[0]) return 0;
    // Validates and re-derives first, so every word index WriteTile uses is in range.
    Tile_Changed(app, tile);
    TilemapState* table = app->tilemaps;
    // The record keeps the path cut to its field; `path` may be that field.
    char stored[TILE_PATH_BYTES], old_path[TILE_PATH_BYTES];
    snprintf(stored, sizeof stored, "%s", path);
    memcpy(old_path, table->tiles[tile].path, sizeof old_path);
    const bool moves = strcmp(stored, old_path) != 0;
    // A refusal returns 0 before anything is allocated.
    if (!KST_MayWriteRecord("[KST_Tilemap]", old_path, table->tiles[tile].unread, stored)) return 0;
    PathMove move{};
    if (moves && !PathMove_Prepare(table, old_path, stored, &move)) return SaveOutOfMemory(path);
    TextBuffer out{};
    WriteTile(app, &table->tiles[tile], &out);
    size_t length = out.length;
    // Take gives null when the text could not be built; of the failures below only that one is
    // logged as out of memory.
    char* text = TextBuffer_Take(&out);
    const bool built = text != nullptr;
    char full[1024];
    int ok = built && FullPathOf(app, path, full) && KST_WriteFileAtomic(full, text, length);
    free(text);
    if (!ok) {
        if (moves) PathMove_Cancel(table, move);
        return built ? 0 : SaveOutOfMemory(path);
    }
    Tile* record = &table->tiles[tile];
    if (moves) {
        // The record takes its new path before the commit, whose rescan of the old path relies on
        // it to skip this record.
        memcpy(record->path, stored, sizeof stored);
        PathMove_Commit(table, tile, old_path, move);
    }
    // A successful save clears any unread reason and marks the record loaded.
    record->unread[0] = 0;
    record->loaded = 1;
    return 1;
}

// Saves a tile to its own path; a record without a path gives 0.
int Tile_Save(App* app, int32_t tile) {
    const char* path = Tile_Path(app, tile);
    return path ? Tile_SaveAs(app, tile, path) : 0;
}
