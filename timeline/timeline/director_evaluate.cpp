// Evaluation of a timeline at one time through a director's runtime: the
// clip rules, posing, audio voices, activation, camera shots and markers.
#include <algorithm>
#include <cmath>

#include "animation/pose/anim_pose.h"
#include "audio/audio.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/app.h"
#include "timeline/timeline/director_runtime.h"
#include "world/entity/entity.h"

static float Smooth(double x) {
    if (x < 0) return 0;
    if (x > 1) x = 1;
    return float(x * x * (3 - 2 * x));
}

// Local time of an extrapolated clip, by the side's mode.
static double Extrapolate(int32_t mode, double u, double d, bool before) {
    switch (mode) {
        // Case 1 holds the clip's first frame before the clip and its last frame after it.
        case 1: return before ? 0 : d;
        // Case 2 wraps u into [0, d): with d = 2 and u = 5 it gives 5 − 2·2 = 1. A zero or
        // negative duration gives 0.
        case 2: return d > 0 ? u - std::floor(u / d) * d : 0;
        case 3: {
            if (!(d > 0)) return 0;
            // Case 3 folds u into a 2d period and mirrors the second half. With d = 2 and u = 7, v
            // = 3 and the result is 4 − 3 = 1. Before the clip, u = −1 also gives v = 3 and so 1.
            const double v = u - std::floor(u / (2 * d)) * 2 * d;
            return v > d ? 2 * d - v : v;
        }
        // Any other mode keeps the unclamped offset from the clip start, so time runs on past the
        // edges.
        default: return u;
    }
}

// Decides whether clip index of the track contributes at time t. It writes the clip-local time,
// blend weight and extrapolation flag through whichever outputs are non-null. It returns 1 when
// active and 0 otherwise, including for a null track or bad index. An inactive result zeroes
// weight and extrapolated but leaves local_time unwritten.
int32_t TimelineClip_Evaluate(const TimelineTrack* track, int32_t index, double t, double* local_time, float* weight,
                              int32_t* extrapolated) {
    if (!track || index < 0 || index >= track->clip_count) return 0;
    const TimelineClip& c = track->clips[index];
    const TimelineClip* previous = index > 0 ? &track->clips[index - 1] : nullptr;
    const TimelineClip* next = index + 1 < track->clip_count ? &track->clips[index + 1] : nullptr;
    const bool animation = track->kind == TRACK_ANIMATION;
    const bool scaled = animation || track->kind == TRACK_CONTROL;
    // Only the first clip of an animation track can extrapolate before its start.
    const bool pre_extrapolated = animation && index == 0 && c.pre_extrapolation != 0;
    const double s = c.start, d = c.duration, e = s + d, u = t - s;
    int side = 0;  // -1 before the clip, 1 after it, 0 inside
    bool active = true;
    if (t < s) {
        side = -1;
        active = pre_extrapolated;
    } else if (t == e) {
        active = !(next && next->start <= e);
    } else if (t > e) {
        side = 1;
        // After its end only an animation clip with post-extrapolation stays active, and only
        // until the next clip begins.
        active = animation && c.post_extrapolation != 0 && (!next || next->start > t);
    }
    double local = u;
    float w = 1;
    if (active && side != 0) {
        local = Extrapolate(side < 0 ? c.pre_extrapolation : c.post_extrapolation, u, d, side < 0);
    } else if (active) {
        // An overlap with a neighbour replaces the ease. If the previous clip ends at 5 and this
        // one starts at 4, overlap_in is 1, so at u = 0.5 the weight is Smooth(0.5) = 0.5.
        // Meanwhile the previous clip fades out over the same second.
        const double overlap_in = previous ? previous->start + previous->duration - s : 0;
        const double overlap_out = next ? e - next->start : 0;
        // Without an overlap the ease applies, except that a side that extrapolates fades nothing,
        // since the clip continues past that edge. An overlap longer than the clip is capped at
        // its duration.
        double fade_in = overlap_in > 0 ? std::min(overlap_in, d) : (pre_extrapolated ? 0 : c.ease_in);
        double fade_out = overlap_out > 0 ? std::min(overlap_out, d) : (animation && c.post_extrapolation != 0 ? 0 : c.ease_out);
        if (fade_in > 0 && u < fade_in) w *= Smooth(u / fade_in);
        if (fade_out > 0 && d - u < fade_out) w *= Smooth((d - u) / fade_out);
        // A weight of exactly 0 counts as inactive, as at u = 0 with any fade in.
        active = w > 0;
    }
    if (!active) {
        if (weight) *weight = 0;
        if (extrapolated) *extrapolated = 0;
        return 0;
    }
    // Animation and control tracks scale local time by time_scale before adding clip_in; other
    // kinds add it unscaled. For example, clip_in 1, local 2 and scale 0.5 give 2.
    if (local_time) *local_time = c.clip_in + (scaled ? local * c.time_scale : local);
    if (weight) *weight = w;
    if (extrapolated) *extrapolated = side != 0;
    return 1;
}

