// Decoding: WAV through SDL, Ogg Vorbis through stb_vorbis, MP3 through
// libmpg123 over the file held in memory. Whole clips decode to interleaved
// floats; streamed clips give each voice its own decoder and a 4096-frame
// window.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <mpg123.h>
#include "audio/clips/vorbis_codec.h"

#include "audio/audio_state.h"

// Turns a clip file's bytes into playable audio: Clip_Decode picks a decoder from the path's
// extension, and WAV, Ogg and MP3 clips either decode whole into interleaved floats that
// TakeSamples hands to the record, or, for streamed Ogg and MP3, keep the file bytes on the record
// and only count frames. For a streamed clip, ClipDecoder_Open gives a voice a StreamDecoder over
// those kept bytes plus a window of AUDIO_WINDOW_FRAMES frames, ClipDecoder_FrameAt serves frames
// from that window and refills it on a miss, and ClipDecoder_Free releases both. MP3 input is read
// from memory through the MemoryReader callbacks. A decoder reads the record's file_data in place,
// so those bytes must stay alive while any voice's decoder is open.
struct StreamDecoder {
    int32_t format;            // CLIP_FORMAT_OGG or CLIP_FORMAT_MP3
    // Set only for Ogg decoders, null otherwise.
    stb_vorbis* vorbis;
    // Set only for MP3 decoders, always together with reader, and released with CloseMp3.
    mpg123_handle* mp3;
    // The read cursor that mp3's callbacks move; owned by this decoder.
    struct MemoryReader* reader;
};

// ---- MP3 over memory ----

struct MemoryReader {
    // Borrowed clip bytes; CloseMp3 frees the reader but never this.
    const uint8_t* data;
    int64_t size;
    // Stays within 0..size, because ReaderSeek refuses targets outside that range.
    int64_t position;
};

// Copies up to `bytes` from the cursor and advances it; returning 0 once the cursor reaches size
// tells the library the data has ended.
static mpg123_ssize_t ReaderRead(void* handle, void* buffer, size_t bytes) {
    MemoryReader* r = static_cast<MemoryReader*>(handle);
    int64_t left = r->size - r->position;
    if (left <= 0) return 0;
    size_t n = bytes < size_t(left) ? bytes : size_t(left);
    memcpy(buffer, r->data + r->position, n);
    r->position += int64_t(n);
    return mpg123_ssize_t(n);
}

// Moves the cursor the way lseek would; an unknown whence or a target before 0 or past size
// returns -1 and leaves position unchanged, while seeking exactly to size is allowed and makes the
// next read return 0.
static off_t ReaderSeek(void* handle, off_t offset, int whence) {
    MemoryReader* r = static_cast<MemoryReader*>(handle);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->position : whence == SEEK_END ? r->size : -1;
    if (base < 0) return -1;
    int64_t target = base + int64_t(offset);
    if (target < 0 || target > r->size) return -1;
    r->position = target;
    return off_t(target);
}

// Takes a null handle, so Ogg decoders and failure paths holding only a reader can call it too;
// free of a null reader does nothing.
static void CloseMp3(mpg123_handle* mp3, MemoryReader* reader) {
    if (mp3) {
        mpg123_close(mp3);
        mpg123_delete(mp3);
    }
    free(reader);
}

