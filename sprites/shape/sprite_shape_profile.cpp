// The sprite shape profile table: built-in, file-backed and in-memory rows,
// the profile file's text form, and the angle range lookup.
//
// File form: "KST_SPRITE_SHAPE_PROFILE 1", then statements in any order:
// "fill" sprite offset, "use_sprite_borders" flag, "range" start end order,
// "sprite" sprite (into the range opened last), "corner" name sprite. Line
// breaks carry no meaning; quoted values escape '"' and '\' with '\'.

#include "sprites/shape/sprite_shape_profile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "sprites/shape/shape_arrays.h"
#include "sprites/shape/sprite_shape_state.h"
#include "sprites/text/sprite_text.h"

// Indexed by corner kind: Parse matches a corner statement's name against this table and FileText
// writes the name found at the same index, so this order fixes both the file form and the meaning
// of SpriteShapeProfileData::corners.
const char* const kCornerNames[SPRITE_SHAPE_CORNER_KINDS] = {
    "dis_sol_ust", "dis_sag_ust", "dis_sol_alt", "dis_sag_alt",
    "ic_sol_ust",  "ic_sag_ust",  "ic_sol_alt",  "ic_sag_alt",
};

namespace {

const char kMagic[] = "KST_SPRITE_SHAPE_PROFILE";
const char kClosedBuiltin[] = "builtin:Kapali Sekil";
const char kOpenBuiltin[] = "builtin:Acik Sekil";
// Token buffers hold SPRITE_TEXT_REFERENCE_SIZE bytes, so the limit leaves one byte for the
// terminator; number tokens use 64-byte buffers with kNumberLimit in the same way.
constexpr int kWordLimit = SPRITE_TEXT_REFERENCE_SIZE - 1;
constexpr int kNumberLimit = 63;

// A cleared row in use with the default profile; its handle, 0 on failure.
SpriteShapeProfile ProfileNew(App* app, bool in_memory) {
    SpriteShapeState* state = SpriteShapeState_Get(app, 1);
    if (!state) return 0;
    std::lock_guard<std::mutex> lock(state->mutex);
    int32_t index;
    int32_t revision = 1;
    // Freed rows, pushed by SpriteShapeProfile_Free, are popped last-in first-out before the array
    // is grown.
    if (state->free_count > 0) {
        index = state->free_rows[--state->free_count];
        revision = state->rows[index].revision + 1;
    } else {
        if (!ShapeArray_Reserve(state->rows, state->row_capacity, int64_t(state->row_count) + 1, 16)) return 0;
        index = state->row_count++;
    }
    SpriteShapeProfileSlot* row = &state->rows[index];
    memset(row, 0, sizeof *row);
    row->in_use = 1;
    row->found = 1;
    row->made_in_memory = in_memory;
    SpriteShapeProfile_Default(&row->profile);
    row->revision = revision;
    // Handles are index + 1 so that 0 stays free to mean no profile: row 0 gives handle 1.
    return index + 1;
}

// The 64 x 16 stripe texture and its sprite, made once per context.
int32_t BuiltinEdgeSprite(App* app, SpriteShapeState* state) {
    // Cached on the state; a failed texture creation leaves it 0, so the next builtin load tries
    // again.
    if (state->edge_sprite) return state->edge_sprite;
    static uint8_t pixels[16][64][4];
    for (int y = 0; y < 16; y++) {
        // Rows 0-1 and 14-15 are a darker grey (140) and rows 2-13 a light grey (240), all opaque,
        // giving a band with dark borders along its length.
        uint8_t grey = (y < 2 || y > 13) ? 140 : 240;
        for (int x = 0; x < 64; x++) {
            pixels[y][x][0] = pixels[y][x][1] = pixels[y][x][2] = grey;
            pixels[y][x][3] = 255;
        }
    }
    uint32_t texture = Texture_Create(app, 64, 16, pixels, 0);
    if (!texture) return 0;
    Sprite sprite{};
    sprite.texture = texture;
    sprite.width = 64;
    sprite.height = 16;
    sprite.pivot_x = sprite.pivot_y = 0.5f;
    // At 64 pixels per unit the 64 x 16 sprite is 1 unit long and 0.25 units thick.
    sprite.pixels_per_unit = 64;
    state->edge_sprite = int32_t(Sprite_Create(app, &sprite));
    return state->edge_sprite;
}

SpriteShapeProfile LoadBuiltin(App* app, const char* name) {
    bool closed = !strcmp(name, kClosedBuiltin);
    if (!closed && strcmp(name, kOpenBuiltin) != 0) return 0;
    SpriteShapeState* state = SpriteShapeState_Get(app, 1);
    if (!state) return 0;
    // Each builtin name maps to one shared row, so a second load returns the first load's handle.
    for (int32_t i = 0; i < state->row_count; i++) {
        const SpriteShapeProfileSlot& row = state->rows[i];
        if (row.in_use && row.builtin && !strcmp(row.path, name)) return i + 1;
    }
    // Made before the row; if it fails (0), the row is still made, with an empty range.
    int32_t edge = BuiltinEdgeSprite(app, state);
    SpriteShapeProfile handle = ProfileNew(app, false);
    if (!handle) return 0;
    SpriteShapeProfileSlot* row = &state->rows[handle - 1];
    snprintf(row->path, sizeof row->path, "%s", name);
    row->builtin = 1;
    // This builds on the default profile's one full-circle range: the closed shape adds the square
    // sprite as its fill, and the open one keeps no fill.
    row->profile.fill_sprite = closed ? int32_t(Sprite_Square(app)) : 0;
    row->profile.ranges[0].sprites[0] = edge;
    row->profile.ranges[0].sprite_count = edge ? 1 : 0;
    return handle;
}

float FloatText(const char* text) { return strtof(text, nullptr); }

// Reads profile text into `out`; false when the magic word is missing.
bool Parse(App* app, const char* text, uint64_t length, SpriteShapeProfileData* out) {
    SpriteTextCursor c{text, text + length};
    char word[SPRITE_TEXT_REFERENCE_SIZE], value[SPRITE_TEXT_REFERENCE_SIZE];
    // Text that does not start with the magic word leaves `out` untouched, and ReadInto then falls
    // back to the default profile.
    if (!SpriteText_Token(c, word, kWordLimit) || strcmp(word, kMagic) != 0) return false;
    // Everything the text does not name stays zero, so a file without a range statement has
    // range_count 0, unlike the default profile's single range.
    memset(out, 0, sizeof *out);
    SpriteText_Token(c, word, kWordLimit);  // the version: every version reads alike
    SpriteShapeAngleRange* open = nullptr;
    while (SpriteText_Token(c, word, kWordLimit)) {
        if (!strcmp(word, "fill")) {
            // A statement cut short by the end of the text ends the read here, keeping what came
            // before; the parse still succeeds.
            if (!SpriteText_Token(c, value, kWordLimit)) break;
            out->fill_sprite = int32_t(SpriteText_SpriteValue(app, value));
            if (SpriteText_Token(c, value, kWordLimit)) out->fill_offset = FloatText(value);
        } else if (!strcmp(word, "use_sprite_borders")) {
            if (SpriteText_Token(c, value, kWordLimit)) out->use_sprite_borders = atoi(value) != 0;
        } else if (!strcmp(word, "range")) {
            char start[kNumberLimit + 1], end[kNumberLimit + 1], order[kNumberLimit + 1];
            if (!SpriteText_Token(c, start, kNumberLimit) || !SpriteText_Token(c, end, kNumberLimit) ||
                !SpriteText_Token(c, order, kNumberLimit))
                break;
            // Ranges past 32 are read and discarded, and they close the open range so that their
            // sprite statements do not land in the previous one.
            if (out->range_count >= SPRITE_SHAPE_MAX_RANGES) {
                open = nullptr;
                continue;
            }
            open = &out->ranges[out->range_count++];
            // Values go in as written; only SpriteShapeProfile_Set clamps the angles and orders
            // start before end.
            open->start = FloatText(start);
            open->end = FloatText(end);
            open->order = atoi(order);
        } else if (!strcmp(word, "sprite")) {
            if (!SpriteText_Token(c, value, kWordLimit)) break;
            // Each range keeps at most 32 sprites; extra sprite statements, and any before the
            // first range, still consume their value token.
            if (open && open->sprite_count < SPRITE_SHAPE_MAX_RANGE_SPRITES)
                open->sprites[open->sprite_count++] = int32_t(SpriteText_SpriteValue(app, value));
        } else if (!strcmp(word, "corner")) {
            char name[SPRITE_TEXT_REFERENCE_SIZE];
            if (!SpriteText_Token(c, name, kWordLimit) || !SpriteText_Token(c, value, kWordLimit)) break;
            // An unknown corner name matches no kind and is dropped; a repeated name keeps the
            // last sprite.
            for (int k = 0; k < SPRITE_SHAPE_CORNER_KINDS; k++)
                if (!strcmp(name, kCornerNames[k])) out->corners[k] = int32_t(SpriteText_SpriteValue(app, value));
        }
        // Anything else is one skipped token.
    }
    return true;
}

int ReadInto(App* app, SpriteShapeProfile handle, const char* text, uint64_t length) {
    SpriteShapeProfileData read;
    // Parsed into a local so the row never holds a partly read profile; null text, when the file
    // could not be loaded, counts as a failed read.
    bool ok = text && Parse(app, text, length, &read);
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row) return 0;
    if (ok) {
        row->profile = read;
    } else {
        // A failed read resets the row to the default profile rather than keeping the previous
        // one, and it logs the row's path.
        SpriteShapeProfile_Default(&row->profile);
        KST_Log(KST_LOG_WARNING, "[KST_SpriteShape] Sprite sekil profili okunamadi: %s", row->path);
    }
    row->found = ok;
    // The revision rises on success and failure alike, so every shape keyed on this handle gets a
    // new change key and rebuilds.
    row->revision++;
    return ok;
}