// Times up to duration pass unchanged, negatives included. Past it, wrap mode 1 wraps (time 25
// with duration 10 gives 5), while any other mode or a zero duration clamps to duration.
double Director_EvaluationTime(const PlayableDirector* director, double time, double duration) {
    if (!(time > duration)) return time;
    if (director->wrap_mode == 1 && duration > 0) return time - std::floor(time / duration) * duration;
    return duration;
}

// ------------------------------------------------------------------ markers

void DirectorRuntime_FireAll(App* app, DirectorRuntime* runtime, const TimelineAsset* asset, double from, double to,
                             int32_t mode) {
    // k walks the fired flags in a fixed order: the asset's own markers, then each track's markers
    // in track order. Build sizes the array and ResetMarkers walks it the same way, so a skipped
    // track must still advance k.
    int32_t k = 0;
    auto fire = [&](const TimelineMarker* markers, int32_t count, Entity emitter) {
        for (int32_t m = 0; m < count && k < runtime->fired_count; m++, k++) {
            if (runtime->fired[k]) continue;
            const TimelineMarker& marker = markers[m];
            bool fires;
            // Mode 0 fires markers in (from, to]. Mode 1 fires those in [from, to] plus
            // retroactive ones earlier than from. Any other mode fires every retroactive marker up
            // to to. Flags already set are skipped, so each marker fires once until reset.
            if (mode == 0) fires = from < marker.time && marker.time <= to;
            else if (mode == 1) fires = (from <= marker.time && marker.time <= to) || (marker.retroactive && marker.time < from);
            else fires = marker.retroactive && marker.time <= to;
            if (!fires) continue;
            runtime->fired[k] = 1;
            // A track without binding marks its markers fired without sending.
            if (Entity_GenerationOf(emitter) != 0)
                DirectorCommand_Push(app, COMMAND_SEND_SIGNAL, emitter, 0, marker.signal);
        }
    };
    // Asset-level markers are sent from the director's own entity.
    fire(asset->markers, asset->marker_count, runtime->entity);
    for (int32_t t = 0; t < asset->track_count && t < runtime->track_count; t++) {
        const TimelineTrack& track = asset->tracks[t];
        // A muted track's markers keep their flags and are passed over without firing.
        if (runtime->tracks[t].muted) {
            k += track.marker_count;
            continue;
        }
        fire(track.markers, track.marker_count, runtime->tracks[t].bound);
    }
}

// Clears the fired flag of every marker later than time, except emit_once markers, which stay
// fired for good.
void DirectorRuntime_ResetMarkers(DirectorRuntime* runtime, const TimelineAsset* asset, double time) {
    int32_t k = 0;
    auto reset = [&](const TimelineMarker* markers, int32_t count) {
        for (int32_t m = 0; m < count && k < runtime->fired_count; m++, k++)
            if (markers[m].time > time && !markers[m].emit_once) runtime->fired[k] = 0;
    };
    reset(asset->markers, asset->marker_count);
    for (int32_t t = 0; t < asset->track_count; t++) reset(asset->tracks[t].markers, asset->tracks[t].marker_count);
}

// ------------------------------------------------------------------- tracks

static int32_t LoopArgument(const TimelineClip& clip) { return clip.loop_mode == 1 ? 1 : clip.loop_mode == 2 ? 0 : -1; }

