// The audio state's life, the device and the mixer. The device thread pulls
// blocks through DeviceCallback; everything a voice should sound like was
// settled on the main thread, so the mixer only follows each voice's targets.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/audio_state.h"

static void ReleaseAllVoices(AudioState* audio) {
    for (AudioVoiceSlot& voice : audio->voices) Voice_Release(&voice);
}

static void FreeState(AudioState* audio) {
    ReleaseAllVoices(audio);
    for (int32_t i = 0; i < audio->clip_count; i++) Clip_FreeData(&audio->clips[i]);
    free(audio->clips);
    free(audio->send_buffer);
    free(audio->reverb);
    if (audio->mutex) SDL_DestroyMutex(audio->mutex);
    delete audio;
}

// SDL2 wants the whole request filled: silence wherever nothing is mixed.
static void DeviceCallback(void* userdata, Uint8* stream, int length) {
    App* app = static_cast<App*>(userdata);
    int frames = length / 8;
    memset(stream, 0, size_t(length));
    if (frames < 1 || !Audio_State(app)) return;
    Audio_Mix(app, reinterpret_cast<float*>(stream), frames);
}

static void OpenDevice(App* app) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        SDL_Log("[KST_Audio] Ses sistemi acilamadi: %s (ses calmaz)", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = AUDIO_DEVICE_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = DeviceCallback;
    want.userdata = app;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        SDL_Log("[KST_Audio] Ses karti acilamadi: %s (ses calmaz)", SDL_GetError());
        return;
    }
    app->audio->device = device;
    SDL_PauseAudioDevice(device, 0);
}

int Audio_Init(App* app, int open_device) {
    if (!app) return 0;
    if (app->audio) return 1;
    AudioState* audio = new (std::nothrow) AudioState();
    if (!audio) return 0;
    audio->mutex = SDL_CreateMutex();
    audio->reverb = static_cast<ReverbState*>(calloc(1, sizeof(ReverbState)));
    if (!audio->mutex) {
        FreeState(audio);
        return 0;
    }
    Groups_Reset(audio);
    Audio_ReverbPreset(&audio->applied_reverb, 0);
    audio->current_reverb = audio->applied_reverb;
    audio->reverb_changed = 1;
    audio->clips = static_cast<AudioClipRecord*>(calloc(32, sizeof(AudioClipRecord)));
    if (audio->clips) {
        audio->clip_capacity = 32;
        audio->clip_count = 1;
    }
    app->audio = audio;
    if (open_device) OpenDevice(app);
    return 1;
}

void Audio_Shutdown(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    // Closing waits for a running callback, which may itself wait on the
    // mutex: close first and without holding it.
    if (audio->device) SDL_CloseAudioDevice(audio->device);
    audio->device = 0;
    app->audio = nullptr;
    FreeState(audio);
}

// Mutex held. Reads one frame of the clip; outside 0..count-1 reads silence.
static inline void ReadFrame(AudioVoiceSlot* voice, const AudioClipRecord* clip, int64_t n, float* left,
                             float* right) {
    if (n < 0 || n >= clip->frame_count) {
        *left = *right = 0.0f;
    } else if (clip->samples) {
        const float* s = clip->samples + n * clip->mixing_channels;
        *left = s[0];
        *right = clip->mixing_channels == 2 ? s[1] : s[0];
    } else {
        ClipDecoder_FrameAt(voice, clip->file_channels, n, left, right);
    }
}

// Frames from position p that a voice at rate exactly 1 can mix as one run:
// both interpolation frames stay inside the clip (no seam, no end), and every
// position of the run, and the one after it, is p plus a whole number without
// rounding, so frac is the same throughout. Past a power of two a fractional
// position loses its lowest bit, which can change frac: the frame that leaves
// the range goes through the per-frame path. 0 when no run starts here.
static int WholeFrameRun(double p, int64_t count, int left) {
    const int64_t v = int64_t(p);
    int64_t n = count - 1 - v;
    if (p != double(v)) {
        if (v < 1) return 0;
        int exponent = 0;
        frexp(p, &exponent);  // p < 2^exponent; a fractional p is below 2^52
        const int64_t room = (int64_t(1) << exponent) - 1 - v;
        if (room < n) n = room;
    }
    if (n <= 0) return 0;
    return n < left ? int(n) : left;
}

// One frame of a run: the same interpolation as the per-frame path.
template <int Channels>
static inline void RunFrame(const float* a, int j, float frac, float* li, float* ri) {
    if constexpr (Channels == 2) {
        *li = a[2 * j] + (a[2 * j + 2] - a[2 * j]) * frac;
        *ri = a[2 * j + 1] + (a[2 * j + 3] - a[2 * j + 1]) * frac;
    } else {
        *li = *ri = a[j] + (a[j + 1] - a[j]) * frac;
    }
}

