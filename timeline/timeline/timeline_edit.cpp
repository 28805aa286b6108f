// Editing timeline assets in memory. Every reorder of tracks goes through
// ApplyOrder, which rebuilds the track array from a list of old indices and
// keeps the parent links consistent.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/clips/animation_clip.h"
#include "audio/audio.h"
#include "core/app.h"
#include "timeline/timeline/timeline_state.h"
#include "assets/prefab/prefab.h"

// Indexed by track kind; AddTrackIn falls back to the entry for its kind when the caller gives a
// null or empty name.
static const char* const kDefaultNames[TRACK_KIND_COUNT] = {"Animation", "Active State", "Audio",       "Signals",
                                                            "Control",   "Group",        "Camera Shots"};

// A copy of an array with a capacity of 8, doubling until it holds `count`.
template <typename T>
static bool CopyArray(T** items, int32_t count, int32_t* capacity) {
    // A null array stays null with capacity 0 and counts as success, so a track without clips or
    // markers needs no allocation.
    if (!*items) {
        *capacity = 0;
        return true;
    }
    // Example: count 20 goes 8, 16, 32, so room is 32; a count of 0 still allocates 8.
    int32_t room = 8;
    while (room < count) room *= 2;
    T* copy = static_cast<T*>(Timeline_Alloc(size_t(room) * sizeof(T)));
    // On failure the pointer is cleared, so the track no longer points at the array it was
    // byte-copied from.
    if (!copy) {
        *items = nullptr;
        *capacity = 0;
        return false;
    }
    memcpy(copy, *items, size_t(count) * sizeof(T));
    *items = copy;
    *capacity = room;
    return true;
}

// Gives a track that was byte-copied from another its own clip and marker arrays. Both copies are
// tried even when the first fails, so each pointer ends up either owned or null.
static bool CopyTrack(TimelineTrack* track) {
    const bool clips = CopyArray(&track->clips, track->clip_count, &track->clip_capacity);
    const bool markers = CopyArray(&track->markers, track->marker_count, &track->marker_capacity);
    return clips && markers;
}

// Rebuilds the track array so that new position i holds old track order[i], or a copy of new_track
// for an index outside the old range. The first placement of an old track takes over its arrays,
// any later placement gets deep copies, and old tracks never placed are freed. Parents are
// remapped through the newest position of the old parent. Returns 1, or 0 with the asset
// untouched.
static int BuildOrder(TimelineAsset* asset, const int32_t* order, int32_t count, const TimelineTrack* new_track,
                      int32_t* order_map) {
    const int32_t old_count = asset->track_count;
    // A count of zero leaves no tracks and allocates nothing for them.
    TimelineTrack* tracks = count ? static_cast<TimelineTrack*>(Timeline_Alloc(size_t(count) * sizeof(TimelineTrack))) : nullptr;
    if (count && !tracks) return 0;
    // Scratch in one block: the latest new position of each old track (-1:
    // not placed yet) and which new positions hold copies of their own.
    void* scratch = Timeline_Alloc(size_t(old_count) * sizeof(int32_t) + size_t(count));
    if (!scratch) {
        free(tracks);
        return 0;
    }
    int32_t* latest = static_cast<int32_t*>(scratch);
    // The flags sit right after the old_count position entries; being bytes, they need no
    // alignment.
    uint8_t* copied = reinterpret_cast<uint8_t*>(latest + old_count);
    for (int32_t j = 0; j < old_count; j++) latest[j] = -1;
    memset(copied, 0, size_t(count));
    bool ok = true;
    for (int32_t i = 0; i < count; i++) {
        const int32_t j = order[i];
        // An index outside the old range stands for the inserted track, which always starts as a
        // root with its own copies of new_track's arrays.
        if (j < 0 || j >= old_count) {
            tracks[i] = *new_track;
            tracks[i].parent = -1;
            copied[i] = 1;
            ok = CopyTrack(&tracks[i]) && ok;
            continue;
        }
        tracks[i] = asset->tracks[j];
        // A second placement of the same old track, as in DuplicateTrack, must not share the
        // arrays the first placement already took over.
        if (latest[j] >= 0) {
            copied[i] = 1;
            ok = CopyTrack(&tracks[i]) && ok;
        }
        // A parent placed earlier maps to its newest position; a parent not placed yet gives -1.
        // Example: order {0, 1, 1} with track 1 under track 0 gives both copies of track 1 parent
        // 0.
        const int32_t p = asset->tracks[j].parent;
        tracks[i].parent = p >= 0 && p < old_count ? latest[p] : -1;
        latest[j] = i;
    }
    // Only the copies made here are freed; the shared arrays still belong to the old tracks in the
    // asset.
    if (!ok) {
        for (int32_t i = 0; i < count; i++)
            if (copied[i]) Timeline_FreeTrack(&tracks[i]);
        free(tracks);
        free(scratch);
        return 0;
    }
    // Old tracks that no placement took over are freed only now that success is certain, which
    // releases the arrays of removed subtrees.
    for (int32_t j = 0; j < old_count; j++)
        if (latest[j] < 0) Timeline_FreeTrack(&asset->tracks[j]);
    free(scratch);
    free(asset->tracks);
    asset->tracks = tracks;
    // The new array is sized exactly, so capacity equals count.
    asset->track_count = asset->track_capacity = count;
    // order_map receives the same old-index list, where out-of-range entries mark the inserted
    // track; it needs room for count entries.
    if (order_map) memcpy(order_map, order, size_t(count) * sizeof(int32_t));
    return 1;
}

