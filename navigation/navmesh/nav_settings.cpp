// Navigation areas, agent types and build settings, with "Navigation.txt".
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/file/file.h"
#include "core/jobs/jobs.h"
#include "navigation/navmesh/nav_world.h"

// Returned by NavMesh_AgentVoxelSize when there is no world or agent type to read. It equals the
// 1/6 set in KST_NavMeshBuildSettings_Default and the Standard radius 0.5 divided by 3.
static const float kDefaultVoxelSize = 0.1666667f;

// One RGBA color per area index. NavMesh_AreaColor checks the index range before reading it.
static const NavColor kAreaColors[NAV_AREA_COUNT] = {
    {0, 0.75f, 1, 1},       {0.8f, 0.2f, 0.2f, 1}, {0.95f, 0.6f, 0.1f, 1}, {0.6f, 0.9f, 0.2f, 1},
    {0.9f, 0.3f, 0.8f, 1},  {0.3f, 0.5f, 1, 1},    {1, 0.9f, 0.3f, 1},     {0.4f, 1, 0.7f, 1},
    {1, 0.5f, 0.5f, 1},     {0.6f, 0.4f, 1, 1},    {0.2f, 0.9f, 0.9f, 1},  {1, 0.7f, 0.2f, 1},
    {0.7f, 0.7f, 0.7f, 1},  {0.5f, 0.8f, 0.4f, 1}, {0.9f, 0.4f, 0.6f, 1},  {0.4f, 0.7f, 0.9f, 1},
    {0.9f, 0.8f, 0.6f, 1},  {0.6f, 0.9f, 0.6f, 1}, {0.8f, 0.6f, 0.9f, 1},  {0.5f, 0.6f, 0.8f, 1},
    {0.9f, 0.6f, 0.4f, 1},  {0.4f, 0.9f, 0.5f, 1}, {0.7f, 0.5f, 0.7f, 1},  {0.6f, 0.7f, 0.5f, 1},
    {0.8f, 0.8f, 0.4f, 1},  {0.4f, 0.6f, 0.6f, 1}, {0.9f, 0.5f, 0.9f, 1},  {0.5f, 0.9f, 0.9f, 1},
    {0.8f, 0.5f, 0.4f, 1},  {0.5f, 0.5f, 0.9f, 1}, {0.7f, 0.9f, 0.4f, 1},  {0.9f, 0.7f, 0.7f, 1},
};

// Copies at most capacity - 1 bytes and always writes the terminator, so longer text is cut short.
// For example, capacity 32 and length 40 copies 31 bytes. capacity must be at least 1, because
// capacity - 1 is unsigned.
static void CopyName(char* out, size_t capacity, const char* text, size_t length) {
    if (length > capacity - 1) length = capacity - 1;
    memcpy(out, text, length);
    out[length] = 0;
}

// Puts back the defaults. Only Open, Blocked and Jump are named, every cost is 1 except Jump at 2,
// and the single agent type is Standard with id 0 and radius 0.5.
static void ResetSettings(NavMeshWorld* world) {
    // Every other area name starts empty. NavMesh_GetAreaFromName rejects empty input, so these
    // areas cannot be found by name.
    memset(world->area_names, 0, sizeof world->area_names);
    strcpy(world->area_names[NAV_AREA_OPEN], "Open");
    strcpy(world->area_names[NAV_AREA_BLOCKED], "Blocked");
    strcpy(world->area_names[NAV_AREA_JUMP], "Jump");
    for (float& cost : world->area_costs) cost = 1.0f;
    world->area_costs[NAV_AREA_JUMP] = 2.0f;
    // Zeroing every slot leaves Standard with voxel_size 0 and jump_distance 0.
    // NavMesh_AgentVoxelSize then derives its voxel size from the radius: 0.5 / 3.
    memset(world->agent_types, 0, sizeof world->agent_types);
    NavAgentType& standard = world->agent_types[0];
    standard.id = 0;
    strcpy(standard.name, "Standard");
    standard.radius = 0.5f;
    world->agent_type_count = 1;
}

