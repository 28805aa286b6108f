// The timeline state, its asset and signal tables, loading by path, saving
// and the reload of changed files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/clips/animation_clip.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "timeline/timeline.h"
#include "timeline/timeline/timeline_state.h"

// Returns the existing state, or with `create` makes one. If any table cannot be allocated,
// everything is freed, app->timeline stays untouched and null is returned. Each table starts with
// room for 8 records and a count of 1.
TimelineState* Timeline_State(App* app, int create) {
    if (!app) return nullptr;
    if (app->timeline || !create) return app->timeline;
    TimelineState* state = static_cast<TimelineState*>(calloc(1, sizeof(TimelineState)));
    if (!state) return nullptr;
    // Record 0 of each table stays unused, so handles are 1-based.
    state->assets = static_cast<TimelineAsset*>(calloc(8, sizeof(TimelineAsset)));
    state->file_times = static_cast<int64_t*>(calloc(8, sizeof(int64_t)));
    state->signals = static_cast<SignalRecord*>(calloc(8, sizeof(SignalRecord)));
    if (!state->assets || !state->file_times || !state->signals) {
        free(state->assets);
        free(state->file_times);
        free(state->signals);
        free(state);
        return nullptr;
    }
    state->asset_count = state->signal_count = 1;
    state->asset_capacity = state->signal_capacity = 8;
    state->random = 0x2545F491u;
    app->timeline = state;
    return state;
}

// -1 disables the failure. A count n above 0 lets n more allocations succeed, and the one after
// fails once before this resets to -1. Example: with 2, the first two calls succeed (2 to 1 to 0)
// and the third returns null.
static int32_t g_fail_allocation = -1;

// Returns the previous setting, so a caller can restore it.
int32_t Timeline_FailAllocation(int32_t nth) {
    const int32_t left = g_fail_allocation;
    g_fail_allocation = nth;
    return left;
}

void* Timeline_Alloc(size_t bytes) {
    if (g_fail_allocation == 0) {
        g_fail_allocation = -1;
        return nullptr;
    }
    if (g_fail_allocation > 0) g_fail_allocation--;
    // A zero-byte request asks for 1 byte, so a successful call never returns null.
    return malloc(bytes ? bytes : 1);
}

void Timeline_FreeTrack(TimelineTrack* track) {
    free(track->clips);
    free(track->markers);
    track->clips = nullptr;
    track->markers = nullptr;
    track->clip_count = track->clip_capacity = track->marker_count = track->marker_capacity = 0;
}

// Path, unread cause, loaded flag and revision are kept; only the content returns to an empty
// timeline at 60 frames per second.
void Timeline_Empty(TimelineAsset* asset) {
    for (int32_t i = 0; i < asset->track_count; i++) Timeline_FreeTrack(&asset->tracks[i]);
    free(asset->tracks);
    free(asset->markers);
    asset->tracks = nullptr;
    asset->markers = nullptr;
    asset->track_count = asset->track_capacity = asset->marker_count = asset->marker_capacity = 0;
    asset->frame_rate = 60;
    asset->duration_mode = 0;
    asset->fixed_duration = 0;
}

// Takes the name after the last '/' or '\\', drops the extension and keeps at most 63 bytes. With
// cut_first the cut comes before the dot search. Example: a 100-byte name with dots at 30 and 70
// gives 30 bytes with cut_first, and 63 without, since the dot at 70 is found and the cap applies
// after. `out` needs TIMELINE_NAME_BYTES bytes.
void Timeline_FileName(const char* path, char* out, const char* fallback, bool cut_first) {
    if (!path || !path[0]) {
        snprintf(out, TIMELINE_NAME_BYTES, "%s", fallback);
        return;
    }
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    size_t n = strlen(base);
    if (cut_first && n > TIMELINE_NAME_BYTES - 1) n = TIMELINE_NAME_BYTES - 1;
    // The extension goes from the last dot, unless that dot begins the name.
    for (size_t i = n; i-- > 1;)
        if (base[i] == '.') {
            n = i;
            break;
        }
    if (n > TIMELINE_NAME_BYTES - 1) n = TIMELINE_NAME_BYTES - 1;
    memcpy(out, base, n);
    out[n] = 0;
}