// Rebuilds the track's pose from scratch on each call. Every active clip is added with its weight,
// then the infinite clip when the track has no clips. Finally the pose is applied with the track
// offsets, or zeros when the track has none.
static void EvaluateAnimation(App* app, DirectorRuntime* runtime, TrackRuntime* tr, const TimelineTrack* track,
                              double t, int32_t mode, int wrapped) {
    AnimPose_Begin(app, tr->pose);
    const int32_t clips = std::min(tr->clip_count, track->clip_count);
    for (int32_t c = 0; c < clips; c++) {
        const TimelineClip& clip = track->clips[c];
        double local = 0;
        float weight = 0;
        if (!TimelineClip_Evaluate(track, c, t, &local, &weight, nullptr)) {
            // An inactive clip forgets its last time (NaN), so re-entering it later fires its
            // events from clip_in. Hold mode leaves stored times alone.
            if (mode != EVALUATE_HOLD) tr->clip_times[c] = NAN;
            continue;
        }
        const int32_t loop = LoopArgument(clip);
        if (mode != EVALUATE_HOLD) {
            if (mode == EVALUATE_PLAY) {
                // Events fire over (from, local]. On the first evaluation from sits just below
                // local, so only events at that instant fire. After a wrap or re-entry it sits
                // just below clip_in, so events at the clip start fire. Otherwise it resumes from
                // the stored local time.
                double from;
                if (!runtime->evaluated) from = local - 1e-6;
                else if (std::isnan(tr->clip_times[c]) || wrapped) from = clip.clip_in - 1e-6;
                else from = tr->clip_times[c];
                // A step backwards or a standstill (local ≤ from) fires nothing.
                if (local > from) AnimPose_FireEvents(app, tr->pose, clip.asset, float(from), float(local), loop);
            }
            tr->clip_times[c] = local;
        }
        AnimPose_AddClip(app, tr->pose, clip.asset, float(local), loop, weight);
    }
    if (track->clip_count == 0 && track->infinite) {
        // The infinite clip runs on track time clamped at 0, with full weight and a loop argument
        // of 0.
        const double tt = std::max(t, 0.0);
        if (mode != EVALUATE_HOLD) {
            if (mode == EVALUATE_PLAY) {
                double from;
                if (!runtime->evaluated || std::isnan(tr->infinite_time)) from = tt - 1e-6;
                else if (wrapped) from = -1e-6;
                else from = tr->infinite_time;
                if (tt > from) AnimPose_FireEvents(app, tr->pose, track->infinite, float(from), float(tt), 0);
            }
            tr->infinite_time = tt;
        }
        AnimPose_AddClip(app, tr->pose, track->infinite, float(tt), 0, 1);
    }
    static const float kZero[3] = {0, 0, 0};
    AnimPose_Apply(app, tr->pose, track->offsets ? track->position_offset : kZero,
                   track->offsets ? track->rotation_offset : kZero);
}

// Keeps one voice per clip in step with the timeline. Voices run only while the director plays
// outside hold mode, or while it is paused in hold mode. Every other case stops them all.
static void EvaluateAudio(App* app, DirectorRuntime* runtime, TrackRuntime* tr, const TimelineTrack* track, double t,
                          int32_t mode, int wrapped) {
    const bool playing = runtime->state == DIRECTOR_PLAYING && mode != EVALUATE_HOLD;
    const bool held = runtime->state == DIRECTOR_PAUSED && mode == EVALUATE_HOLD;
    if (!playing && !held) {
        TrackRuntime_StopVoices(app, tr);
        return;
    }
    const int32_t clips = std::min(tr->clip_count, track->clip_count);
    for (int32_t c = 0; c < clips; c++) {
        const TimelineClip& clip = track->clips[c];
        AudioVoice& voice = tr->voices[c];
        double local = 0;
        float weight = 0;
        const int32_t active = TimelineClip_Evaluate(track, c, t, &local, &weight, nullptr);
        AudioClipInfo info{};
        const bool known = clip.asset && AudioClip_GetInfo(app, clip.asset, &info);
        const double length = known ? double(info.length) : 0.0;
        // A clip stops its voice when inactive, or when it is a known non-looping clip whose local
        // time has reached the audio length.
        if (!active || (known && !clip.loop && length > 0 && local >= length)) {
            if (voice) Audio_VoiceStop(app, voice);
            voice = nullptr;
            continue;
        }
        const float volume = clip.clip_volume * track->volume * weight;
        // Held voices only get their volume set with flag 1, and no voice is started. A failing
        // set drops the handle.
        if (held) {
            if (voice && !Audio_VoiceSet(app, voice, volume, 1)) voice = nullptr;
            continue;
        }
        // A missing voice, or one whose volume set fails, is started anew at the local time.
        if (!voice || !Audio_VoiceSet(app, voice, volume, 0)) {
            voice = Audio_VoicePlay(app, tr->bound, clip.asset, float(local), volume, clip.loop, 0);
        } else if (mode == EVALUATE_JUMP || wrapped) {
            Audio_VoiceSeek(app, voice, float(local));
        } else {
            double wanted = local;
            double difference;
            // For looping clips drift is measured around the loop. With length 10, the voice at
            // 9.95 and 0.02 wanted, the gap 9.93 folds to 0.07, so there is no seek.
            if (clip.loop && length > 0) {
                wanted = std::fmod(local, length);
                difference = std::fabs(Audio_VoiceTime(app, voice) - wanted);
                if (difference > length / 2) difference = length - difference;
            } else {
                difference = std::fabs(Audio_VoiceTime(app, voice) - wanted);
            }
            if (difference > 0.1) Audio_VoiceSeek(app, voice, float(local));
        }
    }
}

