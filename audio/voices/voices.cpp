// The 64 voice slots: starting and stealing, the per-source calls, one-shots,
// timeline tokens and previews. Every slot change happens under the audio
// mutex, so the device thread never sees a half-started voice.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/audio_state.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/engine_types.h"

// Frees the decoder, then zeroes the whole slot, so every flag, token and position is gone and the
// slot reads as unused.
void Voice_Release(AudioVoiceSlot* voice) {
    ClipDecoder_Free(voice);
    memset(voice, 0, sizeof *voice);
}

void Voice_ReleaseClip(AudioState* audio, AudioClip clip) {
    for (AudioVoiceSlot& voice : audio->voices)
        if (voice.active && voice.clip == clip) Voice_Release(&voice);
}

// Index 0 and indices past clip_count are not clips.
static const AudioClipRecord* ClipOf(AudioState* audio, AudioClip clip) {
    return clip > 0 && clip < audio->clip_count ? &audio->clips[clip] : nullptr;
}

// A voice's loudness is its louder channel target.
static float Loudness(const AudioVoiceSlot& v) {
    return v.target_gains[0] > v.target_gains[1] ? v.target_gains[0] : v.target_gains[1];
}

// Mutex held. A free slot, or the least important non-preview voice when the
// new one is at least as important; null otherwise.
static AudioVoiceSlot* StartVoice(AudioState* audio, Entity owner, AudioClip clip, int32_t priority) {
    // A clip that isn't loaded never gets a slot.
    const AudioClipRecord* record = ClipOf(audio, clip);
    if (!record || !record->loaded) return nullptr;
    AudioVoiceSlot* slot = nullptr;
    AudioVoiceSlot* victim = nullptr;
    // The first free slot wins outright. Otherwise the victim is the active non-preview voice with
    // the largest priority number. Ties go to the quieter voice, then to the older one (smaller
    // start_sequence).
    for (AudioVoiceSlot& voice : audio->voices) {
        if (!voice.active) {
            slot = &voice;
            break;
        }
        if (voice.preview) continue;
        if (!victim || voice.priority > victim->priority ||
            (voice.priority == victim->priority &&
             (Loudness(voice) < Loudness(*victim) ||
              (Loudness(voice) == Loudness(*victim) && voice.start_sequence < victim->start_sequence))))
            victim = &voice;
    }
    if (!slot) {
        // Steals only when the new priority number is at most the victim's. Against a victim at
        // 200, priority 128 steals and 250 gets null.
        if (!victim || priority > victim->priority) return nullptr;
        slot = victim;
    }
    // The slot is released before it is filled, so stale state from a stolen voice never leaks in.
    // start_sequence rises with each start and also serves as the timeline token.
    Voice_Release(slot);
    slot->active = 1;
    slot->owner = owner;
    slot->clip = clip;
    slot->priority = priority;
    slot->pitch_scale = 1.0f;
    slot->volume_scale = 1.0f;
    slot->start_sequence = ++audio->start_counter;
    return slot;
}

// The source when it exists, is enabled and sits on an active entity.
static AudioSource* LiveSource(App* app, Entity entity, uint32_t id) {
    AudioSource* source = static_cast<AudioSource*>(Component_FindById(app, entity, KST_TYPE_AUDIO_SOURCE, id));
    if (!source || !Component_IsEnabledItem(app, KST_TYPE_AUDIO_SOURCE, source) || !Entity_IsActive(app, entity))
        return nullptr;
    return source;
}

// With no source given, the entity's own AudioSource is used. The result is 0 when the entity has
// none.
static uint32_t SourceId(App* app, Entity entity, AudioSource* source) {
    if (!source) source = static_cast<AudioSource*>(Component_Get(app, entity, KST_TYPE_AUDIO_SOURCE));
    return source ? Component_IdOf(app, KST_TYPE_AUDIO_SOURCE, source) : 0;
}

// Voices of a given source. Previews and clips at a point never belong to a source.
static bool OfSource(const AudioVoiceSlot& v, Entity entity, uint32_t id) {
    return v.active && v.owner == entity && v.source_id == id && !v.preview && !v.at_point;
}

// The main voice is the non-one-shot one. Timeline voices are flagged one-shot, so they are never
// taken for it.
static AudioVoiceSlot* MainVoice(AudioState* audio, Entity entity, uint32_t id) {
    for (AudioVoiceSlot& v : audio->voices)
        if (OfSource(v, entity, id) && !v.one_shot) return &v;
    return nullptr;
}

