// Sound files of any shape, as WAV, Ogg Vorbis or MP3, decoded whole or
// streamed: a clip either fails to load or holds what it claims, and a
// streamed clip reads any frame, in any order, through its window.
//
// Input: one byte choosing the format (bits 0-1) and streaming (bit 2), eight
// bytes of frame positions to visit, then the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/audio_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    static const char* const kNames[4] = {"a.wav", "a.ogg", "a.mp3", "a.WAV"};
    AudioClipRecord record{};
    strcpy(record.path, kNames[data[0] & 3]);
    record.streamed = (data[0] & 4) != 0;
    const uint8_t* positions = data + 1;
    size_t file_size = size - 9;
    uint8_t* bytes = static_cast<uint8_t*>(malloc(file_size ? file_size : 1));
    if (!bytes) return 0;
    memcpy(bytes, data + 9, file_size);
    Clip_Decode(&record, bytes, int64_t(file_size));
    if (record.loaded) {
        if (record.frame_count <= 0 || record.sample_rate <= 0) abort();
        if (record.samples) {
            if (record.mixing_channels < 1 || record.mixing_channels > 2) abort();
            volatile float sum = 0;
            for (int64_t i = 0; i < record.frame_count * record.mixing_channels; i++) sum = sum + record.samples[i];
        } else {
            if (!record.streamed || !record.file_data) abort();
            AudioVoiceSlot voice{};
            if (ClipDecoder_Open(&voice, &record)) {
                for (int k = 0; k < 8; k++) {
                    // Positions spread over the clip, some sequential runs.
                    int64_t frame = int64_t(positions[k]) * record.frame_count / 256;
                    for (int64_t f = frame; f < frame + 3 && f < record.frame_count; f++) {
                        float left, right;
                        ClipDecoder_FrameAt(&voice, record.file_channels, f, &left, &right);
                    }
                }
            }
            ClipDecoder_Free(&voice);
        }
    }
    Clip_FreeData(&record);
    return 0;
}
