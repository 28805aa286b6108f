/*
 * Audio entry points doing no work: init and settings loading succeed; the rest return 0 or
 * nothing.
 */
#include "audio/audio.h"
int Audio_Init(App*, int) { return 1; }
int Audio_LoadSettings(App*, const char*) { return 1; }
void Audio_Update(App*) {}
void Audio_Shutdown(App*) {}
uint64_t Audio_MemoryUsage(App*) { return 0; }
int32_t AudioClip_Load(App*, const char*) { return 0; }
void Audio_RefreshClips(App*) {}