// Playing again restarts: the old main voice is released first, so its slot is free for the new
// one. One-shots already playing keep going.
static void PlayId(App* app, Entity entity, uint32_t id) {
    AudioState* audio = Audio_State(app);
    AudioSource* source = audio ? LiveSource(app, entity, id) : nullptr;
    if (!source) return;
    id = Component_IdOf(app, KST_TYPE_AUDIO_SOURCE, source);
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* main = MainVoice(audio, entity, id)) Voice_Release(main);
    if (AudioVoiceSlot* voice = StartVoice(audio, entity, source->clip, source->priority)) {
        voice->source_id = id;
        // Motion 0 leaves the velocity at zero until the first frame update.
        Voice_Settle(app, audio, voice, 0);
    }
    SDL_UnlockMutex(audio->mutex);
}

// Stops every voice of the source, one-shots and timeline voices included.
static void StopId(App* app, Entity entity, uint32_t id) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    for (AudioVoiceSlot& v : audio->voices)
        if (OfSource(v, entity, id)) Voice_Release(&v);
    SDL_UnlockMutex(audio->mutex);
}

// Pauses or resumes all of the source's voices together, one-shots included.
static void SetPausedFor(App* app, Entity entity, uint32_t id, int paused) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    for (AudioVoiceSlot& v : audio->voices)
        if (OfSource(v, entity, id)) v.paused = uint8_t(paused);
    SDL_UnlockMutex(audio->mutex);
}

// A null source means the entity's own source, found by SourceId.
void Audio_PlaySource(App* app, Entity entity, AudioSource* source) { PlayId(app, entity, SourceId(app, entity, source)); }
void Audio_StopSource(App* app, Entity entity, AudioSource* source) { StopId(app, entity, SourceId(app, entity, source)); }
void Audio_PauseSource(App* app, Entity entity, AudioSource* source) {
    SetPausedFor(app, entity, SourceId(app, entity, source), 1);
}
void Audio_UnPauseSource(App* app, Entity entity, AudioSource* source) {
    SetPausedFor(app, entity, SourceId(app, entity, source), 0);
}
void Audio_Play(App* app, Entity entity) { Audio_PlaySource(app, entity, nullptr); }
void Audio_Stop(App* app, Entity entity) { Audio_StopSource(app, entity, nullptr); }
void Audio_Pause(App* app, Entity entity) { Audio_PauseSource(app, entity, nullptr); }
void Audio_UnPause(App* app, Entity entity) { Audio_UnPauseSource(app, entity, nullptr); }

// Reports the main voice only, and not while it is paused. One-shots don't count.
int Audio_IsPlayingSource(App* app, Entity entity, AudioSource* source) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    uint32_t id = SourceId(app, entity, source);
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* main = MainVoice(audio, entity, id);
    int playing = main && !main->paused;
    SDL_UnlockMutex(audio->mutex);
    return playing;
}
int Audio_IsPlaying(App* app, Entity entity) { return Audio_IsPlayingSource(app, entity, nullptr); }

float Audio_GetTimeSource(App* app, Entity entity, AudioSource* source) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0.0f;
    uint32_t id = SourceId(app, entity, source);
    float seconds = 0.0f;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* main = MainVoice(audio, entity, id)) {
        const AudioClipRecord* clip = ClipOf(audio, main->clip);
        // Position is counted in clip frames, so it is divided by the clip's rate to give seconds.
        if (clip && clip->sample_rate >= 1) seconds = float(main->position / clip->sample_rate);
    }
    SDL_UnlockMutex(audio->mutex);
    return seconds;
}
float Audio_GetTime(App* app, Entity entity) { return Audio_GetTimeSource(app, entity, nullptr); }

void Audio_SetTimeSource(App* app, Entity entity, AudioSource* source, float seconds) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    uint32_t id = SourceId(app, entity, source);
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* main = MainVoice(audio, entity, id);
    const AudioClipRecord* clip = main ? ClipOf(audio, main->clip) : nullptr;
    if (clip) {
        // Negative seconds mean 0, and a time past the end holds at the last frame.
        double p = double(clip->sample_rate) * double(Audio_AtLeast(seconds, 0.0f));
        if (p >= double(clip->frame_count)) p = double(clip->frame_count - 1);
        main->position = p;
    }
    SDL_UnlockMutex(audio->mutex);
}
void Audio_SetTime(App* app, Entity entity, float seconds) { Audio_SetTimeSource(app, entity, nullptr, seconds); }

// ---- one-shots and points ----