// Returns the existing world. With create set, it allocates a new world with calloc, so every
// field not set below starts at 0 or null. Returns null for a null app, when create is 0 and no
// world exists, or when allocation fails.
NavMeshWorld* NavWorld(App* app, int create) {
    if (!app) return nullptr;
    if (app->navigation || !create) return app->navigation;
    NavMeshWorld* world = static_cast<NavMeshWorld*>(calloc(1, sizeof(NavMeshWorld)));
    if (!world) return nullptr;
    ResetSettings(world);
    world->pathfinding_iterations = 32768;
    // Never current until links are resolved at the present topology.
    world->link_table_topology = -1;
    // One query object per job thread, made here on the main thread so that
    // no worker ever grows the array (a failure leaves it to the first query).
    NavQueryFor(world, Job_ThreadCount(app) - 1);
    // The world is published only after setup, so a failed calloc leaves app->navigation null and
    // the next call tries again.
    app->navigation = world;
    return world;
}

// Creates the world if needed, then discards any loaded area names, costs and agent types.
void NavMesh_ResetSettings(App* app) {
    if (NavMeshWorld* world = NavWorld(app, 1)) ResetSettings(world);
}

// "agent <id> <radius> <voxel> "<name>" [jump <distance>]"; 1 when taken.
static int ReadAgentLine(const char* line, NavAgentType* out) {
    // used stays 0 unless the %n after the third number is reached. A line that stops before the
    // name is therefore rejected. The id is taken as written, with no range or duplicate check.
    int id, used = 0;
    float radius, voxel;
    if (sscanf(line, "agent %d %f %f %n", &id, &radius, &voxel, &used) != 3 || used == 0) return 0;
    const char* p = line + used;
    // The name must be quoted and non-empty. A rejected line goes on to ReadAreaLine, which
    // ignores it because it does not start with "area".
    if (*p != '"') return 0;
    const char* end = strchr(p + 1, '"');
    if (!end || end == p + 1) return 0;
    memset(out, 0, sizeof *out);
    out->id = id;
    CopyName(out->name, sizeof out->name, p + 1, size_t(end - p - 1));
    // A radius of 0 or below becomes 0.5. A voxel size of 0 or below becomes 0, which
    // NavMesh_AgentVoxelSize reads as radius / 3.
    out->radius = radius > 0 ? radius : 0.5f;
    out->voxel_size = voxel > 0 ? voxel : 0.0f;
    float jump;
    // The jump clause is optional. When it is missing or not above 0, jump_distance keeps the 0
    // from the memset.
    if (sscanf(end + 1, " jump %f", &jump) == 1 && jump > 0) out->jump_distance = jump;
    return 1;
}

// "area <id> <cost> "<name>"".
static void ReadAreaLine(NavMeshWorld* world, const char* line) {
    int id, used = 0;
    float cost;
    // The name after the cost is optional, and an id outside 0..NAV_AREA_COUNT-1 drops the line.
    if (sscanf(line, "area %d %f %n", &id, &cost, &used) != 2) return;
    if (id < 0 || id >= NAV_AREA_COUNT) return;
    char name[32] = "";
    const char* p = line + used;
    if (used > 0 && *p == '"') {
        const char* end = strchr(p + 1, '"');
        // An unclosed quote leaves the name empty. A name longer than 31 bytes is cut short.
        if (end) CopyName(name, sizeof name, p + 1, size_t(end - p - 1));
    }
    // Ids up to NAV_AREA_JUMP keep their built-in names. Higher ids take the quoted name, or an
    // empty one when none was given.
    if (id > NAV_AREA_JUMP) strcpy(world->area_names[id], name);
    // Blocked keeps its cost. Other costs are clamped to at least 1: 0.5 becomes 1, and NaN also
    // fails the test and becomes 1.
    if (id != NAV_AREA_BLOCKED) world->area_costs[id] = cost >= 1.0f ? cost : 1.0f;
}