// Applies the order and frees it; an order that could not be made (null) fails.
static int ApplyOrder(TimelineAsset* asset, int32_t* order, int32_t count, const TimelineTrack* new_track,
                      int32_t* order_map) {
    const int result = order ? BuildOrder(asset, order, count, new_track, order_map) : 0;
    free(order);
    return result;
}

// Room for an order of `count` entries (at least one), or null.
static int32_t* NewOrder(int32_t count) {
    // Allocating at least one entry means removing every track still gets a non-null order and
    // succeeds with zero tracks.
    return static_cast<int32_t*>(Timeline_Alloc(size_t(count > 0 ? count : 1) * sizeof(int32_t)));
}

// Every successful edit ends here: normalization re-sorts clips and markers and repairs ids and
// parents, and the revision bump marks the asset as changed.
static void Edited(TimelineAsset* asset) {
    Timeline_Normalize(asset);
    asset->revision++;
}

// Also rejects a null asset, so a failed lookup and a bad index are caught by one check.
static bool ValidTrack(const TimelineAsset* asset, int32_t track) {
    return asset && track >= 0 && track < asset->track_count;
}

// Inserts a track of the given kind at the end of the list or, inside a group, just past that
// group's last descendant. Returns the new index or -1.
int32_t TimelineAsset_AddTrackIn(App* app, int32_t handle, int32_t kind, const char* name, int32_t group,
                                 int32_t* order_map) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!asset || kind < 0 || kind >= TRACK_KIND_COUNT) return -1;
    if (group != -1 && (!ValidTrack(asset, group) || asset->tracks[group].kind != TRACK_GROUP)) return -1;
    // Example: with five tracks and group 1 covering tracks 1 to 3, SubtreeEnd gives 4, so the
    // order becomes {0, 1, 2, 3, -1, 4}.
    const int32_t at = group < 0 ? asset->track_count : TimelineAsset_SubtreeEnd(asset, group);
    const int32_t count = asset->track_count + 1;
    int32_t* order = NewOrder(count);
    // The loop does nothing when NewOrder failed, and ApplyOrder then fails on the null order.
    for (int32_t i = 0; order && i < count; i++) order[i] = i < at ? i : i == at ? -1 : i - 1;
    TimelineTrack track;
    memset(&track, 0, sizeof track);
    snprintf(track.name, TIMELINE_NAME_BYTES, "%s", name && name[0] ? name : kDefaultNames[kind]);
    track.kind = kind;
    // Only animation tracks start with offsets on; post_playback 3 and volume 1 are the same
    // defaults the text reader gives a new track.
    track.offsets = kind == TRACK_ANIMATION;
    track.post_playback = 3;
    track.volume = 1;
    if (!ApplyOrder(asset, order, count, &track, order_map)) return -1;
    // BuildOrder always makes the inserted track a root, so its group is set afterwards. The group
    // keeps its index because the insertion point lies after it.
    asset->tracks[at].parent = group;
    Edited(asset);
    return at;
}

