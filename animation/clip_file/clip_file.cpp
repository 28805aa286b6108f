// "KST_ANIM 1" clip files: reading, writing, loading by path or reference,
// reloading after an edit on disk, and saving.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/clips/clip_internal.h"
#include "animation/system/animation_system.h"
#include "animation/text/anim_text.h"
#include "assets/asset_database.h"
#include "core/file/file.h"
#include "core/log/log.h"

// Reads and writes clip text and connects it to the clip table. For reading, text is copied or
// read from disk, and ParseClip empties the clip and passes each line to ReadClipLine, which
// dispatches by keyword to the curve, key and event readers. A ClipReader carries the clip and the
// curve that "key" lines append to, so keys must come after their "curve" line. Writing goes the
// other way, through PutCurve and PutSpriteRef into an AnimTextBuffer, and stops adding output
// once the buffer reports failure. Load reuses any clip with the same resolved path, and SaveAs
// clears the target path from every other clip before writing.
enum { SPRITE_REF_BYTES = 600 };

// ---- reading ----

namespace {

// State shared by the line callbacks of one parse: current is set by a "curve" line and cleared by
// "end_curve" or by the start of the next curve.
struct ClipReader {
    App* app;
    AnimationClip* clip;
    AnimCurve* current;   // the curve keys go to, or null
};

// A null token or "none" gives sprite 0, and "square" gives the built-in square sprite. Any other
// token is resolved as an asset reference into a path of at most SPRITE_REF_BYTES bytes and
// loaded; it gives 0 when it does not resolve.
int32_t SpriteFromRef(App* app, const char* token) {
    if (!token || !strcmp(token, "none")) return 0;
    if (!strcmp(token, "square")) return int32_t(Sprite_Square(app));
    char path[SPRITE_REF_BYTES];
    return Asset_ResolveForLoad(app, token, path, sizeof path) ? int32_t(Sprite_Load(app, path)) : 0;
}

// Any value below 0 or above ANIM_TANGENT_CONSTANT becomes mode 0, so a file value of -1 reads as
// mode 0 and an unknown mode is never stored.
uint8_t Mode(int32_t value) { return value >= 0 && value <= ANIM_TANGENT_CONSTANT ? uint8_t(value) : 0; }

// A key line outside any curve is skipped but still returns success, so a stray key does not fail
// the parse. Fields are read in the same order that PutCurve writes them.
int ReadKey(ClipReader* r, char** cursor) {
    AnimCurve* curve = r->current;
    if (!curve) return 1;
    AnimKey* key = Anim_Append(&curve->keys, &curve->key_count, &curve->key_capacity);
    // A failed append returns 0, which reports the failure to the line reader.
    if (!key) return 0;
    key->time = AnimText_Num(cursor);
    if (AnimCurve_IsSprite(curve)) {
        // Sprite keys hold only a time and a sprite, and they always step, so both tangent modes
        // are forced to constant.
        key->in_mode = key->out_mode = ANIM_TANGENT_CONSTANT;
        key->sprite = SpriteFromRef(r->app, AnimText_Token(cursor));
        return 1;
    }
    key->value = AnimText_Num(cursor);
    key->in_tangent = AnimText_Num(cursor);
    key->out_tangent = AnimText_Num(cursor);
    key->in_mode = Mode(AnimText_Int(cursor));
    key->out_mode = Mode(AnimText_Int(cursor));
    key->broken = uint8_t(AnimText_Int(cursor));
    return 1;
}

int ReadCurve(ClipReader* r, char** cursor) {
    AnimationClip* clip = r->clip;
    // Clearing current first means that if the append fails, later keys are not added to the
    // previous curve.
    r->current = nullptr;
    AnimCurve* curve = Anim_Append(&clip->curves, &clip->curve_count, &clip->curve_capacity);
    if (!curve) return 0;
    AnimText_Str(cursor, curve->path, sizeof curve->path);
    AnimText_Str(cursor, curve->type_name, sizeof curve->type_name);
    AnimText_Str(cursor, curve->field_name, sizeof curve->field_name);
    curve->channel = AnimText_Int(cursor);
    const char* kind = AnimText_Token(cursor);
    // Any kind token other than "sprite", including a missing one, makes a float curve.
    curve->kind = kind && !strcmp(kind, "sprite") ? ANIM_CURVE_SPRITE : ANIM_CURVE_FLOAT;
    r->current = curve;
    return 1;
}

int ReadEvent(ClipReader* r, char** cursor) {
    AnimationClip* clip = r->clip;
    AnimEvent* event = Anim_Append(&clip->events, &clip->event_count, &clip->event_capacity);
    if (!event) return 0;
    event->time = AnimText_Num(cursor);
    AnimText_Str(cursor, event->function, sizeof event->function);
    event->argument_mode = AnimText_Int(cursor);
    event->float_parameter = AnimText_Num(cursor);
    event->int_parameter = AnimText_Int(cursor);
    AnimText_Str(cursor, event->string_parameter, sizeof event->string_parameter);
    return 1;
}

// Unknown keywords fall through to a return of 1, so they are ignored rather than failing the
// parse.
int ReadClipLine(void* user, const char* keyword, char** cursor) {
    ClipReader* r = static_cast<ClipReader*>(user);
    if (!strcmp(keyword, "key")) return ReadKey(r, cursor);
    if (!strcmp(keyword, "curve")) return ReadCurve(r, cursor);
    if (!strcmp(keyword, "end_curve")) {
        r->current = nullptr;
    } else if (!strcmp(keyword, "event")) {
        return ReadEvent(r, cursor);
    } else if (!strcmp(keyword, "frame_rate")) {
        float rate = AnimText_Num(cursor);
        // A rate of 0, a negative rate or NaN all fail the test rate > 0 and fall back to 60.
        r->clip->frame_rate = rate > 0 ? rate : 60;
    } else if (!strcmp(keyword, "loop")) {
        r->clip->loop = uint8_t(AnimText_Flag(cursor));
    }
    return 1;
}

// Empties the clip and reads the text into it; 1 when the text parsed.
// A failure part way keeps what was read so far (unsorted).
int ParseClip(App* app, AnimationClip* clip, char* text) {
    // Emptying first makes a parse replace curves and events rather than merge with them, and it
    // resets frame rate and loop to 60 and on for texts that omit those lines.
    Clip_Empty(clip);
    ClipReader reader{app, clip, nullptr};
    if (!AnimText_ReadLines(text, "KST_ANIM", ReadClipLine, &reader)) return 0;
    // Sorting happens only after a full parse, because the file may list keys and events in any
    // order.
    SortClip(clip);
    return 1;
}

// ---- writing ----

void PutSpriteRef(App* app, AnimTextBuffer* out, int32_t sprite) {
    uint32_t square = Sprite_Square(app);
    // The square sprite is written as "square", which SpriteFromRef maps back to Sprite_Square.
    // When no square sprite exists (square is 0), the test fails and the path branch is taken.
    // Sprite 0 passes a null path to AnimFile_PutReference.
    if (sprite && square && uint32_t(sprite) == square) AnimText_PutQuoted(out, "square");
    else AnimFile_PutReference(app, out, sprite ? Sprite_Path(app, uint32_t(sprite)) : nullptr);
}

void PutCurve(App* app, AnimTextBuffer* out, const AnimCurve* curve) {
    bool sprite = AnimCurve_IsSprite(curve);
    AnimText_Put(out, "curve ");
    AnimText_PutQuoted(out, curve->path);
    AnimText_Put(out, " ");
    AnimText_PutQuoted(out, curve->type_name);
    AnimText_Put(out, " ");
    AnimText_PutQuoted(out, curve->field_name);
    // The names, channel and kind are written in the order that ReadCurve reads them back. %.9g
    // gives enough significant digits for a float to read back as the same value.
    AnimText_Put(out, " %d %s\n", curve->channel, sprite ? "sprite" : "float");
    // Stops writing keys as soon as the buffer reports a failure.
    for (int32_t k = 0; k < curve->key_count && out->ok; k++) {
        const AnimKey& key = curve->keys[k];
        if (sprite) {
            AnimText_Put(out, "  key %.9g ", key.time);
            PutSpriteRef(app, out, key.sprite);
            AnimText_Put(out, "\n");
        } else {
            AnimText_Put(out, "  key %.9g %.9g %.9g %.9g %d %d %d\n", key.time, key.value, key.in_tangent,
                         key.out_tangent, key.in_mode, key.out_mode, key.broken);
        }
    }
    AnimText_Put(out, "end_curve\n");
}

}  // namespace