// Makes the bound entity active when any clip is active at t and inactive otherwise. It pushes a
// command only when that differs from the entity's current self-active state. A dead binding does
// nothing.
static void EvaluateActivation(App* app, TrackRuntime* tr, const TimelineTrack* track, double t) {
    if (!Entity_IsAlive(app, tr->bound)) return;
    int wanted = 0;
    for (int32_t c = 0; c < track->clip_count && !wanted; c++) wanted = TimelineClip_Evaluate(track, c, t, nullptr, nullptr, nullptr);
    if (wanted != Entity_IsActiveSelf(app, tr->bound)) DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, tr->bound, wanted, 0);
}

static void EvaluateCameraShots(App* app, DirectorRuntime* runtime, TrackRuntime* tr, const TimelineTrack* track,
                                PlayableDirector* director, double t) {
    if (!Entity_IsAlive(app, tr->bound)) return;
    int32_t shot = -1, source = -1;
    float shot_weight = 0;
    // The last active clip in track order becomes the shot, and the active clip before it the
    // source. During an overlap the later clip therefore blends in over the earlier one with its
    // own weight.
    for (int32_t c = 0; c < track->clip_count; c++) {
        float weight = 0;
        if (!TimelineClip_Evaluate(track, c, t, nullptr, &weight, nullptr)) continue;
        source = shot;
        shot = c;
        shot_weight = weight;
    }
    if (shot >= 0) {
        const Entity a = source >= 0 ? Director_Reference(app, director, track->clips[source].source_id) : 0;
        const Entity b = Director_Reference(app, director, track->clips[shot].source_id);
        // Ownership is recorded so the override can be released once no clip is active or the
        // track is torn down.
        CameraBrain_SetOverride(app, tr->bound, runtime->entity, a, b, shot_weight);
        tr->override_owner = runtime->entity;
    } else if (Entity_GenerationOf(tr->override_owner) != 0) {
        CameraBrain_ReleaseOverride(app, tr->bound, tr->override_owner);
        tr->override_owner = 0;
    }
}

// Whether a built track no longer matches its bindings or references.
static bool TrackStale(App* app, DirectorRuntime* runtime, PlayableDirector* director, int32_t index,
                       const TimelineTrack* track) {
    // A control track is stale when a clip's reference now resolves to another entity or a
    // prepared instance has died. Any other track is stale when its binding changed or the bound
    // entity died.
    const TrackRuntime* tr = &runtime->tracks[index];
    if (track->kind == TRACK_CONTROL) {
        for (int32_t c = 0; c < tr->control_count && c < track->clip_count; c++) {
            const ControlClipState& state = tr->control[c];
            if (Director_Reference(app, director, track->clips[c].source_id) != state.source) return true;
            if (state.prepared && Entity_GenerationOf(state.instance) != 0 && !Entity_IsAlive(app, state.instance))
                return true;
        }
        return false;
    }
    if (DirectorRuntime_BindingOf(app, runtime, director, index) != tr->bound) return true;
    return Entity_GenerationOf(tr->bound) != 0 && !Entity_IsAlive(app, tr->bound);
}