int32_t TimelineAsset_AddTrack(App* app, int32_t handle, int32_t kind, const char* name) {
    return TimelineAsset_AddTrackIn(app, handle, kind, name, -1, nullptr);
}

// Removes the track together with its whole subtree; those old tracks are never placed, so
// BuildOrder frees them.
void TimelineAsset_RemoveTrack(App* app, int32_t handle, int32_t track, int32_t* order_map) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track)) return;
    const int32_t end = TimelineAsset_SubtreeEnd(asset, track);
    const int32_t count = asset->track_count - (end - track);
    int32_t* order = NewOrder(count);
    // Example: removing track 1 from five tracks when its subtree ends at 3 gives count 3 and
    // order {0, 3, 4}.
    for (int32_t i = 0; order && i < count; i++) order[i] = i < track ? i : i + (end - track);
    if (ApplyOrder(asset, order, count, nullptr, order_map)) Edited(asset);
}

// Copies the track and its subtree to just after the subtree and returns the copy's index. The
// copy's root keeps the original parent, and links inside the copy point at the copied tracks
// because those were placed most recently.
int32_t TimelineAsset_DuplicateTrack(App* app, int32_t handle, int32_t track, int32_t* order_map) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track)) return -1;
    const int32_t end = TimelineAsset_SubtreeEnd(asset, track);
    const int32_t size = end - track, count = asset->track_count + size;
    int32_t* order = NewOrder(count);
    // Example: track 1 among five tracks, with its subtree ending at 3, gives order {0, 1, 2, 1,
    // 2, 3, 4}.
    for (int32_t i = 0; order && i < count; i++) order[i] = i < end ? i : i - size;  // the copy, then the rest
    if (!ApplyOrder(asset, order, count, nullptr, order_map)) return -1;
    // The 8 spare bytes let the field-length name plus ' (1)' and its terminator fit before the
    // result is cut back to the field.
    char name[TIMELINE_NAME_BYTES + 8];
    memcpy(name, asset->tracks[end].name, TIMELINE_NAME_BYTES);
    name[TIMELINE_NAME_BYTES - 1] = 0;
    strcat(name, " (1)");
    Timeline_CopyCut(asset->tracks[end].name, TIMELINE_NAME_BYTES, name);
    Edited(asset);
    return end;
}

// Climbs parent links from track. Each step must go to a strictly earlier index, so a broken link
// ends the walk and it cannot loop.
static bool Descends(const TimelineAsset* asset, int32_t track, int32_t ancestor) {
    int32_t at = track;
    for (int32_t steps = 0; steps < asset->track_count; steps++) {
        const int32_t up = asset->tracks[at].parent;
        if (up < 0 || up >= at) return false;
        if (up == ancestor) return true;
        at = up;
    }
    return false;
}