static void OneShot(App* app, Entity entity, AudioSource* given, AudioClip clip, float volume_scale, float pitch) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    // A one-shot needs a live source and takes that source's priority. Pitch at or below 0 becomes
    // 1, and a negative volume scale becomes 0.
    AudioSource* source = LiveSource(app, entity, SourceId(app, entity, given));
    if (!source) return;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* voice = StartVoice(audio, entity, clip, source->priority)) {
        voice->source_id = Component_IdOf(app, KST_TYPE_AUDIO_SOURCE, source);
        voice->one_shot = 1;
        voice->pitch_scale = pitch > 0.0f ? pitch : 1.0f;
        voice->volume_scale = Audio_AtLeast(volume_scale, 0.0f);
        Voice_Settle(app, audio, voice, 0);
    }
    SDL_UnlockMutex(audio->mutex);
}

void Audio_PlayOneShot(App* app, Entity entity, AudioClip clip, float volume_scale) {
    OneShot(app, entity, nullptr, clip, volume_scale, 1.0f);
}
void Audio_PlayOneShotSource(App* app, Entity entity, AudioSource* source, AudioClip clip, float volume_scale) {
    OneShot(app, entity, source, clip, volume_scale, 1.0f);
}
void Audio_PlayOneShotPitched(App* app, Entity entity, AudioClip clip, float volume_scale, float pitch) {
    OneShot(app, entity, nullptr, clip, volume_scale, pitch);
}

// An ownerless 2D sound at priority 128. Settling gives it no distance, pan or send.
void Audio_PlayOneShot2D(App* app, AudioClip clip, float volume_scale, float pitch) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* voice = StartVoice(audio, 0, clip, 128)) {
        voice->sourceless_2d = 1;
        voice->volume_scale = Audio_AtLeast(volume_scale, 0.0f);
        voice->pitch_scale = pitch > 0.0f ? pitch : 1.0f;
        Voice_Settle(app, audio, voice, 0);
    }
    SDL_UnlockMutex(audio->mutex);
}

// The volume is stored as given and clamped at settling.
void Audio_PlayClipAtPoint(App* app, AudioClip clip, const float position[3], float volume) {
    AudioState* audio = Audio_State(app);
    if (!audio || !position) return;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* voice = StartVoice(audio, 0, clip, 128)) {
        voice->at_point = 1;
        memcpy(voice->point, position, sizeof voice->point);
        voice->volume_scale = volume;  // settling clamps the volume
        Voice_Settle(app, audio, voice, 0);
    }
    SDL_UnlockMutex(audio->mutex);
}

// ---- timeline tokens and previews ----

static AudioVoice TokenOf(uint64_t sequence) { return reinterpret_cast<AudioVoice>(uintptr_t(sequence)); }

// The token is the voice's start_sequence. Once the slot is released or reused, its sequence no
// longer matches, so a stale token finds nothing.
static AudioVoiceSlot* FindToken(AudioState* audio, AudioVoice token) {
    if (!token) return nullptr;
    uint64_t sequence = uint64_t(reinterpret_cast<uintptr_t>(token));
    for (AudioVoiceSlot& v : audio->voices)
        if (v.active && v.timeline && v.start_sequence == sequence) return &v;
    return nullptr;
}

// Wrapped for a looping voice, held at the last frame otherwise.
static void PlaceAt(AudioVoiceSlot* voice, const AudioClipRecord* clip, float seconds) {
    // With rate 1000, 1500 frames and 2 s: a looping voice wraps to frame 500, and any other voice
    // holds at frame 1499.
    if (clip->frame_count <= 0) return;
    double p = double(clip->sample_rate) * double(Audio_AtLeast(seconds, 0.0f));
    if (voice->loop) p = fmod(p, double(clip->frame_count));
    else if (p >= double(clip->frame_count)) p = double(clip->frame_count - 1);
    voice->position = p;
}

// A source is looked up only for owners at or above 2^32, the same test Voice_Settle uses. Any
// other voice starts ownerless at priority 128. No token comes back if settling released the
// voice.
AudioVoice Audio_VoicePlay(App* app, Entity owner, AudioClip clip, float start_seconds, float volume_scale, int loop,
                           int paused) {
    AudioState* audio = Audio_State(app);
    if (!audio) return nullptr;
    AudioSource* source = owner >= (uint64_t(1) << 32) ? LiveSource(app, owner, 0) : nullptr;
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* voice = source ? StartVoice(audio, owner, clip, source->priority) : StartVoice(audio, 0, clip, 128);
    AudioVoice token = nullptr;
    if (voice) {
        if (source) voice->source_id = Component_IdOf(app, KST_TYPE_AUDIO_SOURCE, source);
        voice->one_shot = voice->timeline = 1;
        voice->loop = loop != 0;
        voice->paused = paused != 0;
        voice->volume_scale = Audio_AtLeast(volume_scale, 0.0f);
        // indexing clips directly is in range here, because StartVoice returns a slot only for a
        // valid, loaded clip.
        PlaceAt(voice, &audio->clips[clip], start_seconds);
        Voice_Settle(app, audio, voice, 0);
        if (voice->active) token = TokenOf(voice->start_sequence);
    }
    SDL_UnlockMutex(audio->mutex);
    return token;
}