// A quiet decoder delivering 32-bit floats at the stream's own rate and
// channel count; gapless trimming (the library's default) stays on, so the
// encoder's delay and padding are not part of the clip.
static mpg123_handle* OpenMp3(const uint8_t* data, int64_t size, MemoryReader** reader_out, int32_t* rate,
                              int32_t* channels) {
    // mpg123_init must run before any handle is made; call_once runs it once per process even if
    // several callers arrive together.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    *reader_out = nullptr;
    // calloc leaves position at 0, so decoding starts at the first byte.
    MemoryReader* reader = static_cast<MemoryReader*>(calloc(1, sizeof(MemoryReader)));
    // A failed calloc skips mpg123_new, so the single check below covers both allocations.
    mpg123_handle* mp3 = reader ? mpg123_new(nullptr, nullptr) : nullptr;
    if (!mp3) {
        free(reader);
        return nullptr;
    }
    reader->data = data;
    reader->size = size;
    // Output formats are first cleared and then allowed at every rate the library offers, in mono
    // or stereo 32-bit float, so the format reported below is the file's own rate and channel
    // count.
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    mpg123_param(mp3, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_format_none(mp3);
    for (size_t i = 0; i < rate_count; i++) mpg123_format(mp3, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    long file_rate = 0;
    int file_channels = 0, encoding = 0;
    // Any failure here, including a file with more than two channels or output not in float, frees
    // handle and reader and returns null with *reader_out still null.
    if (mpg123_replace_reader_handle(mp3, ReaderRead, ReaderSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mp3, reader) != MPG123_OK ||
        mpg123_getformat(mp3, &file_rate, &file_channels, &encoding) != MPG123_OK || file_rate <= 0 ||
        file_channels < 1 || file_channels > 2 || encoding != MPG123_ENC_FLOAT_32) {
        CloseMp3(mp3, reader);
        return nullptr;
    }
    // Narrows accepted output to the one format just reported, so later reads keep that rate and
    // channel count.
    mpg123_format_none(mp3);
    mpg123_format(mp3, file_rate, file_channels, MPG123_ENC_FLOAT_32);
    *rate = int32_t(file_rate);
    *channels = file_channels;
    *reader_out = reader;
    // On success the caller owns both the handle and *reader_out and must release them together
    // with CloseMp3.
    return mp3;
}

// Up to `frames` frames of floats; the number of frames read.
static int64_t ReadMp3(mpg123_handle* mp3, float* out, int64_t frames, int32_t channels) {
    // Counts in bytes because mpg123_read does: 4096 stereo frames ask for 4096 * 2 * 4 = 32768
    // bytes.
    int64_t want = frames * channels * int64_t(sizeof(float)), got = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    while (got < want) {
        size_t done = 0;
        int result = mpg123_read(mp3, bytes + got, size_t(want - got), &done);
        got += int64_t(done);
        // A format notice may arrive with or without data; the loop simply asks again for the
        // rest.
        if (result == MPG123_NEW_FORMAT) continue;
        // Any other status, end of stream included, or a call that made no progress ends the loop,
        // so it cannot spin.
        if (result != MPG123_OK || done == 0) break;
    }
    // A trailing partial frame is dropped by the integer division.
    return got / (channels * int64_t(sizeof(float)));
}

// ---- whole clips ----

// Keeps channels 0 and 1 of frames with more channels; null without memory.
static float* FirstTwoChannels(const float* samples, int64_t frames, int32_t channels) {
    // At least one frame is allocated, so zero frames still yields a non-null buffer.
    float* out = static_cast<float*>(malloc(sizeof(float) * 2 * size_t(frames > 0 ? frames : 1)));
    if (!out) return nullptr;
    for (int64_t i = 0; i < frames; i++) {
        // The input stride is the full channel count: with 6 channels, frame i's left is
        // samples[6i] and its right samples[6i + 1].
        out[2 * i] = samples[i * channels];
        out[2 * i + 1] = samples[i * channels + 1];
    }
    return out;
}

// Takes ownership of interleaved floats of `channels` channels.
static void TakeSamples(AudioClipRecord* record, float* samples, int64_t frames, int32_t channels) {
    // Mixing uses at most two channels; file_channels, set by the callers, keeps the file's own
    // count.
    if (channels > 2) {
        float* two = FirstTwoChannels(samples, frames, channels);
        // The original buffer is freed even when the copy failed, which leaves samples null.
        free(samples);
        samples = two;
        record->mixing_channels = 2;
    } else {
        record->mixing_channels = channels;
    }
    record->samples = samples;
    // A null buffer from a failed copy leaves the record with no frames and unloaded.
    record->frame_count = samples ? frames : 0;
    record->loaded = samples && frames > 0;
}

// Assembles the value byte by byte, so neither host byte order nor alignment matters.
static uint32_t ReadLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
static void WriteLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Cuts every RIFF chunk length to the bytes the file really holds: SDL sizes
// its buffers by the declared lengths, and a lying header would otherwise ask
// for gigabytes. A truncated file then loads the frames it has.
static void ClampWavChunks(uint8_t* bytes, int64_t size) {
    // Input shorter than a RIFF header, or not starting with RIFF, is left for SDL to reject.
    if (size < 12 || memcmp(bytes, "RIFF", 4) != 0) return;
    // The RIFF length counts every byte after its own first 8.
    if (ReadLe32(bytes + 4) > uint64_t(size - 8)) WriteLe32(bytes + 4, uint32_t(size - 8));
    // Chunks begin at 12, after RIFF, its length and the form type, and each needs an 8-byte
    // header of id and length.
    for (int64_t at = 12; at + 8 <= size;) {
        uint64_t length = ReadLe32(bytes + at + 4), room = uint64_t(size - at - 8);
        if (length > room) {
            length = room;
            WriteLe32(bytes + at + 4, uint32_t(length));
        }
        // Chunks are padded to an even length: a 3-byte chunk at 12 puts the next at 12 + 8 + 3 +
        // 1 = 24. A pad byte past the end only ends the loop.
        at += 8 + int64_t(length) + int64_t(length & 1);
    }
}

static void DecodeWav(AudioClipRecord* record, uint8_t* bytes, int64_t size) {
    // WAV clips always decode whole, whatever the meta asked.
    record->streamed = 0;
    // SDL_RWFromConstMem takes an int size, hence the upper bound.
    if (size <= 0 || size > INT32_MAX) return;
    // Edits the buffer in place; Clip_Decode frees it afterwards.
    ClampWavChunks(bytes, size);
    SDL_AudioSpec spec{};
    Uint8* pcm = nullptr;
    Uint32 pcm_bytes = 0;
    // The 1 makes SDL close the memory stream itself, on failure too.
    if (!SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes, int(size)), 1, &spec, &pcm, &pcm_bytes)) return;
    SDL_AudioCVT cvt{};
    int channels = spec.channels;
    // Only the sample format changes; channel count and rate stay as in the file.
    // SDL_BuildAudioCVT returns 1 when conversion is needed, 0 when the data is already
    // little-endian float, and a negative value on error.
    int built = channels >= 1 ? SDL_BuildAudioCVT(&cvt, spec.format, Uint8(channels), spec.freq, AUDIO_F32LSB,
                                                   Uint8(channels), spec.freq)
                              : -1;
    if (built < 0 || spec.freq <= 0 || !pcm || pcm_bytes == 0) {
        SDL_FreeWAV(pcm);
        return;
    }
    // SDL converts in place in cvt.buf and needs pcm_bytes * len_mult bytes of room there.
    size_t converted_bytes = built ? size_t(pcm_bytes) * size_t(cvt.len_mult) : size_t(pcm_bytes);
    uint8_t* converted = static_cast<uint8_t*>(malloc(converted_bytes > 0 ? converted_bytes : 1));
    if (!converted) {
        SDL_FreeWAV(pcm);
        return;
    }
    // The data is copied out so SDL's buffer can be freed at once and the result is a malloc block
    // that TakeSamples can own.
    memcpy(converted, pcm, pcm_bytes);
    SDL_FreeWAV(pcm);
    if (built) {
        cvt.buf = converted;
        cvt.len = int(pcm_bytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            free(converted);
            return;
        }
        // len_cvt is the byte count after conversion, which may differ from pcm_bytes.
        converted_bytes = size_t(cvt.len_cvt);
    }
    record->file_channels = channels;
    record->sample_rate = spec.freq;
    // Four bytes per float sample: 32000 bytes of stereo give 32000 / 8 = 4000 frames.
    int64_t frames = int64_t(converted_bytes) / (int64_t(channels) * 4);
    float* samples = reinterpret_cast<float*>(converted);
    // Float files may hold NaN or infinities, which no filter downstream
    // recovers from: such a sample plays as silence.
    if (SDL_AUDIO_ISFLOAT(spec.format)) Clip_SilenceNonFinite(samples, frames * channels);
    TakeSamples(record, samples, frames, channels);
}

