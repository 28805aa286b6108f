// The "KST_TIMELINE 1" text: reading into a record and writing it back.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/clips/animation_clip.h"
#include "assets/asset_database.h"
#include "audio/audio.h"
#include "core/app.h"
#include "timeline/timeline/timeline_state.h"
#include "assets/prefab/prefab.h"

// The spellings of the kinds in the text, indexed by track kind; the reader turns an unknown
// spelling into a signal track.
static const char* const kTrackNames[TRACK_KIND_COUNT] = {"animation", "activation", "audio",     "signal",
                                                          "control",   "group",      "camerashot"};

namespace {

// The tokens of one line: plain runs up to a blank, or quoted text with
// backslash escapes. An unterminated quote ends the line without a token.
struct Line {
    // Cursor into the current line, moved forward by each token read.
    const char* p;
    const char* end;
    // Tokens longer than 1023 characters are cut without error.
    char token[1024];
    bool Next() {
        while (p < end && (*p == ' ' || *p == '\t')) p++;
        if (p >= end) return false;
        size_t n = 0;
        if (*p == '"') {
            const char* q = p + 1;
            while (q < end && *q != '"') {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the token.
                if (*q == '\\' && q + 1 < end) q++;
                if (n < sizeof token - 1) token[n++] = *q;
                q++;
            }
            // The rest of the line is consumed, so every later field of the line fails as well.
            if (q >= end) {
                p = end;
                return false;
            }
            p = q + 1;
        } else {
            while (p < end && *p != ' ' && *p != '\t') {
                if (n < sizeof token - 1) token[n++] = *p;
                p++;
            }
        }
        token[n] = 0;
        return true;
    }
    // A finite number that takes the whole token.
    bool Number(double* out) {
        // An empty token, such as two quotes with nothing between them, is not a number.
        if (!Next() || !token[0]) return false;
        const char* last = token + strlen(token);
        // Example: 1.5x stops before the x and is rejected; inf parses but is not finite.
        auto [ptr, ec] = std::from_chars(token, last, *out);
        return ec == std::errc() && ptr == last && std::isfinite(*out);
    }
    bool Int(int32_t* out) {
        double d;
        if (!Number(&d)) return false;
        // Truncated, and held inside the 32-bit range.
        *out = d <= -2147483648.0 ? INT32_MIN : d >= 2147483647.0 ? INT32_MAX : int32_t(d);
        return true;
    }
    bool Flag(uint8_t* out) {
        int32_t v;
        if (!Int(&v)) return false;
        *out = v != 0;
        return true;
    }
    bool Unsigned(uint32_t* out) {
        double d;
        if (!Number(&d)) return false;
        *out = d > 0 && d < 4294967295.0 ? uint32_t(d) : 0;
        return true;
    }
    // A number for a 32-bit float field must fit it: stored as infinity it
    // would be written back as a text no reader takes.
    bool Float(float* out) {
        double d;
        if (!Number(&d) || std::fabs(d) > 3.4028234663852886e38) return false;
        *out = float(d);
        return true;
    }
};

void CopyName(char* out, const char* text) { Timeline_CopyCut(out, TIMELINE_NAME_BYTES, text); }

// The reference none stands for no asset, handle 0, without calling the loader.
int32_t LoadRef(App* app, const char* ref, int32_t (*load)(App*, const char*)) {
    return strcmp(ref, "none") == 0 ? 0 : load(app, ref);
}
int32_t LoadAnimation(App* app, const char* ref) { return AnimationClip_Load(app, ref); }
int32_t LoadAudio(App* app, const char* ref) { return AudioClip_Load(app, ref); }
int32_t LoadPrefab(App* app, const char* ref) { return int32_t(Prefab_Load(app, ref)); }

// False when the array could not grow, in which case the marker is not stored.
bool AddMarker(TimelineMarker** markers, int32_t* count, int32_t* capacity, const TimelineMarker& marker) {
    if (!Timeline_Reserve(markers, *count, capacity)) return false;
    (*markers)[(*count)++] = marker;
    return true;
}

// One line of the body; false rejects the text.
bool ReadLine(App* app, TimelineAsset* asset, Line* line, TimelineTrack** current) {
    // An empty line is accepted.
    if (!line->Next()) return true;
    char keyword[64];
    // Keywords longer than 63 characters are cut before comparison.
    Timeline_CopyCut(keyword, sizeof keyword, line->token);
    TimelineTrack* track = *current;

    if (!strcmp(keyword, "frame_rate")) return line->Float(&asset->frame_rate);
    if (!strcmp(keyword, "duration")) {
        if (!line->Next()) return false;
        // Any word other than fixed selects the content mode, and the rest of the line is ignored.
        if (strcmp(line->token, "fixed") != 0) {
            asset->duration_mode = 0;
            return true;
        }
        asset->duration_mode = 1;
        return line->Number(&asset->fixed_duration);
    }
    if (!strcmp(keyword, "track")) {
        TimelineTrack t;
        memset(&t, 0, sizeof t);
        if (!line->Next()) return false;
        CopyName(t.name, line->token);
        if (!line->Next()) return false;
        t.kind = TRACK_SIGNAL;
        for (int k = 0; k < TRACK_KIND_COUNT; k++)
            if (!strcmp(line->token, kTrackNames[k])) t.kind = k;
        if (!line->Flag(&t.muted) || !line->Flag(&t.locked)) return false;
        t.post_playback = 3;
        t.volume = 1;
        t.parent = -1;
        // Reserve may move the track array, so current is taken from the array after the append.
        if (!Timeline_Reserve(&asset->tracks, asset->track_count, &asset->track_capacity)) return false;
        asset->tracks[asset->track_count] = t;
        *current = &asset->tracks[asset->track_count++];
        return true;
    }
    if (!strcmp(keyword, "end_track")) {
        *current = nullptr;
        return true;
    }
    // Markers belong to the current track or, outside any track, to the asset.
    if (!strcmp(keyword, "marker")) {
        TimelineMarker m{};
        if (!line->Number(&m.time) || !line->Next()) return false;
        m.signal = LoadRef(app, line->token, SignalAsset_Load);
        if (!line->Flag(&m.retroactive) || !line->Flag(&m.emit_once)) return false;
        // A marker that cannot be stored for lack of memory is dropped.
        if (track) AddMarker(&track->markers, &track->marker_count, &track->marker_capacity, m);
        else AddMarker(&asset->markers, &asset->marker_count, &asset->marker_capacity, m);
        return true;
    }
    if (!track) return true;  // the track keywords need a current track
    if (!strcmp(keyword, "id")) return line->Unsigned(&track->id);
    // The parent index is taken as written; Normalize later drops links that break the tree rules.
    if (!strcmp(keyword, "parent")) return line->Int(&track->parent);
    if (!strcmp(keyword, "collapsed")) return line->Flag(&track->collapsed);
    if (!strcmp(keyword, "offsets")) {
        if (!line->Flag(&track->offsets)) return false;
        for (float& v : track->position_offset)
            if (!line->Float(&v)) return false;
        for (float& v : track->rotation_offset)
            if (!line->Float(&v)) return false;
        return true;
    }
    if (!strcmp(keyword, "infinite")) {
        if (!line->Next()) return false;
        track->infinite = LoadRef(app, line->token, LoadAnimation);
        return true;
    }
    if (!strcmp(keyword, "post_playback")) return line->Int(&track->post_playback);
    if (!strcmp(keyword, "volume")) return line->Float(&track->volume);
    if (!strcmp(keyword, "clip")) {
        TimelineClip c;
        memset(&c, 0, sizeof c);
        if (!line->Next()) return false;
        CopyName(c.name, line->token);
        if (!line->Next()) return false;
        char reference[sizeof line->token];
        // The reference is kept aside because reading the numbers overwrites the token.
        memcpy(reference, line->token, sizeof reference);
        double* numbers[6] = {&c.start, &c.duration, &c.clip_in, &c.time_scale, &c.ease_in, &c.ease_out};
        for (double* n : numbers)
            if (!line->Number(n)) return false;
        if (!line->Int(&c.pre_extrapolation) || !line->Int(&c.post_extrapolation) || !line->Int(&c.loop_mode) ||
            !line->Float(&c.clip_volume) || !line->Flag(&c.loop))
            return false;
        // Only animation and audio clips load an asset; other kinds ignore the reference.
        if (track->kind == TRACK_ANIMATION) c.asset = LoadRef(app, reference, LoadAnimation);
        else if (track->kind == TRACK_AUDIO) c.asset = LoadRef(app, reference, LoadAudio);
        if (!Timeline_Reserve(&track->clips, track->clip_count, &track->clip_capacity)) return false;
        track->clips[track->clip_count++] = c;
        return true;
    }
    if (!strcmp(keyword, "control")) {
        // control and shot lines amend the last clip read; they are ignored on other kinds or
        // before any clip.
        if (track->kind != TRACK_CONTROL || track->clip_count == 0) return true;
        TimelineClip& c = track->clips[track->clip_count - 1];
        int32_t flags;
        if (!line->Unsigned(&c.source_id) || !line->Next()) return false;
        c.prefab = LoadRef(app, line->token, LoadPrefab);
        if (!line->Int(&flags) || !line->Int(&c.control_post_playback) || !line->Unsigned(&c.random_seed))
            return false;
        // Only the low five bits of the flags are kept.
        c.control_flags = uint8_t(flags & 31);
        return true;
    }
    if (!strcmp(keyword, "shot")) {
        if (track->kind != TRACK_CAMERA_SHOT || track->clip_count == 0) return true;
        return line->Unsigned(&track->clips[track->clip_count - 1].source_id);
    }
    return true;
}

}  // namespace