// Priority 0 lets a preview steal any non-preview voice, and previews are never stolen themselves.
AudioVoice Audio_VoicePreview(App* app, AudioClip clip, float start_seconds, float volume_scale, int loop) {
    AudioState* audio = Audio_State(app);
    if (!audio) return nullptr;
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* voice = StartVoice(audio, 0, clip, 0);
    AudioVoice token = nullptr;
    if (voice) {
        voice->one_shot = voice->preview = voice->timeline = 1;
        voice->loop = loop != 0;
        voice->volume_scale = Audio_AtLeast(volume_scale, 0.0f);
        PlaceAt(voice, &audio->clips[clip], start_seconds);
        Voice_Settle(app, audio, voice, 0);
        // Settling never releases a preview, since previews skip the source lookup, so the token
        // is always live here.
        token = TokenOf(voice->start_sequence);
    }
    SDL_UnlockMutex(audio->mutex);
    return token;
}

// Returns 1 while the token still names an active voice, 0 once it has ended or been stolen.
int Audio_VoiceSet(App* app, AudioVoice token, float volume_scale, int paused) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* voice = FindToken(audio, token);
    if (voice) {
        voice->paused = paused != 0;
        voice->volume_scale = Audio_AtLeast(volume_scale, 0.0f);
        Voice_Settle(app, audio, voice, 0);
    }
    int playing = voice && voice->active;
    SDL_UnlockMutex(audio->mutex);
    return playing;
}

// Gives -1 for an unknown or ended token.
float Audio_VoiceTime(App* app, AudioVoice token) {
    AudioState* audio = Audio_State(app);
    if (!audio) return -1.0f;
    float seconds = -1.0f;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* voice = FindToken(audio, token)) {
        const AudioClipRecord* clip = ClipOf(audio, voice->clip);
        if (clip && clip->sample_rate > 0) seconds = float(voice->position / clip->sample_rate);
    }
    SDL_UnlockMutex(audio->mutex);
    return seconds;
}

void Audio_VoiceSeek(App* app, AudioVoice token, float seconds) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    AudioVoiceSlot* voice = FindToken(audio, token);
    const AudioClipRecord* clip = voice ? ClipOf(audio, voice->clip) : nullptr;
    if (clip) PlaceAt(voice, clip, seconds);
    SDL_UnlockMutex(audio->mutex);
}

void Audio_VoiceStop(App* app, AudioVoice token) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    if (AudioVoiceSlot* voice = FindToken(audio, token)) Voice_Release(voice);
    SDL_UnlockMutex(audio->mutex);
}

// Ends every preview first, including those from Audio_VoicePreview. Clip 0 just stops them.
void Audio_Preview(App* app, AudioClip clip) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    for (AudioVoiceSlot& v : audio->voices)
        if (v.active && v.preview) Voice_Release(&v);
    if (clip != 0) {
        if (AudioVoiceSlot* voice = StartVoice(audio, 0, clip, 0)) {
            voice->preview = 1;
            Voice_Settle(app, audio, voice, 0);
        }
    }
    SDL_UnlockMutex(audio->mutex);
}

int Audio_PreviewPlaying(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    int playing = 0;
    SDL_LockMutex(audio->mutex);
    for (const AudioVoiceSlot& v : audio->voices) playing |= v.active && v.preview;
    SDL_UnlockMutex(audio->mutex);
    return playing;
}

// Counts every active, unpaused voice, previews included.
int Audio_PlayingCount(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    int count = 0;
    SDL_LockMutex(audio->mutex);
    for (const AudioVoiceSlot& v : audio->voices) count += v.active && !v.paused;
    SDL_UnlockMutex(audio->mutex);
    return count;
}

// Ends all voices except previews. It then clears the paused flag and the listener's motion
// history, and resets master volume to the global volume.
void Audio_StopAll(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    for (AudioVoiceSlot& v : audio->voices)
        if (v.active && !v.preview) Voice_Release(&v);
    SDL_UnlockMutex(audio->mutex);
    audio->paused.store(0, std::memory_order_relaxed);
    audio->listener_has_last_position = 0;
    audio->master_volume = audio->global_volume;
}