int ReadFile(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row) return 0;
    char full[1024];
    uint64_t length = 0;
    row->unread[0] = 0;
    // A path that cannot be made full gives null text, which ReadInto treats as a failed read.
    char* text = SpriteText_FullPath(app, row->path, full)
                     ? static_cast<char*>(KST_LoadFileReason(full, &length, row->unread, sizeof row->unread))
                     : nullptr;
    int ok = ReadInto(app, handle, text, length);
    KST_FreeFile(text);
    return ok;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void PutRange(SpriteTextBuffer& t, const SpriteShapeAngleRange& r) {
    char line[128];
    snprintf(line, sizeof line, "range %g %g %d\n", double(r.start), double(r.end), r.order);
    SpriteText_Put(t, line);
}

}  // namespace

void SpriteShapeProfile_Default(SpriteShapeProfileData* profile) {
    if (!profile) return;
    memset(profile, 0, sizeof *profile);
    // One range over the whole circle, -180 to 180, with no sprites and order 0; there is no fill
    // and there are no corners.
    profile->use_sprite_borders = 1;
    profile->range_count = 1;
    profile->ranges[0].start = -180;
    profile->ranges[0].end = 180;
}

SpriteShapeProfile SpriteShapeProfile_Load(App* app, const char* reference) {
    if (!app || !reference || !reference[0] || !strcmp(reference, "none")) return 0;
    if (!strncmp(reference, "builtin:", 8)) return LoadBuiltin(app, reference);
    char path[SPRITE_SHAPE_PROFILE_PATH_SIZE];
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    SpriteShapeState* state = SpriteShapeState_Get(app, 1);
    if (!state) return 0;
    // Rows loaded from the same resolved path share one handle; builtin rows and rows made in
    // memory are skipped.
    for (int32_t i = 0; i < state->row_count; i++) {
        const SpriteShapeProfileSlot& row = state->rows[i];
        if (row.in_use && !row.made_in_memory && !row.builtin && !strcmp(row.path, path)) return i + 1;
    }
    SpriteShapeProfile handle = ProfileNew(app, false);
    if (!handle) return 0;
    // The row is reached again through the handle after ProfileNew returns; `path` has the row
    // path's size, so the copy fills that field.
    memcpy(state->rows[handle - 1].path, path, sizeof path);
    // The handle is returned even when the read fails; the row then holds the default profile with
    // found 0.
    ReadFile(app, handle);
    return handle;
}

