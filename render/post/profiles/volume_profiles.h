#pragma once
// Volume profiles: named sets of post-processing overrides stored as
// "KST_VOLUME_PROFILE 1" text files, kept in the App's profile table. Ids
// are 1-based and stay valid until VolumeProfiles_Shutdown; a row pointer
// only until the next load or create.

#include <cstdint>

#include "core/file/file.h"
#include "render/post/profiles/volume_effects.h"

struct App;

enum {
    VOLUME_PROFILE_REFERENCE_BYTES = 256,
    VOLUME_PROFILE_TEXT_BYTES = 16384,  // the largest profile text a save writes
};

struct VolumeProfile {
    char reference[VOLUME_PROFILE_REFERENCE_BYTES];  // empty for a profile made in code
    // Why the file, though there, could not be read when the profile was
    // loaded (empty when it was read or is missing): the profile is then not
    // saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    uint8_t loaded;  // read from its file, saved, or made in code
    VolumeStack stack;
};

struct VolumeProfileState {
    VolumeProfile* rows;  // row 0 unused
    int32_t count;
    int32_t capacity;
};

// 0 when the text is null or lacks the magic; else parses it into the stack
// (reset first, malformed lines skipped) and returns 1. With a null App
// textures and materials read as 0.
int VolumeProfile_FromText(App* app, VolumeStack* stack, const char* text);
// 1 when the whole text fitted into the buffer, 0 when it was cut.
int VolumeProfile_ToText(App* app, const VolumeStack* stack, char* buffer, int size);

// The profile of an asset reference, its file read on first use; 0 for a
// null App, a null, empty or "none" reference or when memory runs out. A
// profile that cannot be read keeps the defaults and its id.
int VolumeProfile_Load(App* app, const char* reference);
int VolumeProfile_Create(App* app);
VolumeProfile* VolumeProfile_Get(App* app, int id);
const char* VolumeProfile_Path(App* app, int id);
// Writes the profile's text (through a temporary file, so a failed save keeps
// the old one) and adopts the path as its reference. 1 on success.
int VolumeProfile_SaveAs(App* app, int id, const char* path);
int VolumeProfile_Save(App* app, int id);
void VolumeProfiles_Shutdown(App* app);