// Moves a track and its subtree under group, or to the top level for -1. It goes before sibling,
// which must be a child of that group, or after the group's last descendant when sibling is -1.
// Neither target may lie inside the moved subtree. Returns the root's new index or -1.
int32_t TimelineAsset_SetTrackParent(App* app, int32_t handle, int32_t track, int32_t group, int32_t sibling,
                                     int32_t* order_map) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track)) return -1;
    const int32_t end = TimelineAsset_SubtreeEnd(asset, track);
    auto inside = [&](int32_t i) { return i >= track && i < end; };
    if (group != -1 && (!ValidTrack(asset, group) || asset->tracks[group].kind != TRACK_GROUP || inside(group)))
        return -1;
    if (sibling != -1 && (!ValidTrack(asset, sibling) || asset->tracks[sibling].parent != group || inside(sibling)))
        return -1;
    // The tracks outside the subtree keep their order; rest position r holds
    // old track RestAt(r), and old track i outside the subtree sits at RestOf(i).
    const int32_t size = end - track, count = asset->track_count, rest_count = count - size;
    // Example: moving track 2 with size 2 among six tracks leaves rest positions 0 to 3 holding
    // old tracks 0, 1, 4 and 5.
    auto RestAt = [&](int32_t r) { return r < track ? r : r + size; };
    auto RestOf = [&](int32_t i) { return i < track ? i : i - size; };
    // With no sibling and no group, the subtree goes to the very end.
    int32_t at = rest_count;
    if (sibling != -1) {
        at = RestOf(sibling);
    } else if (group != -1) {
        // With a group but no sibling, the subtree goes after the group's last descendant among
        // the remaining tracks.
        at = RestOf(group) + 1;
        while (at < rest_count && Descends(asset, RestAt(at), group)) at++;
    }
    int32_t* order = NewOrder(count);
    for (int32_t i = 0; order && i < count; i++)
        order[i] = i < at ? RestAt(i) : i < at + size ? track + (i - at) : RestAt(i - size);
    const int32_t moved = at;
    // The group's index in the new array, worked out from old indices: unchanged when it lies
    // before the insertion point, shifted by size otherwise.
    const int32_t new_group = group < 0 ? -1 : RestOf(group) < at ? RestOf(group) : RestOf(group) + size;
    if (!ApplyOrder(asset, order, count, nullptr, order_map)) return -1;
    // BuildOrder gives the root -1 when its new group is placed after it, so the parent is set
    // explicitly.
    asset->tracks[moved].parent = new_group;
    Edited(asset);
    return moved;
}

// Moves a track among its siblings: before target when moving up, or after target's subtree when
// moving down. Returns 1 on success.
int TimelineAsset_MoveTrack(App* app, int32_t handle, int32_t track, int32_t target, int32_t* order_map) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track) || !ValidTrack(asset, target) || track == target) return 0;
    const int32_t parent = asset->tracks[track].parent;
    if (asset->tracks[target].parent != parent) return 0;
    int32_t sibling = target;
    if (target > track) {
        const int32_t after = TimelineAsset_SubtreeEnd(asset, target);
        // When no sibling follows target's subtree, -1 makes SetTrackParent put the track after
        // the parent's last descendant, or at the end for top-level tracks.
        sibling = after < asset->track_count && asset->tracks[after].parent == parent ? after : -1;
    }
    return TimelineAsset_SetTrackParent(app, handle, track, parent, sibling, order_map) >= 0 ? 1 : 0;
}

// Field-by-field comparison used to find a just-added clip again after normalization has reordered
// the array.
static bool ClipsEqual(const TimelineClip& a, const TimelineClip& b) {
    return !strcmp(a.name, b.name) && a.start == b.start && a.duration == b.duration && a.clip_in == b.clip_in &&
           a.time_scale == b.time_scale && a.ease_in == b.ease_in && a.ease_out == b.ease_out &&
           a.pre_extrapolation == b.pre_extrapolation && a.post_extrapolation == b.post_extrapolation &&
           a.asset == b.asset && a.loop_mode == b.loop_mode && a.clip_volume == b.clip_volume && a.loop == b.loop &&
           a.source_id == b.source_id && a.prefab == b.prefab && a.control_flags == b.control_flags &&
           a.control_post_playback == b.control_post_playback && a.random_seed == b.random_seed;
}

// Grows the clip array by doubling when it is full; false leaves the track unchanged.
static bool AppendClip(TimelineTrack* track, const TimelineClip& clip) {
    if (!Timeline_Reserve(&track->clips, track->clip_count, &track->clip_capacity)) return false;
    track->clips[track->clip_count++] = clip;
    return true;
}