SpriteShapeProfile SpriteShapeProfile_Create(App* app) { return app ? ProfileNew(app, true) : 0; }

void SpriteShapeProfile_Free(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    // Only rows made by SpriteShapeProfile_Create and not yet saved can be freed; builtin and file
    // rows stay for the life of the state.
    if (!row || !row->made_in_memory) return;
    SpriteShapeState* state = app->sprite_shapes;
    std::lock_guard<std::mutex> lock(state->mutex);
    // Clearing in_use makes SpriteShapeState_Profile reject this handle at once, and ProfileNew
    // later reuses the index with a higher revision.
    row->in_use = 0;
    // A row the free list cannot take is simply never reused.
    if (ShapeArray_Reserve(state->free_rows, state->free_capacity, int64_t(state->free_count) + 1, 16))
        state->free_rows[state->free_count++] = handle - 1;
}

const SpriteShapeProfileData* SpriteShapeProfile_Get(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    return row ? &row->profile : nullptr;
}

int SpriteShapeProfile_Set(App* app, SpriteShapeProfile handle, const SpriteShapeProfileData* data) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row || row->builtin || !data) return 0;
    SpriteShapeProfileData copy = *data;
    // The caller's data is copied, so it is left unchanged; a negative count becomes 0 and one
    // above 32 becomes 32.
    copy.range_count = ClampInt(copy.range_count, 0, SPRITE_SHAPE_MAX_RANGES);
    for (int32_t i = 0; i < copy.range_count; i++) {
        SpriteShapeAngleRange& r = copy.ranges[i];
        // Clamped first and then ordered: start 200 and end -30 become 180 and -30, then swap to
        // -30..180.
        r.start = Clamp(r.start, -180, 180);
        r.end = Clamp(r.end, -180, 180);
        if (r.start > r.end) {
            float swap = r.start;
            r.start = r.end;
            r.end = swap;
        }
        r.sprite_count = ClampInt(r.sprite_count, 0, SPRITE_SHAPE_MAX_RANGE_SPRITES);
    }
    row->profile = copy;
    row->revision++;
    return 1;
}