// Frames first allotted per byte of an Ogg Vorbis file: more than common
// bit rates decode to, so most clips need no second allocation.
enum { OGG_FIRST_FRAMES_PER_BYTE = 16, OGG_MIN_FIRST_FRAMES = 4096 };

static void DecodeOgg(AudioClipRecord* record, uint8_t** bytes, int64_t size) {
    // Vorbis_OpenMemory takes an int size, hence the bound.
    if (size <= 0 || size > INT32_MAX) return;
    stb_vorbis* vorbis = Vorbis_OpenMemory(*bytes, int(size));
    if (!vorbis) return;
    stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    int32_t channels = info.channels;
    record->sample_rate = int32_t(info.sample_rate);
    record->file_channels = channels;
    // A header with 0 channels leaves 0 here, and frames is forced to 0 below.
    record->mixing_channels = channels < 2 ? channels : 2;
    int64_t frames = stb_vorbis_stream_length_in_samples(vorbis);
    if (channels < 1 || record->sample_rate <= 0) frames = 0;
    // A streamed clip only has to open and be counted; the bytes move into the record, and *bytes
    // is nulled so Clip_Decode does not free them.
    if (record->streamed) {
        stb_vorbis_close(vorbis);
        record->frame_count = frames;
        record->file_data = *bytes;
        record->file_data_size = size;
        *bytes = nullptr;
        record->loaded = frames > 0;
        return;
    }
    // The frame count is only what the last page claims: the buffer starts at
    // a guess from the file's size and grows with what really decodes, never
    // past the claim.
    int64_t capacity = size * OGG_FIRST_FRAMES_PER_BYTE;
    // A 100000-byte file first gets 1.6 million frames, cut to the claimed count if that is
    // smaller; a 100-byte file gets the 4096 minimum.
    if (capacity < OGG_MIN_FIRST_FRAMES) capacity = OGG_MIN_FIRST_FRAMES;
    // With no claimed frames the capacity is 1, so malloc still gets a nonzero size and the loop
    // below does not run.
    if (capacity > frames) capacity = frames > 0 ? frames : 1;
    float* samples = channels >= 1 ? static_cast<float*>(malloc(sizeof(float) * size_t(capacity) * size_t(channels)))
                                   : nullptr;
    if (!samples) {
        stb_vorbis_close(vorbis);
        return;
    }
    int64_t done = 0;
    while (done < frames) {
        if (done == capacity) {
            // Doubles while doubling stays under the claim, else jumps straight to it: a
            // 10000-frame claim grows from 4096 to 8192, then to 10000.
            const int64_t grown = capacity < frames - capacity ? capacity * 2 : frames;
            float* moved = static_cast<float*>(realloc(samples, sizeof(float) * size_t(grown) * size_t(channels)));
            // A failed growth drops everything decoded so far.
            if (!moved) {
                free(samples);
                samples = nullptr;
                break;
            }
            samples = moved;
            capacity = grown;
        }
        int64_t room = capacity - done;
        // stb takes its limit in floats across all channels and returns frames; the int cast caps
        // very large remainders.
        int n = stb_vorbis_get_samples_float_interleaved(vorbis, channels, samples + done * channels,
                                                         int(room * channels < INT32_MAX ? room * channels
                                                                                         : INT32_MAX));
        // A return of 0, at end of stream or on a decode error, stops the loop, so a claim larger
        // than the real audio just leaves done short.
        if (n < 1) break;
        done += n;
    }
    stb_vorbis_close(vorbis);
    // A clip that cannot be held whole is not loaded, as when the first
    // allocation fails; a guess that was too large is given back.
    if (!samples) return;
    // If shrinking fails, the old block, which still holds the data, is kept.
    if (done > 0 && done < capacity) {
        float* fitted = static_cast<float*>(realloc(samples, sizeof(float) * size_t(done) * size_t(channels)));
        if (fitted) samples = fitted;
    }
    // With nothing decoded the record keeps the buffer but is not loaded.
    TakeSamples(record, samples, done, channels);
}

