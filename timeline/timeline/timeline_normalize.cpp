// Normalization: what every parse, failed read and edit of a timeline ends
// with, so that readers of a record can rely on its invariants.
#include <algorithm>

#include "timeline/timeline/timeline_state.h"

// False for negative values and for NaN, so the resets in its callers also catch a value that is
// not a number.
static bool AtLeastZero(double v) { return v >= 0; }

void Timeline_NormalizeClip(TimelineClip* c, int32_t kind) {
    if (!AtLeastZero(c->start)) c->start = 0;
    // A duration at or below a microsecond, or NaN, becomes exactly 1e-6, so the ease limits below
    // work with a positive length.
    if (!(c->duration > 1e-6)) c->duration = 1e-6;
    if (!AtLeastZero(c->clip_in)) c->clip_in = 0;
    if (!(c->time_scale > 1e-6)) c->time_scale = 1;
    if (!AtLeastZero(c->ease_in)) c->ease_in = 0;
    // Eases are kept inside the clip. Example: duration 2 with ease_in 1.5 and ease_out 1 ends
    // with ease_out 0.5.
    if (c->ease_in > c->duration) c->ease_in = c->duration;
    if (!AtLeastZero(c->ease_out)) c->ease_out = 0;
    if (c->ease_out > c->duration - c->ease_in) c->ease_out = c->duration - c->ease_in;
    // The unsigned cast turns negative values into large ones, so one comparison rejects both
    // ends; pre_extrapolation -1 becomes 0.
    if (uint32_t(c->pre_extrapolation) > 4) c->pre_extrapolation = 0;
    if (uint32_t(c->post_extrapolation) > 4) c->post_extrapolation = 0;
    if (uint32_t(c->loop_mode) > 2) c->loop_mode = 0;
    if (!(c->clip_volume >= 0)) c->clip_volume = 1;
    if (uint32_t(c->control_post_playback) > 2) c->control_post_playback = 2;
    // The kind rules come last and override the range repairs above.
    if (kind != TRACK_ANIMATION) c->pre_extrapolation = c->post_extrapolation = 0;
    if (kind != TRACK_ANIMATION && kind != TRACK_CONTROL) c->time_scale = 1;
    if (kind == TRACK_ACTIVATION || kind == TRACK_CONTROL) c->ease_in = c->ease_out = 0;
    if (kind == TRACK_ACTIVATION || kind == TRACK_CAMERA_SHOT) c->clip_in = 0;
}

static void SortMarkers(TimelineMarker* markers, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (!AtLeastZero(markers[i].time)) markers[i].time = 0;
    std::stable_sort(markers, markers + count,
                     [](const TimelineMarker& a, const TimelineMarker& b) { return a.time < b.time; });
}

static void DropClips(TimelineTrack* t) {
    free(t->clips);
    t->clips = nullptr;
    t->clip_count = t->clip_capacity = 0;
}

// Repairs a whole asset in place: defaults, the rules of each kind, clip and marker order, unique
// track ids and parent links.
void Timeline_Normalize(TimelineAsset* asset) {
    if (!(asset->frame_rate > 0)) asset->frame_rate = 60;
    if (!AtLeastZero(asset->fixed_duration)) asset->fixed_duration = 0;
    for (int32_t i = 0; i < asset->track_count; i++) {
        TimelineTrack* t = &asset->tracks[i];
        // An unknown kind becomes a signal track, which holds no clips.
        if (t->kind < 0 || t->kind >= TRACK_KIND_COUNT) {
            t->kind = TRACK_SIGNAL;
            DropClips(t);
        }
        if (uint32_t(t->post_playback) > 3) t->post_playback = 3;
        if (!(t->volume >= 0)) t->volume = 1;
        if (t->kind == TRACK_SIGNAL || t->kind == TRACK_GROUP) DropClips(t);
        if (t->kind == TRACK_GROUP) {
            free(t->markers);
            t->markers = nullptr;
            t->marker_count = t->marker_capacity = 0;
        }
        // An infinite clip survives only on an animation track with no clips.
        if (!(t->kind == TRACK_ANIMATION && t->clip_count == 0)) t->infinite = 0;
        for (int32_t c = 0; c < t->clip_count; c++) Timeline_NormalizeClip(&t->clips[c], t->kind);
        // The stable sort keeps clips with equal starts in their existing order.
        std::stable_sort(t->clips, t->clips + t->clip_count,
                         [](const TimelineClip& a, const TimelineClip& b) { return a.start < b.start; });
        SortMarkers(t->markers, t->marker_count);
    }
    SortMarkers(asset->markers, asset->marker_count);

    uint32_t largest = 0;
    // Example: ids 3, 3, 0 become 3, 4, 5, because the duplicate and the zero take the next
    // numbers above the largest.
    for (int32_t i = 0; i < asset->track_count; i++) largest = std::max(largest, asset->tracks[i].id);
    for (int32_t i = 0; i < asset->track_count; i++) {
        TimelineTrack* t = &asset->tracks[i];
        bool taken = t->id == 0;
        for (int32_t j = 0; j < i && !taken; j++) taken = asset->tracks[j].id == t->id;
        if (taken) t->id = ++largest;
    }

    for (int32_t i = 0; i < asset->track_count; i++) {
        TimelineTrack* t = &asset->tracks[i];
        const int32_t p = t->parent;
        // A parent must be an earlier group track that is either the track right above or one of
        // that track's ancestors, which keeps every subtree a contiguous run.
        bool keep = p >= 0 && p < i && asset->tracks[p].kind == TRACK_GROUP;
        if (keep && p != i - 1) {
            // p must be an ancestor of the track just above.
            keep = false;
            int32_t at = i - 1;
            for (int32_t steps = 0; steps < asset->track_count && !keep; steps++) {
                const int32_t up = asset->tracks[at].parent;
                if (up < 0 || up >= at) break;
                at = up;
                keep = at == p;
            }
        }
        if (!keep) t->parent = -1;
        if (t->kind != TRACK_GROUP) t->collapsed = 0;
    }
}

// Whether following parents from `track` reaches `ancestor`.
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

// Returns one past the last track of the contiguous run descending from track; a null asset or
// invalid index returns track itself.
int32_t TimelineAsset_SubtreeEnd(const TimelineAsset* asset, int32_t track) {
    if (!asset || track < 0 || track >= asset->track_count) return track;
    int32_t end = track + 1;
    while (end < asset->track_count && Descends(asset, end, track)) end++;
    return end;
}

// Whether the track or any of its ancestors has the flag; 0 for an invalid track.
static int AnyAbove(const TimelineAsset* asset, int32_t track, bool (*flag)(const TimelineTrack&)) {
    if (!asset || track < 0 || track >= asset->track_count) return 0;
    int32_t at = track;
    for (int32_t steps = 0; steps <= asset->track_count; steps++) {
        if (flag(asset->tracks[at])) return 1;
        const int32_t up = asset->tracks[at].parent;
        // The walk also stops at any link that does not lead to an earlier index.
        if (up < 0 || up >= at) return 0;
        at = up;
    }
    return 0;
}

int TimelineTrack_Muted(const TimelineAsset* asset, int32_t track) {
    return AnyAbove(asset, track, [](const TimelineTrack& t) { return t.muted != 0; });
}

int TimelineTrack_Locked(const TimelineAsset* asset, int32_t track) {
    return AnyAbove(asset, track, [](const TimelineTrack& t) { return t.locked != 0; });
}