int32_t SpriteShapeProfile_Revision(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    return row ? row->revision : 0;
}

const char* SpriteShapeProfile_Path(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    return row && !row->made_in_memory && row->path[0] ? row->path : nullptr;
}

int SpriteShapeProfile_Found(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    return row ? row->found : 0;
}

int SpriteShapeProfile_IsBuiltin(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    return row ? row->builtin : 0;
}

char* SpriteShapeProfile_FileText(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row) return nullptr;
    const SpriteShapeProfileData& p = row->profile;
    SpriteTextBuffer t = SpriteText_New();
    if (!t.data) return nullptr;
    // The layout is the one Parse reads: the magic word with version 1, the fill sprite and
    // offset, the borders flag, each range followed by its sprites, then the corners that are set.
    SpriteText_Put(t, kMagic);
    SpriteText_Put(t, " 1\nfill ");
    SpriteText_PutSprite(t, app, uint32_t(p.fill_sprite));
    char line[96];
    snprintf(line, sizeof line, " %g\nuse_sprite_borders %d\n", double(p.fill_offset), p.use_sprite_borders ? 1 : 0);
    SpriteText_Put(t, line);
    for (int32_t i = 0; i < p.range_count && i < SPRITE_SHAPE_MAX_RANGES; i++) {
        const SpriteShapeAngleRange& r = p.ranges[i];
        PutRange(t, r);
        for (int32_t s = 0; s < r.sprite_count && s < SPRITE_SHAPE_MAX_RANGE_SPRITES; s++) {
            SpriteText_Put(t, "  sprite ");
            SpriteText_PutSprite(t, app, uint32_t(r.sprites[s]));
            SpriteText_Put(t, "\n");
        }
    }
    for (int k = 0; k < SPRITE_SHAPE_CORNER_KINDS; k++) {
        // Corners with sprite 0 are left out; Parse leaves missing corners at 0, so they read back
        // the same.
        if (!p.corners[k]) continue;
        SpriteText_Put(t, "corner ");
        SpriteText_Put(t, kCornerNames[k]);
        SpriteText_Put(t, " ");
        SpriteText_PutSprite(t, app, uint32_t(p.corners[k]));
        SpriteText_Put(t, "\n");
    }
    return t.data;
}