static void DecodeMp3(AudioClipRecord* record, uint8_t** bytes, int64_t size) {
    MemoryReader* reader = nullptr;
    int32_t rate = 0, channels = 0;
    // OpenMp3 already refuses files with more than two channels, so mixing_channels can equal the
    // file's count.
    mpg123_handle* mp3 = OpenMp3(*bytes, size, &reader, &rate, &channels);
    if (!mp3) return;
    record->sample_rate = rate;
    record->file_channels = channels;
    record->mixing_channels = channels;
    int64_t frames = 0;
    // mpg123_scan reads the whole stream, so mpg123_length gives the frame count; a failed scan
    // leaves 0.
    if (mpg123_scan(mp3) == MPG123_OK) {
        off_t length = mpg123_length(mp3);
        frames = length > 0 ? int64_t(length) : 0;
    }
    // As for Ogg: a streamed clip keeps the file bytes and the frame count only.
    if (record->streamed) {
        CloseMp3(mp3, reader);
        record->frame_count = frames;
        record->file_data = *bytes;
        record->file_data_size = size;
        *bytes = nullptr;
        record->loaded = frames > 0;
        return;
    }
    // Sized by the scanned length; TakeSamples records only the frames actually read, which may be
    // fewer.
    float* samples = static_cast<float*>(malloc(sizeof(float) * size_t(frames > 0 ? frames : 1) * size_t(channels)));
    int64_t read = 0;
    // Decoding starts from frame 0, whatever position the scan left.
    if (samples && mpg123_seek(mp3, 0, SEEK_SET) >= 0) read = ReadMp3(mp3, samples, frames, channels);
    CloseMp3(mp3, reader);
    if (!samples) return;
    TakeSamples(record, samples, read, channels);
}

