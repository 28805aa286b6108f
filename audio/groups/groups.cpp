// The global audio settings and the mixer-group tree rooted at "Master". Only
// settling reads them, on the main thread, so none of these calls locks.

#include <cstring>

#include "audio/audio_state.h"

// Master's id. IndexOf never matches id 0, so 0 serves as "none" for lookups, parents and failed
// adds.
static const uint32_t kMasterId = 1;

// Copies at most 31 characters and always terminates the result. A null or empty name, or one that
// starts with a line break, becomes "Group". For example, "Drums\rLoop" is stored as "Drums".
static void CopyName(char out[32], const char* name) {
    size_t n = 0;
    // A line break would start a new line in "Audio.txt": names end before one.
    while (name && name[n] && name[n] != '\n' && name[n] != '\r' && n < 31) n++;
    if (n == 0) {
        strcpy(out, "Group");
        return;
    }
    memcpy(out, name, n);
    out[n] = 0;
}

// Leaves a single Master group at index 0 with parent 0. Ids handed out by Audio_AddGroup start
// again at 2.
void Groups_Reset(AudioState* audio) {
    audio->global_volume = 1.0f;
    audio->rolloff_scale = 1.0f;
    audio->doppler_factor = 1.0f;
    memset(audio->groups, 0, sizeof audio->groups);
    AudioGroup& master = audio->groups[0];
    master.id = kMasterId;
    strcpy(master.name, "Master");
    audio->group_count = 1;
    audio->next_group_id = 2;
    audio->any_solo = 0;
    audio->master_volume = audio->global_volume;
}

// Linear search over the live groups. Id 0 returns -1 at once, so zeroed slots and a parent of 0
// never match.
static int32_t IndexOf(const AudioState* audio, uint32_t id) {
    if (!id) return -1;
    for (int32_t i = 0; i < audio->group_count; i++)
        if (audio->groups[i].id == id) return i;
    return -1;
}

static AudioGroup* Find(AudioState* audio, uint32_t id) {
    int32_t i = audio ? IndexOf(audio, id) : -1;
    return i >= 0 ? &audio->groups[i] : nullptr;
}

// any_solo is the OR of every live group's solo flag. It must be rebuilt whenever a flag changes
// or a soloed group leaves.
static void RecomputeSolo(AudioState* audio) {
    audio->any_solo = 0;
    for (int32_t i = 0; i < audio->group_count; i++) audio->any_solo |= audio->groups[i].solo;
}

void Audio_SetGlobalVolume(App* app, float volume) {
    // Also overwrites master_volume with the clamped value, replacing any earlier
    // Audio_SetMasterVolume value, which may exceed 1.
    if (AudioState* audio = Audio_State(app)) audio->master_volume = audio->global_volume = Audio_Clamp(volume, 0, 1);
}
float Audio_GetGlobalVolume(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->global_volume : 0.0f;
}
void Audio_SetRolloffScale(App* app, float scale) {
    if (AudioState* audio = Audio_State(app)) audio->rolloff_scale = Audio_AtLeast(scale, 0.0f);
}
float Audio_GetRolloffScale(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->rolloff_scale : 0.0f;
}
void Audio_SetDopplerFactor(App* app, float factor) {
    if (AudioState* audio = Audio_State(app)) audio->doppler_factor = Audio_AtLeast(factor, 0.0f);
}
float Audio_GetDopplerFactor(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->doppler_factor : 0.0f;
}

int Audio_GroupCount(App* app) {
    AudioState* audio = Audio_State(app);
    return audio ? audio->group_count : 0;
}

// The index is an array position and shifts down when an earlier group is removed; ids stay
// stable.
const AudioGroup* Audio_GroupAt(App* app, int index) {
    AudioState* audio = Audio_State(app);
    return audio && index >= 0 && index < audio->group_count ? &audio->groups[index] : nullptr;
}

const AudioGroup* Audio_GetGroup(App* app, uint32_t id) { return Find(Audio_State(app), id); }

// Exact, case-sensitive match. Audio_AddGroup does not check names, so duplicates can exist and
// the first in array order wins.
uint32_t Audio_FindGroup(App* app, const char* name) {
    AudioState* audio = Audio_State(app);
    if (!audio || !name) return 0;
    for (int32_t i = 0; i < audio->group_count; i++)
        if (!strcmp(audio->groups[i].name, name)) return audio->groups[i].id;
    return 0;
}