// Turns a track that plays an animation clip without clips (its infinite handle) into one clip
// covering that clip's key span. Returns the clip's index or -1.
int32_t TimelineAsset_ConvertToClipTrack(App* app, int32_t handle, int32_t track) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track) || !asset->tracks[track].infinite) return -1;
    const int32_t source = asset->tracks[track].infinite;
    double first = 0, last = 0;
    bool keys = false;
    // A handle that resolves to no clip, or a clip with no keys, leaves the span empty.
    if (const AnimationClip* clip = AnimationClip_Get(app, source)) {
        for (int32_t c = 0; c < clip->curve_count; c++)
            for (int32_t k = 0; k < clip->curves[c].key_count; k++) {
                const double t = clip->curves[c].keys[k].time;
                if (!keys || t < first) first = t;
                if (!keys || t > last) last = t;
                keys = true;
            }
    }
    TimelineClip clip;
    memset(&clip, 0, sizeof clip);
    // Example: at 30 frames a second the shortest clip lasts 1/30 s; a frame rate of 1 or less
    // gives 1 s.
    const double shortest = asset->frame_rate > 1 ? 1.0 / asset->frame_rate : 1.0;
    // The clip starts at the first key time and also skips to it, so keys beginning at 2 s give
    // start 2 and clip_in 2.
    clip.start = clip.clip_in = keys ? first : 0;
    clip.duration = std::max(keys ? last - first : 0.0, shortest);
    clip.time_scale = 1;
    clip.clip_volume = 1;
    clip.pre_extrapolation = clip.post_extrapolation = 1;
    clip.asset = source;
    Timeline_FileName(AnimationClip_Path(app, source), clip.name, "Clip", false);
    TimelineTrack* t = &asset->tracks[track];
    if (!AppendClip(t, clip)) return -1;
    // The infinite handle is cleared only after the append succeeded, so a failed append leaves
    // the track as it was.
    t->infinite = 0;
    Edited(asset);
    // Normalization sorts the clips, so the new clip is found again by its asset.
    for (int32_t c = 0; c < t->clip_count; c++)
        if (t->clips[c].asset == source) return c;
    return -1;
}

// 1 + a number below 10,000, from the timeline's own xorshift generator.
static uint32_t NewSeed(App* app) {
    TimelineState* state = Timeline_State(app, 0);
    // A state of 0 stays 0 through the shifts, which gives seed 1 every time.
    uint32_t x = state->random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state->random = x;
    return 1 + x % 10000;
}

// Adds a default clip for asset_handle at start on a track that can hold clips. A track with an
// infinite clip is converted first, so the new clip joins the converted one. Returns the clip's
// index or -1.
int32_t TimelineAsset_AddClip(App* app, int32_t handle, int32_t track, int32_t asset_handle, double start) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track)) return -1;
    const int32_t kind = asset->tracks[track].kind;
    if (kind == TRACK_SIGNAL || kind == TRACK_GROUP) return -1;
    if (asset->tracks[track].infinite && TimelineAsset_ConvertToClipTrack(app, handle, track) < 0) return -1;
    TimelineClip clip;
    memset(&clip, 0, sizeof clip);
    clip.start = start >= 0 ? start : 0;  // negative or not a number
    // Five seconds unless the asset reports a positive length.
    clip.duration = 5;
    clip.time_scale = 1;
    clip.clip_volume = 1;
    switch (kind) {
        case TRACK_ANIMATION: {
            clip.asset = asset_handle;
            const float length = AnimationClip_Length(app, asset_handle);
            if (length > 0) clip.duration = length;
            Timeline_FileName(AnimationClip_Path(app, asset_handle), clip.name, "Clip", false);
            break;
        }
        case TRACK_AUDIO: {
            clip.asset = asset_handle;
            AudioClipInfo info;
            if (AudioClip_GetInfo(app, asset_handle, &info) && info.length > 0) clip.duration = info.length;
            Timeline_FileName(AudioClip_Path(app, asset_handle), clip.name, "Clip", false);
            break;
        }
        case TRACK_CONTROL:
            clip.prefab = asset_handle;
            // Control clips start with all four listed control flags on and control_post_playback
            // 2.
            clip.control_flags = CONTROL_ACTIVE | CONTROL_PARTICLES | CONTROL_DIRECTORS | CONTROL_TIME;
            clip.control_post_playback = 2;
            clip.random_seed = NewSeed(app);
            Timeline_FileName(asset_handle ? Prefab_Path(app, Prefab(asset_handle)) : nullptr, clip.name, "Control",
                              false);
            break;
        case TRACK_ACTIVATION:
            snprintf(clip.name, TIMELINE_NAME_BYTES, "Active");
            break;
        // Signal and group tracks were rejected above, so only camera shot tracks reach the
        // default.
        default:
            snprintf(clip.name, TIMELINE_NAME_BYTES, "Camera Shot");
            break;
    }
    TimelineTrack* t = &asset->tracks[track];
    if (!AppendClip(t, clip)) return -1;
    Edited(asset);
    // The new clip as normalization left it, found among its equals.
    Timeline_NormalizeClip(&clip, kind);
    // Searching from the end finds the new clip, because the stable sort keeps it after any equal
    // clips that were already there.
    for (int32_t c = t->clip_count - 1; c >= 0; c--)
        if (ClipsEqual(t->clips[c], clip)) return c;
    return -1;
}