// Evaluates every track at t, then fires markers. mode and wrapped decide how audio resyncs, how
// animation events fire and which marker window applies. end is the timeline end, used to close
// the previous pass on a wrap.
void DirectorRuntime_Evaluate(App* app, DirectorRuntime* runtime, PlayableDirector* director, double t, int32_t mode,
                              int wrapped, double end) {
    const int32_t handle = director->playable_asset;
    const TimelineAsset* asset = TimelineAsset_Get(app, handle);
    // Everything is rebuilt when the runtime is unbuilt or the asset handle, revision or track
    // count changed. Otherwise bindings are remapped and only stale tracks are rebuilt; group
    // tracks never are.
    if (!runtime->built || runtime->asset != (asset ? handle : 0) ||
        (asset && (asset->revision != runtime->revision || asset->track_count != runtime->built_track_count))) {
        DirectorRuntime_Build(app, runtime, director);
    } else if (asset) {
        DirectorRuntime_MapBindings(app, runtime, director, asset);
        for (int32_t i = 0; i < runtime->track_count && i < asset->track_count; i++) {
            const TimelineTrack* track = &asset->tracks[i];
            if (track->kind == TRACK_GROUP || !TrackStale(app, runtime, director, i, track)) continue;
            DirectorRuntime_TeardownTrack(app, &runtime->tracks[i], track, 0);
            DirectorRuntime_BuildTrack(app, runtime, i, track, director, asset);
        }
    }
    // Without an asset or a successful build, the next evaluation counts as a first one.
    if (!asset || !runtime->built) {
        runtime->evaluated = 0;
        runtime->time = t;
        return;
    }
    runtime->time = t;
    for (int32_t i = 0; i < runtime->track_count && i < asset->track_count; i++) {
        TrackRuntime* tr = &runtime->tracks[i];
        const TimelineTrack* track = &asset->tracks[i];
        if (tr->muted) {
            // A muted track clears its pose contribution and silences its voices, but keeps the
            // rest of its runtime state.
            if (tr->pose) {
                AnimPose_Begin(app, tr->pose);
                AnimPose_Apply(app, tr->pose, nullptr, nullptr);
            }
            if (tr->voices) TrackRuntime_StopVoices(app, tr);
            continue;
        }
        switch (track->kind) {
            case TRACK_ANIMATION:
                if (tr->pose) EvaluateAnimation(app, runtime, tr, track, t, mode, wrapped);
                break;
            case TRACK_ACTIVATION: EvaluateActivation(app, tr, track, t); break;
            case TRACK_AUDIO:
                if (tr->voices) EvaluateAudio(app, runtime, tr, track, t, mode, wrapped);
                break;
            case TRACK_CONTROL: ControlTrack_Evaluate(app, runtime, tr, track, t, mode); break;
            case TRACK_CAMERA_SHOT: EvaluateCameraShots(app, runtime, tr, track, director, t); break;
            default: break;
        }
    }
    // Hold mode fires no markers and leaves evaluated and last_time unchanged.
    if (mode == EVALUATE_HOLD) return;
    // A jump backwards re-arms markers after t; any jump then fires only retroactive markers up to
    // t.
    if (mode == EVALUATE_JUMP && runtime->evaluated) {
        if (t < runtime->last_time) DirectorRuntime_ResetMarkers(runtime, asset, t);
        DirectorRuntime_FireAll(app, runtime, asset, t, t, 2);
    } else if (!runtime->evaluated) {
        // The first evaluation fires markers exactly at t plus retroactive ones before it.
        DirectorRuntime_FireAll(app, runtime, asset, t, t, 1);
    } else if (wrapped) {
        // A wrap fires what remained of the previous pass up to end, re-arms all markers except
        // emit_once ones, then fires [0, t].
        DirectorRuntime_FireAll(app, runtime, asset, runtime->last_time, end, 0);
        DirectorRuntime_ResetMarkers(runtime, asset, -1);
        DirectorRuntime_FireAll(app, runtime, asset, 0, t, 1);
    } else {
        // Normal play fires markers in (last_time, t].
        DirectorRuntime_FireAll(app, runtime, asset, runtime->last_time, t, 0);
    }
    runtime->evaluated = 1;
    runtime->last_time = t;
}