// The address stays valid only until the next asset is appended, since appending may reallocate
// the table.
TimelineAsset* TimelineAsset_Get(App* app, int32_t handle) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state || handle <= 0 || handle >= state->asset_count) return nullptr;
    return &state->assets[handle];
}

// Doubles both parallel tables together when full. The new record starts zeroed at 60 frames per
// second with file time 0. Returns 0 when the table cannot grow.
static int32_t AppendAsset(TimelineState* state) {
    if (state->asset_count == state->asset_capacity) {
        const int32_t grown = state->asset_capacity * 2;
        TimelineAsset* assets = static_cast<TimelineAsset*>(realloc(state->assets, size_t(grown) * sizeof(TimelineAsset)));
        if (!assets) return 0;
        state->assets = assets;
        int64_t* times = static_cast<int64_t*>(realloc(state->file_times, size_t(grown) * sizeof(int64_t)));
        if (!times) return 0;
        state->file_times = times;
        state->asset_capacity = grown;
    }
    const int32_t handle = state->asset_count++;
    TimelineAsset* asset = &state->assets[handle];
    memset(asset, 0, sizeof *asset);
    asset->frame_rate = 60;
    state->file_times[handle] = 0;
    return handle;
}

// Resolves through the asset root when the asset system exists, else uses the path as given. False
// for an empty or cut result: n at or over `size` means snprintf truncated.
static bool FullPath(App* app, const char* path, char* out, size_t size) {
    const char* root = app->assets ? Asset_Root(app) : nullptr;
    const int n = root ? Asset_FullPath(root, path, out, int(size)) : snprintf(out, size, "%s", path);
    return n > 0 && size_t(n) < size;
}

// 0 when the path cannot be resolved or the file cannot be examined, so a missing file compares as
// time 0.
static int64_t FileTime(App* app, const char* path) {
    char full[1024];
    KST_PathInfo info;
    return FullPath(app, path, full, sizeof full) && KST_GetPathInfo(full, &info) ? info.modify_time : 0;
}

// The file time is taken before reading. A read failure leaves the cause in `unread` and an empty
// normalized timeline with loaded 0. The revision is raised either way, so a runtime keyed on it
// sees the change.
static void ReadFile(App* app, TimelineState* state, int32_t handle) {
    TimelineAsset* asset = &state->assets[handle];
    state->file_times[handle] = FileTime(app, asset->path);
    char full[1024];
    asset->unread[0] = 0;
    char* text = FullPath(app, asset->path, full, sizeof full)
                     ? static_cast<char*>(KST_LoadFileReason(full, nullptr, asset->unread, sizeof asset->unread))
                     : nullptr;
    if (text) {
        asset->loaded = Timeline_Parse(app, asset, text);
        KST_FreeFile(text);
    } else {
        asset->loaded = 0;
        Timeline_Empty(asset);
        Timeline_Normalize(asset);
    }
    asset->revision++;
}

// An empty reference or "none" gives 0. A path already loaded returns its existing handle, so one
// file is read into one record.
int32_t TimelineAsset_Load(App* app, const char* reference) {
    if (!reference || !reference[0] || !strcmp(reference, "none")) return 0;
    TimelineState* state = Timeline_State(app, 1);
    if (!state) return 0;
    char path[TIMELINE_PATH_BYTES];
    // A reference the asset gate refuses (climbing out of the asset folder,
    // too long to name one file) gives an empty timeline that is never read.
    if (!Asset_ResolveForLoad(app, reference, path, sizeof path)) {
        const int32_t handle = AppendAsset(state);
        if (handle) Timeline_Normalize(&state->assets[handle]);
        return handle;
    }
    // Records with no path (created, refused or unbound by a save) never match.
    for (int32_t h = 1; h < state->asset_count; h++)
        if (state->assets[h].path[0] && !strcmp(state->assets[h].path, path)) return h;
    const int32_t handle = AppendAsset(state);
    if (!handle) return 0;
    strcpy(state->assets[handle].path, path);
    ReadFile(app, state, handle);
    return handle;
}