// Compares from the last dot, ignoring case: "song.OGG" is Ogg, while "clip.wav.bak" and a name
// with no dot are none.
static int32_t FormatOf(const char* path) {
    const char* dot = strrchr(path, '.');
    if (!dot) return CLIP_FORMAT_NONE;
    if (!SDL_strcasecmp(dot, ".wav")) return CLIP_FORMAT_WAV;
    if (!SDL_strcasecmp(dot, ".ogg")) return CLIP_FORMAT_OGG;
    if (!SDL_strcasecmp(dot, ".mp3")) return CLIP_FORMAT_MP3;
    return CLIP_FORMAT_NONE;
}

int AudioClip_IsAudioFile(const char* path) { return path && FormatOf(path) != CLIP_FORMAT_NONE; }

// Takes ownership of bytes, a malloc block or null, and frees it unless a streamed decode moved it
// into the record.
void Clip_Decode(AudioClipRecord* record, uint8_t* bytes, int64_t size) {
    // The format comes from record->path alone, never from the bytes.
    record->format = FormatOf(record->path);
    if (bytes) {
        if (record->format == CLIP_FORMAT_WAV) DecodeWav(record, bytes, size);
        else if (record->format == CLIP_FORMAT_OGG) DecodeOgg(record, &bytes, size);
        else if (record->format == CLIP_FORMAT_MP3) DecodeMp3(record, &bytes, size);
    }
    // WAV never streams and an unknown format holds nothing to stream, so streamed is cleared
    // whatever the meta asked.
    if (record->format == CLIP_FORMAT_WAV || record->format == CLIP_FORMAT_NONE) record->streamed = 0;
    // Null after a streamed decode, so this frees nothing then.
    free(bytes);
}

// count is in samples, not frames.
void Clip_SilenceNonFinite(float* samples, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
}

// Leaves the record unloaded but keeps its path, format, rate and channel counts.
void Clip_FreeData(AudioClipRecord* record) {
    free(record->samples);
    free(record->file_data);
    record->samples = nullptr;
    record->file_data = nullptr;
    record->file_data_size = 0;
    record->loaded = 0;
    record->frame_count = 0;
}

// ---- streaming ----

static int32_t DecodeWindow(AudioVoiceSlot* voice, int32_t channels) {
    // Fills the window from the decoder's current position with up to AUDIO_WINDOW_FRAMES frames
    // and returns how many came; the Vorbis limit is given in floats.
    StreamDecoder* d = voice->decoder;
    if (d->format == CLIP_FORMAT_OGG)
        return stb_vorbis_get_samples_float_interleaved(d->vorbis, channels, voice->window,
                                                        AUDIO_WINDOW_FRAMES * channels);
    return int32_t(ReadMp3(d->mp3, voice->window, AUDIO_WINDOW_FRAMES, channels));
}