int SpriteShapeProfile_SaveAs(App* app, SpriteShapeProfile handle, const char* path) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row || row->builtin || !path || !path[0]) return 0;
    // A cut path would name another file than the one written.
    if (strlen(path) >= SPRITE_SHAPE_PROFILE_PATH_SIZE) return 0;
    // If KST_MayWriteRecord refuses, nothing is written; it is given the row's current path, its
    // unread cause and the target path.
    if (!KST_MayWriteRecord("[KST_SpriteShape]", row->path, row->unread, path)) return 0;
    char full[1024];
    if (!SpriteText_FullPath(app, path, full)) return 0;
    char* text = SpriteShapeProfile_FileText(app, handle);
    if (!text) return 0;
    int ok = KST_WriteFileAtomic(full, text, strlen(text));
    free(text);
    if (!ok) return 0;
    // Save passes row->path itself, so the copy is skipped in that case; memmove also copes with
    // an overlapping caller buffer.
    if (path != row->path) memmove(row->path, path, strlen(path) + 1);
    row->unread[0] = 0;
    // A saved in-memory row becomes a file row: SpriteShapeProfile_Load can then share it by path,
    // SpriteShapeProfile_Free no longer frees it, and Save and Reload accept it.
    row->made_in_memory = 0;
    row->found = 1;
    return 1;
}

int SpriteShapeProfile_Save(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row || row->made_in_memory || !row->path[0]) return 0;
    return SpriteShapeProfile_SaveAs(app, handle, row->path);
}

int SpriteShapeProfile_Reload(App* app, SpriteShapeProfile handle) {
    SpriteShapeProfileSlot* row = SpriteShapeState_Profile(app, handle);
    if (!row) return 0;
    if (row->builtin) return 1;
    if (row->made_in_memory || !row->path[0]) return 0;
    return ReadFile(app, handle);
}

int SpriteShapeProfile_ReadText(App* app, SpriteShapeProfile handle, const char* text, uint64_t length) {
    if (!SpriteShapeState_Profile(app, handle)) return 0;
    return ReadInto(app, handle, text, length);
}

int32_t SpriteShapeProfile_RangeOf(const SpriteShapeProfileData* profile, float degrees) {
    if (!profile || degrees != degrees) return -1;
    // The angle is brought into -180..180: 540 becomes 180 through fmodf, 725 becomes 5, and -190
    // stays -190 after fmodf and then steps to 170.
    float a = degrees;
    if (a > 180 || a < -180) a = fmodf(a, 360.0f);  // the same as stepping by 360, without a huge loop
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    // The count is clamped to 0..32 so the loop stays within the ranges array whatever range_count
    // holds.
    int32_t count = profile->range_count < 0 ? 0 : (profile->range_count > 32 ? 32 : profile->range_count);
    for (int32_t i = 0; i < count; i++)
        if (profile->ranges[i].start <= a && a <= profile->ranges[i].end) return i;
    // Near ±180, which name the same direction, any range touching either end counts: with a
    // single range of 90..180, an angle of -180 still gives index 0.
    if (a >= 179.999f || a <= -179.999f)
        for (int32_t i = 0; i < count; i++)
            if (profile->ranges[i].start <= -179.999f || profile->ranges[i].end >= 179.999f) return i;
    return -1;
}