int32_t TimelineAsset_Create(App* app) {
    TimelineState* state = Timeline_State(app, 1);
    return state ? AppendAsset(state) : 0;
}

const char* TimelineAsset_Path(App* app, int32_t handle) {
    const TimelineAsset* asset = TimelineAsset_Get(app, handle);
    return asset && asset->path[0] ? asset->path : nullptr;
}

// The revision is raised whether or not the text was accepted.
int TimelineAsset_FromText(App* app, int32_t handle, const char* text) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!asset || !text) return 0;
    // The text may come from the record's own writer, so it is parsed from a copy.
    char* copy = strdup(text);
    if (!copy) return 0;
    const int accepted = Timeline_Parse(app, asset, copy);
    free(copy);
    asset->revision++;
    return accepted;
}

// The name is copied first because `path` may be this record's own buffer, which is rewritten
// below. The write must pass KST_MayWriteRecord with this record's path and unread cause. After a
// successful write, any other record bound to the same path loses its path, so one record owns
// each file.
int TimelineAsset_SaveAs(App* app, int32_t handle, const char* path) {
    TimelineState* state = Timeline_State(app, 0);
    // A path too long for the record is refused rather than cut: a cut path
    // would name another file.
    if (!TimelineAsset_Get(app, handle) || !path || !path[0] || strlen(path) >= TIMELINE_PATH_BYTES) return 0;
    char name[TIMELINE_PATH_BYTES];
    strcpy(name, path);  // `path` may be this record's own
    const TimelineAsset* own = TimelineAsset_Get(app, handle);
    if (!KST_MayWriteRecord(nullptr, own->path, own->unread, name)) return 0;
    char full[1024];
    if (!FullPath(app, name, full, sizeof full)) return 0;
    char* text = TimelineAsset_ToText(app, handle);
    if (!text) return 0;
    // Written through a temporary file: a failed save keeps the old file.
    const int written = KST_WriteFileAtomic(full, text, strlen(text));
    free(text);
    if (!written) return 0;
    for (int32_t h = 1; h < state->asset_count; h++)
        if (h != handle && !strcmp(state->assets[h].path, name)) state->assets[h].path[0] = 0;
    TimelineAsset* asset = &state->assets[handle];
    strcpy(asset->path, name);
    asset->unread[0] = 0;
    asset->loaded = 1;
    // Stored so Timeline_RefreshAssets does not take this save for an outside change.
    state->file_times[handle] = FileTime(app, name);
    return 1;
}

int TimelineAsset_Save(App* app, int32_t handle) {
    const char* path = TimelineAsset_Path(app, handle);
    return path ? TimelineAsset_SaveAs(app, handle, path) : 0;
}

void TimelineAsset_Changed(App* app, int32_t handle) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!asset) return;
    Timeline_Normalize(asset);
    asset->revision++;
}

// A fixed duration is returned as is; otherwise the latest end among timeline markers, clip ends,
// track markers and each infinite clip's length, never below 0. Example: a clip at 2 lasting 3 and
// a marker at 4.5 give 5.
double TimelineAsset_Duration(App* app, int32_t handle) {
    const TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!asset) return 0;
    if (asset->duration_mode == 1) return asset->fixed_duration;
    double end = 0;
    for (int32_t i = 0; i < asset->marker_count; i++) end = std::max(end, asset->markers[i].time);
    for (int32_t t = 0; t < asset->track_count; t++) {
        const TimelineTrack& track = asset->tracks[t];
        for (int32_t c = 0; c < track.clip_count; c++) end = std::max(end, track.clips[c].start + track.clips[c].duration);
        for (int32_t m = 0; m < track.marker_count; m++) end = std::max(end, track.markers[m].time);
        if (track.infinite) end = std::max(end, double(AnimationClip_Length(app, track.infinite)));
    }
    return end;
}