// Reads the text line by line. The first line must begin with the KST_TIMELINE token, and each
// later line goes to ReadLine with the current track carried from line to line. A rejected line
// empties the asset again; either way the result is normalized, so a failed read still leaves a
// valid empty timeline.
int Timeline_Parse(App* app, TimelineAsset* asset, const char* text) {
    Timeline_Empty(asset);
    bool accepted = text != nullptr;
    bool first = true;
    TimelineTrack* current = nullptr;
    for (const char* p = text; accepted && p && *p;) {
        const char* end = strchr(p, '\n');
        const char* next = end ? end + 1 : p + strlen(p);
        if (!end) end = next;
        // A CR before the newline is dropped, so CRLF text reads the same.
        if (end > p && end[-1] == '\r') end--;
        Line line{p, end, {0}};
        if (first) {
            first = false;
            // Only the first token is checked; the rest of the first line is not read.
            accepted = line.Next() && !strcmp(line.token, "KST_TIMELINE");
        } else if (!ReadLine(app, asset, &line, &current)) {
            accepted = false;
        }
        p = next;
    }
    // Null or empty text never gets past the first line and is rejected.
    if (first) accepted = false;  // no first line at all
    if (!accepted) Timeline_Empty(asset);
    Timeline_Normalize(asset);
    return accepted ? 1 : 0;
}