// Returns 1 once a decoder is attached. Callers pair it with ClipDecoder_Free even when it returns
// 0, because a failed window allocation leaves the decoder attached.
int ClipDecoder_Open(AudioVoiceSlot* voice, const AudioClipRecord* record) {
    StreamDecoder* d = static_cast<StreamDecoder*>(calloc(1, sizeof(StreamDecoder)));
    if (!d) return 0;
    d->format = record->format;
    // Larger file data cannot be passed as an int, so vorbis stays null and the open fails.
    if (record->format == CLIP_FORMAT_OGG && record->file_data_size <= INT32_MAX) {
        d->vorbis = Vorbis_OpenMemory(record->file_data, int(record->file_data_size));
    } else if (record->format == CLIP_FORMAT_MP3) {
        int32_t rate = 0, channels = 0;
        d->mp3 = OpenMp3(record->file_data, record->file_data_size, &d->reader, &rate, &channels);
        // A decoder whose channel count differs from the one recorded at load would read frames at
        // the wrong stride, so it is refused.
        if (d->mp3 && channels != record->file_channels) {
            CloseMp3(d->mp3, d->reader);
            d->mp3 = nullptr;
        }
    }
    if (!d->vorbis && !d->mp3) {
        free(d);
        return 0;
    }
    voice->decoder = d;
    // A zero channel count still gets a one-channel window.
    int32_t channels = record->file_channels > 0 ? record->file_channels : 1;
    voice->window = static_cast<float*>(malloc(sizeof(float) * AUDIO_WINDOW_FRAMES * size_t(channels)));
    // decoder_position is the next frame the decoder will produce.
    voice->window_start = voice->window_count = 0;
    voice->decoder_position = 0;
    if (!voice->window) return 0;
    int32_t n = DecodeWindow(voice, channels);
    if (n > 0) {
        voice->window_count = n;
        voice->decoder_position = n;
        // Frame 0 is kept aside so a restart at frame 0 needs no seek after the window has moved
        // on; for mono the right side repeats the left.
        voice->first_frame[0] = voice->window[0];
        voice->first_frame[1] = channels > 1 ? voice->window[1] : voice->window[0];
    }
    return 1;
}

// Writes the frame as a left/right pair, or silence when it cannot be had; channels must match the
// layout the window was opened with.
void ClipDecoder_FrameAt(AudioVoiceSlot* voice, int channels, int64_t frame, float* left, float* right) {
    *left = *right = 0.0f;
    if (!voice->decoder || !voice->window || channels < 1) return;
    // Frame 0 comes from the saved copy whenever the window no longer starts there or is empty.
    if (frame == 0 && (voice->window_start != 0 || voice->window_count == 0)) {
        *left = voice->first_frame[0];
        *right = voice->first_frame[1];
        return;
    }
    // On a miss the window is refilled starting at frame. Sequential playback lands exactly on
    // decoder_position and decodes on without seeking: after a first 4096-frame window, frame 4096
    // continues from position 4096.
    if (frame < voice->window_start || frame >= voice->window_start + voice->window_count) {
        StreamDecoder* d = voice->decoder;
        if (frame != voice->decoder_position) {
            if (d->format == CLIP_FORMAT_OGG) stb_vorbis_seek(d->vorbis, unsigned(frame));
            else mpg123_seek(d->mp3, off_t(frame), SEEK_SET);
            voice->decoder_position = frame;
        }
        // Cleared first, so a failed decode leaves an empty window rather than old frames under
        // the new start.
        voice->window_count = 0;
        voice->window_start = frame;
        int32_t n = DecodeWindow(voice, channels);
        if (n > 0) {
            voice->window_count = n;
            voice->decoder_position += n;
        }
        // A frame past the end of the stream plays as silence.
        if (frame >= voice->window_start + voice->window_count) return;
    }
    const float* s = voice->window + (frame - voice->window_start) * channels;
    *left = s[0];
    *right = channels > 1 ? s[1] : s[0];
}

// Also used after a failed ClipDecoder_Open; for Ogg decoders CloseMp3 gets a null handle and
// reader.
void ClipDecoder_Free(AudioVoiceSlot* voice) {
    if (StreamDecoder* d = voice->decoder) {
        if (d->vorbis) stb_vorbis_close(d->vorbis);
        CloseMp3(d->mp3, d->reader);
        free(d);
    }
    free(voice->window);
    voice->decoder = nullptr;
    voice->window = nullptr;
    voice->window_count = 0;
}