// Rereads each record bound to a path whose modify time differs from the stored one, including a
// file that vanished, whose time reads as 0.
void Timeline_RefreshAssets(App* app) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state) return;
    for (int32_t h = 1; h < state->asset_count; h++)
        if (state->assets[h].path[0] && FileTime(app, state->assets[h].path) != state->file_times[h])
            ReadFile(app, state, h);
}

// ----------------------------------------------------------------- signals

static int32_t AppendSignal(TimelineState* state) {
    if (!Timeline_Reserve(&state->signals, state->signal_count, &state->signal_capacity)) return 0;
    const int32_t handle = state->signal_count++;
    memset(&state->signals[handle], 0, sizeof(SignalRecord));
    return handle;
}

// Unlike a timeline, a refused reference gives 0 rather than an empty record. The name is the file
// name without its extension.
int32_t SignalAsset_Load(App* app, const char* reference) {
    if (!reference || !reference[0] || !strcmp(reference, "none")) return 0;
    TimelineState* state = Timeline_State(app, 1);
    char path[TIMELINE_PATH_BYTES];
    if (!state || !Asset_ResolveForLoad(app, reference, path, sizeof path)) return 0;
    for (int32_t h = 1; h < state->signal_count; h++)
        if (state->signals[h].path[0] && !strcmp(state->signals[h].path, path)) return h;
    const int32_t handle = AppendSignal(state);
    if (!handle) return 0;
    strcpy(state->signals[handle].path, path);
    Timeline_FileName(path, state->signals[handle].name, "", true);
    return handle;
}

// A created signal has no path, so SignalAsset_Load never returns it.
int32_t SignalAsset_Create(App* app, const char* name) {
    TimelineState* state = Timeline_State(app, 1);
    const int32_t handle = state ? AppendSignal(state) : 0;
    if (handle) snprintf(state->signals[handle].name, TIMELINE_NAME_BYTES, "%s", name && name[0] ? name : "Signal");
    return handle;
}

static SignalRecord* SignalOf(App* app, int32_t handle) {
    TimelineState* state = Timeline_State(app, 0);
    return state && handle > 0 && handle < state->signal_count ? &state->signals[handle] : nullptr;
}

const char* SignalAsset_Path(App* app, int32_t handle) {
    const SignalRecord* s = SignalOf(app, handle);
    return s && s->path[0] ? s->path : nullptr;
}

const char* SignalAsset_Name(App* app, int32_t handle) {
    const SignalRecord* s = SignalOf(app, handle);
    // An unknown handle gives an empty name, not null.
    return s ? s->name : "";
}

// Writes only the fixed header text; no signal record is added.
int SignalAsset_WriteFile(App* app, const char* path) {
    char full[1024];
    if (!app || !path || !path[0] || !FullPath(app, path, full, sizeof full)) return 0;
    static const char kText[] = "KST_SIGNAL 1\n";
    return KST_WriteFileAtomic(full, kText, sizeof kText - 1);
}

// The world is cleared first, while the assets still exist. Afterwards app->timeline is null, so
// Timeline_State without `create` returns null.
void Timeline_Shutdown(App* app) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state) return;
    Timeline_ClearWorld(app);
    for (int32_t h = 1; h < state->asset_count; h++) Timeline_Empty(&state->assets[h]);
    free(state->assets);
    free(state->file_times);
    free(state->signals);
    free(state);
    app->timeline = nullptr;
}