// Writes the "KST_ANIM 1" header, then the frame rate, then loop as 0 or 1, then every curve and
// every event. The result of AnimText_Finish is returned unchanged.
char* AnimationClip_ToText(App* app, int32_t handle) {
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip) return nullptr;
    AnimTextBuffer out;
    AnimText_Begin(&out);
    AnimText_Put(&out, "KST_ANIM 1\nframe_rate %g\nloop %d\n", clip->frame_rate, clip->loop ? 1 : 0);
    for (int32_t i = 0; i < clip->curve_count && out.ok; i++) PutCurve(app, &out, &clip->curves[i]);
    for (int32_t i = 0; i < clip->event_count && out.ok; i++) {
        const AnimEvent& e = clip->events[i];
        AnimText_Put(&out, "event %.9g ", e.time);
        AnimText_PutQuoted(&out, e.function);
        AnimText_Put(&out, " %d %.9g %d ", e.argument_mode, e.float_parameter, e.int_parameter);
        AnimText_PutQuoted(&out, e.string_parameter);
        AnimText_Put(&out, "\n");
    }
    return AnimText_Finish(&out);
}

// A private copy of a text for the in-place reader; null when out of memory.
static char* CopyText(const char* text) {
    size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

int AnimationClip_FromText(App* app, int32_t handle, const char* text) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!clip || !text) return 0;
    char* copy = CopyText(text);
    if (!copy) return 0;
    // The copy is freed whether or not the parse succeeded.
    int ok = ParseClip(app, clip, copy);
    free(copy);
    // The revision grows even when parsing fails, because ParseClip has already emptied the clip
    // or left it partly filled.
    clip->revision++;
    return ok;
}