uint32_t Audio_AddGroup(App* app, const char* name, uint32_t parent) {
    AudioState* audio = Audio_State(app);
    // Fails when the array is full, when no Master exists yet, or when the parent names no live
    // group (parent 0 included).
    if (!audio || audio->group_count >= AUDIO_MAX_GROUPS || audio->group_count < 1 || !Find(audio, parent)) return 0;
    AudioGroup& g = audio->groups[audio->group_count++];
    memset(&g, 0, sizeof g);
    g.id = audio->next_group_id;
    g.parent = parent;
    CopyName(g.name, name);
    // next_group_id only grows, so a removed group's id is not handed out again here.
    audio->next_group_id = g.id + 1;
    return g.id;
}

int Audio_RemoveGroup(App* app, uint32_t id) {
    AudioState* audio = Audio_State(app);
    int32_t index = audio && id != kMasterId ? IndexOf(audio, id) : -1;
    if (index < 0) return 0;
    uint32_t parent = audio->groups[index].parent;
    // Children of the removed group move up to its parent: for Master(1) ← Music(2) ← Drums(3),
    // removing 2 leaves Drums under 1.
    for (int32_t i = 0; i < audio->group_count; i++)
        if (audio->groups[i].parent == id) audio->groups[i].parent = parent;
    memmove(&audio->groups[index], &audio->groups[index + 1],
            sizeof(AudioGroup) * size_t(audio->group_count - index - 1));
    audio->group_count--;
    memset(&audio->groups[audio->group_count], 0, sizeof(AudioGroup));
    RecomputeSolo(audio);
    return 1;
}

int Audio_RenameGroup(App* app, uint32_t id, const char* name) {
    AudioGroup* g = id != kMasterId ? Find(Audio_State(app), id) : nullptr;
    // Unlike Audio_AddGroup, an unusable name is refused rather than replaced with "Group".
    if (!g || !name || !name[0] || name[0] == '\n' || name[0] == '\r') return 0;
    CopyName(g->name, name);
    return 1;
}

int Audio_SetGroupParent(App* app, uint32_t id, uint32_t parent) {
    AudioState* audio = Audio_State(app);
    if (!audio || id == kMasterId || !parent) return 0;
    AudioGroup* g = Find(audio, id);
    if (!g || !Find(audio, parent)) return 0;
    const AudioGroup* walk = Find(audio, parent);
    // Walks up from the new parent; reaching id would make a cycle, and id == parent is caught on
    // the first step. For A(2) ← B(3), moving 2 under 3 visits 3, then 2, and is refused. The step
    // limit ends the walk even if the stored tree already loops.
    for (int steps = 0; walk && steps < AUDIO_MAX_GROUPS; steps++) {
        if (walk->id == id) return 0;
        walk = walk->parent ? Find(audio, walk->parent) : nullptr;
    }
    g->parent = parent;
    return 1;
}

void Audio_SetGroupVolume(App* app, uint32_t id, float db) {
    // The volume is in decibels, clamped to -80..20. An unknown id is ignored.
    if (AudioGroup* g = Find(Audio_State(app), id)) g->volume = Audio_Clamp(db, -80.0f, 20.0f);
}

float Audio_GetGroupVolume(App* app, uint32_t id) {
    const AudioGroup* g = Find(Audio_State(app), id);
    return g ? g->volume : 0.0f;
}

void Audio_SetGroupMute(App* app, uint32_t id, int mute) {
    if (AudioGroup* g = Find(Audio_State(app), id)) g->mute = mute != 0;
}

void Audio_SetGroupSolo(App* app, uint32_t id, int solo) {
    AudioState* audio = Audio_State(app);
    if (AudioGroup* g = Find(audio, id)) {
        g->solo = solo != 0;
        RecomputeSolo(audio);
    }
}

// ---- for the settings reader ----
int Groups_Append(AudioState* audio, const AudioGroup* group) {
    // Unlike Audio_AddGroup, the parent is not checked and the id comes from the record. Only a
    // full array or an id already present is refused.
    if (audio->group_count >= AUDIO_MAX_GROUPS || IndexOf(audio, group->id) >= 0) return 0;
    AudioGroup& g = audio->groups[audio->group_count++];
    g = *group;
    CopyName(g.name, group->name);
    // Keeps later Audio_AddGroup ids clear of appended ones: appending id 7 while next_group_id is
    // 2 raises it to 8.
    if (g.id + 1 > audio->next_group_id) audio->next_group_id = g.id + 1;
    return 1;
}

// Call after the last Groups_Append, which leaves any_solo untouched. This also resets
// master_volume to global_volume.
void Groups_Finish(AudioState* audio) {
    RecomputeSolo(audio);
    audio->master_volume = audio->global_volume;
}