// Resets first, so anything the file leaves out stays at its default. Returns 0, with the defaults
// in place, for a null path or an unreadable file, and 1 otherwise.
int NavMesh_LoadSettings(App* app, const char* path) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world) return 0;
    ResetSettings(world);
    if (!path) return 0;
    char* text = static_cast<char*>(KST_LoadFile(path, nullptr));
    if (!text) return 0;
    NavAgentType taken[NAV_MAX_AGENT_TYPES];
    int taken_count = 0;
    // Splits the text in place at each newline. Lines that are neither agent nor area lines, such
    // as the KST_NAVIGATION header written on save, are skipped.
    for (char* line = text; line && *line;) {
        char* next = strchr(line, '\n');
        if (next) *next++ = 0;
        NavAgentType agent;
        if (ReadAgentLine(line, &agent)) {
            // Agent lines beyond NAV_MAX_AGENT_TYPES are dropped.
            if (taken_count < NAV_MAX_AGENT_TYPES) taken[taken_count++] = agent;
        } else {
            ReadAreaLine(world, line);
        }
        line = next;
    }
    KST_FreeFile(text);
    // With no agent lines, the Standard type left by ResetSettings stays.
    if (taken_count == 0) return 1;

    // When no listed type has id 0, a Standard type with id 0 is put first, if a slot is left for
    // it. If the file fills every slot, the list ends up with no id 0 type.
    bool has_default = false;
    for (int i = 0; i < taken_count; i++) has_default |= taken[i].id == 0;
    int count = 0;
    if (!has_default && taken_count < NAV_MAX_AGENT_TYPES) {
        NavAgentType& standard = world->agent_types[count++];
        memset(&standard, 0, sizeof standard);
        strcpy(standard.name, "Standard");
        standard.radius = 0.5f;
    }
    // Replaces the types wholesale. For example, a file listing ids 2 and 5 gives Standard (0), 2
    // and 5, a count of 3.
    for (int i = 0; i < taken_count; i++) world->agent_types[count++] = taken[i];
    world->agent_type_count = count;
    return 1;
}

// Writes the lines that NavMesh_LoadSettings reads back. %.9g prints a float with enough digits to
// reread the same value. The file is written through KST_BeginTextFile and only lands at path via
// KST_CommitTextFile.
int NavMesh_SaveSettings(App* app, const char* path) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || !path) return 0;
    KST_TextFile file;
    FILE* out = KST_BeginTextFile(&file);
    if (!out) return 0;
    fputs("KST_NAVIGATION 1\n", out);
    for (int i = 0; i < world->agent_type_count; i++) {
        const NavAgentType& type = world->agent_types[i];
        fprintf(out, "agent %d %.9g %.9g \"%s\"", type.id, type.radius, type.voxel_size, type.name);
        if (type.jump_distance > 0) fprintf(out, " jump %.9g", type.jump_distance);
        fputc('\n', out);
    }
    // The fixed areas are always written. Other areas are written only when named or when their
    // cost is not 1, so untouched areas stay out of the file.
    for (int id = 0; id < NAV_AREA_COUNT; id++)
        if (id <= NAV_AREA_JUMP || world->area_names[id][0] || world->area_costs[id] != 1.0f)
            fprintf(out, "area %d %.9g \"%s\"\n", id, world->area_costs[id], world->area_names[id]);
    return KST_CommitTextFile(&file, path);
}

// An out-of-range area gives an empty string rather than null.
const char* NavMesh_GetAreaName(App* app, int area) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || area < 0 || area >= NAV_AREA_COUNT) return "";
    return world->area_names[area];
}

// Only areas above NAV_AREA_JUMP can be renamed. A null name clears the name.
void NavMesh_SetAreaName(App* app, int area, const char* name) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || area <= NAV_AREA_JUMP || area >= NAV_AREA_COUNT) return;
    if (!name) name = "";
    CopyName(world->area_names[area], sizeof world->area_names[area], name, strlen(name));
}

// Returns the first area whose name matches exactly, case-sensitive. An empty name returns -1, so
// unnamed areas never match.
int NavMesh_GetAreaFromName(App* app, const char* name) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || !name || !name[0]) return -1;
    for (int id = 0; id < NAV_AREA_COUNT; id++)
        if (!strcmp(world->area_names[id], name)) return id;
    return -1;
}

// An out-of-range area gives the neutral cost 1.
float NavMesh_GetAreaCost(App* app, int area) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || area < 0 || area >= NAV_AREA_COUNT) return 1.0f;
    return world->area_costs[area];
}

// Blocked's cost cannot be changed.
void NavMesh_SetAreaCost(App* app, int area, float cost) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || area < 0 || area >= NAV_AREA_COUNT || area == NAV_AREA_BLOCKED) return;
    world->area_costs[area] = cost >= 1.0f ? cost : 1.0f;  // NaN fails the test too
}

// Counts every agent type, including Standard.
int NavMesh_AgentTypeCount(App* app) {
    NavMeshWorld* world = NavWorld(app, 1);
    return world ? world->agent_type_count : 0;
}

// position is an array index, and NavMesh_RemoveAgentType shifts the array, so positions change
// after a removal while ids do not.
const NavAgentType* NavMesh_GetAgentTypeAt(App* app, int position) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || position < 0 || position >= world->agent_type_count) return nullptr;
    return &world->agent_types[position];
}