void ReloadClip(App* app, int32_t handle) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!clip) return;
    AnimationState* system = Animation_System(app);
    // Passes the stored file time for this handle and the unread buffer so the read can update
    // both.
    char* text = AnimFile_Read(app, clip->path, &system->clip_times[handle], clip->unread);
    clip->loaded = text && ParseClip(app, clip, text);
    // A failed read or a partial parse leaves an empty clip with loaded 0, so unlike FromText, a
    // reload never keeps half-read content.
    if (!clip->loaded) Clip_Empty(clip);
    // The revision grows on every reload, successful or not, so bindings are rebuilt from the new
    // content.
    clip->revision++;
    if (text) KST_FreeFile(text);
}

int32_t AnimationClip_Load(App* app, const char* reference) {
    AnimationState* system = Animation_System(app);
    char path[ANIM_ASSET_PATH_BYTES];
    if (!system || !AnimFile_Resolve(app, reference, path)) return 0;
    // The search starts at 1 because handle 0 means none. It gives repeated loads of one resolved
    // path the same handle.
    for (int32_t i = 1; i < system->clip_count; i++)
        if (!strcmp(system->clips[i].path, path)) return i;
    int32_t handle = Clip_New(system);
    if (!handle) return 0;
    // Both buffers are ANIM_ASSET_PATH_BYTES long, so the whole resolved path is copied, including
    // its terminator.
    memcpy(system->clips[handle].path, path, sizeof path);
    ReloadClip(app, handle);
    if (!system->clips[handle].loaded) KST_Log(KST_LOG_WARNING, "[KST_Animation] Klip okunamadi: %s", path);
    // A clip whose file could not be read still returns its handle, holding an empty clip.
    return handle;
}

int AnimationClip_SaveAs(App* app, int32_t handle, const char* path) {
    AnimationState* system = Animation_System(app);
    if (!Clip_At(app, handle) || !AnimFile_CheckPath(path)) return 0;
    char target[ANIM_ASSET_PATH_BYTES];
    // The target is copied before other clips' paths are cleared below, because path may itself be
    // one of those path fields.
    snprintf(target, sizeof target, "%s", path);
    char* text = AnimationClip_ToText(app, handle);
    if (!text) return 0;
    // One clip per path: later loads of the path find this one, and the
    // refresh no longer reloads the other.
    for (int32_t i = 1; i < system->clip_count; i++)
        if (i != handle && !strcmp(system->clips[i].path, target)) system->clips[i].path[0] = 0;
    AnimationClip* clip = &system->clips[handle];
    // The other clips' paths are cleared before this write, so they stay cleared even if the write
    // fails.
    if (!AnimFile_SaveText(app, clip->path, clip->unread, target, text, &system->clip_times[handle])) return 0;
    // After a successful write the file holds this record, so the clip counts as loaded.
    clip->loaded = 1;
    return 1;
}

int AnimationClip_Save(App* app, int32_t handle) {
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip || !clip->path[0]) return 0;
    char path[ANIM_ASSET_PATH_BYTES];
    // SaveAs receives a copy of the path rather than the clip's own field, which SaveAs also
    // passes to AnimFile_SaveText.
    memcpy(path, clip->path, sizeof path);
    return AnimationClip_SaveAs(app, handle, path);
}