// A run at steady gains (the block has no ramp): the gains are the same for
// every frame, so the frames are independent. The first loop's count is a
// multiple of four, so g++ vectorises it whole at -O2; the second takes the
// rest. Kept out of line: inlined, the compiler loses the restrict promises
// and vectorises less or behind aliasing checks.
template <int Channels, bool Send>
__attribute__((noinline)) static void MixSteadyRun(const float* __restrict a, float frac, int n,
                                                   float* __restrict out, float* __restrict send, float left_gain,
                                                   float right_gain, float send_gain) {
    auto frame = [&](int j) {
        float li, ri;
        RunFrame<Channels>(a, j, frac, &li, &ri);
        out[2 * j] += li * left_gain;
        out[2 * j + 1] += ri * right_gain;
        if constexpr (Send) send[j] += (li + ri) * 0.5f * send_gain;
    };
    const int grouped = n & ~3;
    int j = 0;
    for (; j < grouped; j++) frame(j);
    for (; j < n; j++) frame(j);
}

// A run inside a gain ramp: the gains step frame by frame, as running sums.
template <int Channels, bool Send>
static void MixRampRun(const float* __restrict a, float frac, int n, float* __restrict out, float* __restrict send,
                       const float steps[3], float gains[3]) {
    float left_gain = gains[0], right_gain = gains[1], send_gain = gains[2];
    for (int j = 0; j < n; j++) {
        float li, ri;
        RunFrame<Channels>(a, j, frac, &li, &ri);
        left_gain += steps[0];
        right_gain += steps[1];
        out[2 * j] += li * left_gain;
        out[2 * j + 1] += ri * right_gain;
        if constexpr (Send) {
            send_gain += steps[2];
            send[j] += (li + ri) * 0.5f * send_gain;
        }
    }
    gains[0] = left_gain;
    gains[1] = right_gain;
    gains[2] = send_gain;
}

// The per-frame loop of one voice. Decoded clips read their sample array
// straight (mono or stereo, with or without the reverb send, each its own
// loop); streamed clips read through the voice's decoder window. A decoded
// clip at rate exactly 1 (no resampling) mixes in runs between loop seams,
// sample for sample the same as the per-frame path. Returns 0 when the voice
// ended in this block (a clip that does not loop).
template <int Channels, bool Send, bool Streamed>
static int MixFrames(AudioVoiceSlot* voice, const AudioClipRecord* clip, float* out, float* send, int frames) {
    const float left_step = (voice->target_gains[0] - voice->current_gains[0]) / float(frames);
    const float right_step = (voice->target_gains[1] - voice->current_gains[1]) / float(frames);
    const float send_step = (voice->target_send - voice->current_send) / float(frames);
    float left_gain = voice->current_gains[0], right_gain = voice->current_gains[1], send_gain = voice->current_send;
    const float* samples = clip->samples;
    const int64_t count = clip->frame_count;
    const double step = voice->step;
    const bool loop = voice->loop;
    const bool runs = !Streamed && step == 1.0;
    const bool steady = left_step == 0.0f && right_step == 0.0f && (!Send || send_step == 0.0f);
    double p = voice->position;
    int i = 0;
    while (i < frames) {
        if (runs) {
            const int n = WholeFrameRun(p, count, frames - i);
            if (n > 0) {
                const int64_t v = int64_t(p);
                const float frac = float(p - double(v));
                float* run_send = Send ? send + i : nullptr;
                if (steady) {
                    // x + 0 is x for every gain but -0, which the add turns to
                    // +0 on the first frame, as the per-frame path does.
                    left_gain += left_step;
                    right_gain += right_step;
                    if constexpr (Send) send_gain += send_step;
                    MixSteadyRun<Channels, Send>(samples + v * Channels, frac, n, out + 2 * i, run_send, left_gain,
                                                 right_gain, send_gain);
                } else {
                    const float steps[3] = {left_step, right_step, send_step};
                    float gains[3] = {left_gain, right_gain, send_gain};
                    MixRampRun<Channels, Send>(samples + v * Channels, frac, n, out + 2 * i, run_send, steps, gains);
                    left_gain = gains[0];
                    right_gain = gains[1];
                    send_gain = gains[2];
                }
                i += n;
                p += double(n);
                continue;
            }
        }
        // Positions never go below 0, so truncation is the floor (and cheaper).
        int64_t v = int64_t(p);
        float frac = float(p - double(v));
        int64_t w = v + 1;
        if (w >= count) w = loop ? 0 : v;
        float al, ar, bl, br;
        if constexpr (Streamed) {
            ReadFrame(voice, clip, v, &al, &ar);
            ReadFrame(voice, clip, w, &bl, &br);
        } else if (uint64_t(v) < uint64_t(count)) {
            const float* a = samples + v * Channels;
            const float* b = samples + w * Channels;
            al = a[0];
            bl = b[0];
            ar = Channels == 2 ? a[1] : al;
            br = Channels == 2 ? b[1] : bl;
        } else {
            al = ar = bl = br = 0.0f;
        }
        left_gain += left_step;
        right_gain += right_step;
        float li = al + (bl - al) * frac;
        float ri = ar + (br - ar) * frac;
        out[2 * i] += li * left_gain;
        out[2 * i + 1] += ri * right_gain;
        if constexpr (Send) {
            send_gain += send_step;
            send[i] += (li + ri) * 0.5f * send_gain;
        }
        p += step;
        if (p >= double(count)) {
            if (!loop) return 0;
            p = fmod(p, double(count));
        }
        i++;
    }
    voice->position = p;
    voice->current_gains[0] = voice->target_gains[0];
    voice->current_gains[1] = voice->target_gains[1];
    voice->current_send = voice->target_send;
    return 1;
}