// Linear search. With duplicate ids, the earliest entry wins.
static NavAgentType* FindAgentType(NavMeshWorld* world, int id) {
    for (int i = 0; i < world->agent_type_count; i++)
        if (world->agent_types[i].id == id) return &world->agent_types[i];
    return nullptr;
}

const NavAgentType* NavMesh_GetAgentType(App* app, int agent_type_id) {
    NavMeshWorld* world = NavWorld(app, 1);
    return world ? FindAgentType(world, agent_type_id) : nullptr;
}

// The new id is one more than the largest id present, and at least 1. For example, ids 0, 3 and 7
// give 8. An id is reused only if it was the largest when removed. Returns -1 when every slot is
// taken.
int NavMesh_AddAgentType(App* app, const char* name, float radius) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || world->agent_type_count >= NAV_MAX_AGENT_TYPES) return -1;
    int id = 1;
    for (int i = 0; i < world->agent_type_count; i++)
        if (world->agent_types[i].id + 1 > id) id = world->agent_types[i].id + 1;
    // The memset leaves voxel_size 0, so the voxel size is derived from the radius, and
    // jump_distance 0.
    NavAgentType& type = world->agent_types[world->agent_type_count++];
    memset(&type, 0, sizeof type);
    type.id = id;
    if (!name || !name[0]) name = "Agent";
    CopyName(type.name, sizeof type.name, name, strlen(name));
    type.radius = radius > 0 ? radius : 0.5f;
    return id;
}

// Overwrites the whole record of the type with the same id, then repairs it. The name is forced to
// end within its buffer, a radius not above 0 (NaN included) becomes 0.01, and a negative voxel
// size becomes 0. An unknown id returns 0, since only NavMesh_AddAgentType adds types.
int NavMesh_SetAgentType(App* app, const NavAgentType* type) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world || !type) return 0;
    NavAgentType* existing = FindAgentType(world, type->id);
    if (!existing) return 0;
    *existing = *type;
    existing->name[sizeof existing->name - 1] = 0;
    if (!(existing->radius > 0)) existing->radius = 0.01f;
    if (existing->voxel_size < 0) existing->voxel_size = 0;
    return 1;
}

int NavMesh_RemoveAgentType(App* app, int agent_type_id) {
    NavMeshWorld* world = NavWorld(app, 1);
    // The type with id 0 cannot be removed.
    if (!world || agent_type_id == 0) return 0;
    NavAgentType* type = FindAgentType(world, agent_type_id);
    if (!type) return 0;
    int index = int(type - world->agent_types);
    // Shifts the later entries down one place to keep the array packed. For example, count 4 and
    // index 1 moves entries 2 and 3.
    memmove(type, type + 1, size_t(world->agent_type_count - index - 1) * sizeof *type);
    world->agent_type_count--;
    return 1;
}

// An unknown id falls back to the id 0 type. A voxel size of 0 is derived from the radius, so
// radius 0.6 gives 0.2.
float NavMesh_AgentVoxelSize(App* app, int agent_type_id) {
    NavMeshWorld* world = NavWorld(app, 1);
    if (!world) return kDefaultVoxelSize;
    const NavAgentType* type = FindAgentType(world, agent_type_id);
    if (!type) type = FindAgentType(world, 0);
    if (!type) return kDefaultVoxelSize;
    return type->voxel_size > 0 ? type->voxel_size : type->radius / 3.0f;
}

void KST_NavMeshBuildSettings_Default(KST_NavMeshBuildSettings* settings) {
    if (!settings) return;
    // The memset zeroes every field not set below.
    memset(settings, 0, sizeof *settings);
    settings->agent_type_id = 0;
    settings->agent_radius = 0.5f;
    settings->voxel_size = 1.0f / 6.0f;
    settings->tile_size = 256;
    settings->min_region_area = 2.0f;
    settings->outline_tolerance = 1.3f;
    settings->generate_links = 0;
    settings->jump_distance = 0.0f;
}

// Bit `area` of area_mask decides. Blocked and out-of-range areas are never passable, whatever the
// mask. For example, mask 0x5 passes areas 0 and 2, unless one of them is NAV_AREA_BLOCKED.
int NavAreaPassable(uint32_t area_mask, int area) {
    if (area < 0 || area >= NAV_AREA_COUNT || area == NAV_AREA_BLOCKED) return 0;
    return (area_mask >> area) & 1u;
}

// White for an area out of range.
NavColor NavMesh_AreaColor(int area) {
    if (area < 0 || area >= NAV_AREA_COUNT) return NavColor{1, 1, 1, 1};
    return kAreaColors[area];
}