// ------------------------------------------------------------------ writing

namespace {

// A growing NUL-terminated buffer. After any failure ok stays false and later appends do nothing,
// so the writer checks once at the end.
struct Text {
    char* data = nullptr;
    size_t length = 0, capacity = 0;
    bool ok = true;
    void Append(const char* piece, size_t n) {
        if (!ok) return;
        if (length + n + 1 > capacity) {
            // Capacity doubles from 1024 until the piece and the terminator fit.
            size_t grown = capacity ? capacity : 1024;
            while (grown < length + n + 1) grown *= 2;
            char* moved = static_cast<char*>(realloc(data, grown));
            if (!moved) {
                ok = false;
                return;
            }
            data = moved;
            capacity = grown;
        }
        memcpy(data + length, piece, n);
        length += n;
        data[length] = 0;
    }
    void Print(const char* format, ...) {
        char piece[1024];
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        // A piece of 1024 characters or more fails the whole text rather than being cut.
        if (n < 0 || size_t(n) >= sizeof piece) {
            ok = false;
            return;
        }
        Append(piece, size_t(n));
    }
    // A double-quoted text with quotes and backslashes escaped, cut past 696
    // characters but never inside an escape pair.
    void Quoted(const char* text) {
        char out[704];
        size_t n = 0;
        out[n++] = '"';
        // A character is only started while n is at most 696 and adds at most two bytes, so with
        // the closing quote n stays at or below 699 of the 704.
        for (const char* p = text ? text : ""; *p && n <= 696; p++) {
            if (*p == '"' || *p == '\\') out[n++] = '\\';
            out[n++] = *p;
        }
        out[n++] = '"';
        Append(out, n);
    }
};

// Writes a quoted reference to the path, or none when there is no path or Asset_MakeRef gives an
// empty reference; the reader maps none back to handle 0.
void Reference(App* app, Text* text, const char* path) {
    if (!path || !path[0]) {
        text->Quoted("none");
        return;
    }
    char reference[600];
    Asset_MakeRef(app, path, reference, sizeof reference);
    text->Quoted(reference[0] ? reference : "none");
}

// The prefix indents markers that belong to a track.
void WriteMarker(App* app, Text* text, const TimelineMarker& m, const char* prefix) {
    text->Print("%smarker %.15g ", prefix, m.time);
    Reference(app, text, SignalAsset_Path(app, m.signal));
    text->Print(" %d %d\n", m.retroactive ? 1 : 0, m.emit_once ? 1 : 0);
}

}  // namespace