// Clips after the removed one shift down by one index; an index out of range does nothing.
void TimelineAsset_RemoveClip(App* app, int32_t handle, int32_t track, int32_t clip) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    if (!ValidTrack(asset, track)) return;
    TimelineTrack* t = &asset->tracks[track];
    if (clip < 0 || clip >= t->clip_count) return;
    memmove(&t->clips[clip], &t->clips[clip + 1], size_t(t->clip_count - clip - 1) * sizeof(TimelineClip));
    t->clip_count--;
    Edited(asset);
}

// Picks the asset's own markers for track -1, otherwise the given track's. It hands back pointers
// to the array, the count and the capacity, so callers edit either list the same way.
static bool MarkerList(TimelineAsset* asset, int32_t track, TimelineMarker*** items, int32_t** count,
                       int32_t** capacity) {
    if (track == -1) {
        *items = &asset->markers;
        *count = &asset->marker_count;
        *capacity = &asset->marker_capacity;
        return true;
    }
    if (!ValidTrack(asset, track)) return false;
    *items = &asset->tracks[track].markers;
    *count = &asset->tracks[track].marker_count;
    *capacity = &asset->tracks[track].marker_capacity;
    return true;
}

// Adds a marker at time, clamped to 0 when negative or not a number. Returns its index after
// sorting, or -1.
int32_t TimelineAsset_AddMarker(App* app, int32_t handle, int32_t track, double time, int32_t signal) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    TimelineMarker** items;
    int32_t *count, *capacity;
    if (!asset || !MarkerList(asset, track, &items, &count, &capacity)) return -1;
    if (!Timeline_Reserve(items, *count, capacity)) return -1;
    const TimelineMarker marker{time >= 0 ? time : 0, signal, 0, 0};
    (*items)[(*count)++] = marker;
    Edited(asset);
    // The stable sort by time keeps the new marker after markers with an equal time, so the
    // backward search finds it or an identical one.
    for (int32_t m = *count - 1; m >= 0; m--)
        if ((*items)[m].time == marker.time && (*items)[m].signal == signal) return m;
    return -1;
}

// A null asset, a bad track or an index out of range does nothing.
void TimelineAsset_RemoveMarker(App* app, int32_t handle, int32_t track, int32_t marker) {
    TimelineAsset* asset = TimelineAsset_Get(app, handle);
    TimelineMarker** items;
    int32_t *count, *capacity;
    if (!asset || !MarkerList(asset, track, &items, &count, &capacity) || marker < 0 || marker >= *count) return;
    memmove(&(*items)[marker], &(*items)[marker + 1], size_t(*count - marker - 1) * sizeof(TimelineMarker));
    (*count)--;
    Edited(asset);
}