template <bool Send>
static int MixFramesOf(AudioVoiceSlot* voice, const AudioClipRecord* clip, float* out, float* send, int frames) {
    if (!clip->samples) return MixFrames<2, Send, true>(voice, clip, out, send, frames);
    if (clip->mixing_channels == 2) return MixFrames<2, Send, false>(voice, clip, out, send, frames);
    return MixFrames<1, Send, false>(voice, clip, out, send, frames);
}

// One voice into the block; releases it when it ends or turns invalid.
static void MixVoice(AudioState* audio, AudioVoiceSlot* voice, float* out, float* send, int frames) {
    if (voice->clip <= 0 || voice->clip >= audio->clip_count) {
        Voice_Release(voice);
        return;
    }
    const AudioClipRecord* clip = &audio->clips[voice->clip];
    if (!clip->loaded || clip->frame_count <= 0) {
        Voice_Release(voice);
        return;
    }
    if (!clip->samples && !voice->decoder && !ClipDecoder_Open(voice, clip)) {
        Voice_Release(voice);
        return;
    }
    if (!voice->gains_initialised) {
        voice->current_gains[0] = voice->target_gains[0];
        voice->current_gains[1] = voice->target_gains[1];
        voice->current_send = voice->target_send;
        voice->gains_initialised = 1;
    }
    int playing = send ? MixFramesOf<true>(voice, clip, out, send, frames) : MixFramesOf<false>(voice, clip, out, send, frames);
    if (!playing) Voice_Release(voice);
}

// Clamps to [-1, 1]; a sample that is not a number leaves as silence, not as
// full scale. The first loop's count is a multiple of eight, so g++
// vectorises it whole at -O2.
static inline float ClampSample(float v) {
    v = v == v ? v : 0.0f;
    v = v < 1.0f ? v : 1.0f;
    return v > -1.0f ? v : -1.0f;
}

static void ClampBlock(float* out, int count) {
    const int grouped = count & ~7;
    int i = 0;
    for (; i < grouped; i++) out[i] = ClampSample(out[i]);
    for (; i < count; i++) out[i] = ClampSample(out[i]);
}

void Audio_Mix(App* app, float* out, int frames) {
    if (!out || frames <= 0) return;
    memset(out, 0, sizeof(float) * 2 * size_t(frames));
    AudioState* audio = Audio_State(app);
    if (!audio) return;
    SDL_LockMutex(audio->mutex);
    if (audio->send_capacity < frames) {
        float* grown = static_cast<float*>(realloc(audio->send_buffer, sizeof(float) * size_t(frames)));
        if (grown) {
            audio->send_buffer = grown;
            audio->send_capacity = frames;
        }
    }
    float* send = nullptr;
    if (audio->reverb && audio->reverb_enabled && audio->send_buffer && audio->send_capacity >= frames) {
        send = audio->send_buffer;
        memset(send, 0, sizeof(float) * size_t(frames));
    }
    const uint8_t paused = audio->paused.load(std::memory_order_relaxed);
    for (AudioVoiceSlot& voice : audio->voices) {
        if (!voice.active || voice.paused || (paused && !voice.preview)) continue;
        MixVoice(audio, &voice, out, send, frames);
    }
    if (send) {
        if (audio->reverb_changed) {
            Reverb_Setup(audio->reverb, &audio->applied_reverb);
            audio->reverb_changed = 0;
        }
        Reverb_Process(audio->reverb, send, out, frames);
        audio->reverb_ran = 1;
    } else if (audio->reverb_ran) {
        Reverb_Clear(audio->reverb);
        audio->reverb->set_up = 0;
        audio->reverb_changed = 1;
        audio->reverb_ran = 0;
    }
    SDL_UnlockMutex(audio->mutex);
    ClampBlock(out, 2 * frames);
}

void Audio_SetMasterVolume(App* app, float volume) {
    if (AudioState* audio = Audio_State(app)) audio->master_volume = Audio_AtLeast(volume, 0.0f);
}

float Audio_GetMasterVolume(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->master_volume : 0.0f;
}

void Audio_SetPaused(App* app, int paused) {
    if (AudioState* audio = Audio_State(app)) audio->paused.store(paused != 0, std::memory_order_relaxed);
}

int Audio_GetPaused(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->paused.load(std::memory_order_relaxed) : 0;
}

int64_t Audio_MemoryUsage(App* app) {
    AudioState* audio = Audio_State(app);
    if (!audio) return 0;
    int64_t bytes = 0;
    for (int32_t i = 0; i < audio->clip_count; i++) {
        const AudioClipRecord& clip = audio->clips[i];
        if (clip.samples) bytes += clip.frame_count * int64_t(clip.mixing_channels > 1 ? clip.mixing_channels : 1) * 4;
        else if (clip.file_data) bytes += clip.file_data_size;
    }
    return bytes;
}