// Writes the asset in the form Timeline_Parse reads: header, frame rate, duration mode, asset
// markers, then each track with its own lines, clips and markers, closed by end_track. Returns a
// realloc buffer owned by the caller, or null for an unknown handle or any write failure.
char* TimelineAsset_ToText(App* app, int32_t handle) {
    const TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!asset) return nullptr;
    Text text;
    // %.9g is enough digits for a float to read back as the same value.
    text.Print("KST_TIMELINE 1\nframe_rate %.9g\n", double(asset->frame_rate));
    if (asset->duration_mode == 1) text.Print("duration fixed %.9g\n", asset->fixed_duration);
    else text.Print("duration content\n");
    for (int32_t i = 0; i < asset->marker_count; i++) WriteMarker(app, &text, asset->markers[i], "");
    for (int32_t t = 0; t < asset->track_count; t++) {
        const TimelineTrack& track = asset->tracks[t];
        text.Print("track ");
        text.Quoted(track.name);
        // An out-of-range kind is written as signal, the same kind the reader gives an unknown
        // word.
        const int kind = track.kind >= 0 && track.kind < TRACK_KIND_COUNT ? track.kind : TRACK_SIGNAL;
        text.Print(" %s %d %d\n", kTrackNames[kind], track.muted ? 1 : 0, track.locked ? 1 : 0);
        text.Print("  id %u\n", track.id);
        // parent, collapsed, offsets, infinite, post_playback and volume are written only where
        // they apply; the reader's defaults cover the rest.
        if (track.parent >= 0) text.Print("  parent %d\n", track.parent);
        if (track.collapsed) text.Print("  collapsed 1\n");
        if (track.kind == TRACK_ANIMATION)
            text.Print("  offsets %d %.9g %.9g %.9g %.9g %.9g %.9g\n", track.offsets ? 1 : 0,
                       double(track.position_offset[0]), double(track.position_offset[1]),
                       double(track.position_offset[2]), double(track.rotation_offset[0]),
                       double(track.rotation_offset[1]), double(track.rotation_offset[2]));
        if (track.infinite) {
            text.Print("  infinite ");
            Reference(app, &text, AnimationClip_Path(app, track.infinite));
            text.Print("\n");
        }
        if (track.kind == TRACK_ACTIVATION) text.Print("  post_playback %d\n", track.post_playback);
        if (track.kind == TRACK_AUDIO) text.Print("  volume %.9g\n", double(track.volume));
        for (int32_t c = 0; c < track.clip_count; c++) {
            const TimelineClip& clip = track.clips[c];
            text.Print("  clip ");
            text.Quoted(clip.name);
            text.Print(" ");
            const char* asset_path = track.kind == TRACK_ANIMATION ? AnimationClip_Path(app, clip.asset)
                                     : track.kind == TRACK_AUDIO   ? AudioClip_Path(app, clip.asset)
                                                                   : nullptr;
            // A zero handle writes none, and so do kinds that carry no asset.
            Reference(app, &text, clip.asset ? asset_path : nullptr);
            text.Print(" %.15g %.15g %.15g %.15g %.15g %.15g %d %d %d %.9g %d\n", clip.start, clip.duration,
                       clip.clip_in, clip.time_scale, clip.ease_in, clip.ease_out, clip.pre_extrapolation,
                       clip.post_extrapolation, clip.loop_mode, double(clip.clip_volume), clip.loop ? 1 : 0);
            // The control or shot line comes straight after its clip because the reader applies it
            // to the last clip read.
            if (track.kind == TRACK_CONTROL) {
                text.Print("  control %u ", clip.source_id);
                Reference(app, &text, clip.prefab ? Prefab_Path(app, Prefab(clip.prefab)) : nullptr);
                text.Print(" %d %d %u\n", int(clip.control_flags), clip.control_post_playback, clip.random_seed);
            } else if (track.kind == TRACK_CAMERA_SHOT) {
                text.Print("  shot %u\n", clip.source_id);
            }
        }
        for (int32_t m = 0; m < track.marker_count; m++) WriteMarker(app, &text, track.markers[m], "  ");
        text.Print("end_track\n");
    }
    // Any failed append or over-long piece discards the whole text.
    if (!text.ok) {
        free(text.data);
        return nullptr;
    }
    return text.data;
}
