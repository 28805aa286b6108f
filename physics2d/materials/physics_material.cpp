// The material table, material files ("KST_PHYSICS_MATERIAL2D 1") and the
// rule that combines two materials at a contact.

#include "physics2d/materials/physics_material.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/file/file.h"
#include "physics2d/world/physics_world.h"

// The order of these words is the file format: CombineByName returns the index of the word it
// matches, and SaveAs writes the word at the row's mode index, so each index must equal its
// PhysicsCombine2D value.
const char* const kCombineNames[5] = {"average", "mean", "multiply", "minimum", "maximum"};

// Stands for every side without a usable material.
static const PhysicsMaterial2DRow kBuiltin = {{0}, 0, 0.4f, 0.0f, PHYSICS_COMBINE_MEAN, PHYSICS_COMBINE_MAXIMUM};

// Copies the built-in material: friction 0.4, bounciness 0, mean friction combine, maximum bounce
// combine, an empty path and loaded 0. A null row is ignored.
void PhysicsMaterial2D_Defaults(PhysicsMaterial2DRow* row) {
    if (row) *row = kBuiltin;
}

// A new row with defaults; 0 when the table cannot grow.
static int AppendRow(Physics2DState* w) {
    // Row 0 is reserved so that id 0 can mean "no material" for callers and "the world's default"
    // in SideOf. The first append moves the count to 1 before any storage exists.
    if (w->material_count == 0) w->material_count = 1;  // row 0 is never handed out
    if (w->material_count >= w->material_capacity) {
        // Capacity doubles from 16, giving 16, 32, 64 and so on. If realloc fails, the old block,
        // count and capacity stay unchanged and 0 is returned.
        int32_t capacity = w->material_capacity ? w->material_capacity * 2 : 16;
        void* grown = realloc(w->materials, size_t(capacity) * sizeof(PhysicsMaterial2DRow));
        if (!grown) return 0;
        w->materials = static_cast<PhysicsMaterial2DRow*>(grown);
        // Only on the first growth is row 0 given defined values, since RowOf never hands it out.
        if (w->material_capacity == 0) PhysicsMaterial2D_Defaults(&w->materials[0]);
        w->material_capacity = capacity;
    }
    const int id = w->material_count++;
    PhysicsMaterial2D_Defaults(&w->materials[id]);
    return id;
}

// Accepts only ids 1..material_count-1, so id 0 and unknown ids give null in every accessor. The
// pointer points into the table, which AppendRow may move with realloc, so it should not be kept
// across a Load or Create.
static PhysicsMaterial2DRow* RowOf(App* app, int id) {
    Physics2DState* w = Phys(app);
    if (!w || id < 1 || id >= w->material_count) return nullptr;
    return &w->materials[id];
}

// The file a material path names: under the asset root when there is one.
// 0 when it does not fit (a cut path could name another file).
static int FilePathOf(App* app, const char* path, char* out, int size) {
    const int length = app && app->assets ? Asset_FullPath(Asset_Root(app), path, out, size)
                                          : snprintf(out, size_t(size), "%s", path);
    // A length equal to or over the size means the output was cut. For example, 1024 characters
    // for a 1024-byte buffer is rejected because the terminator did not fit.
    return length > 0 && length < size;
}

// An unknown word keeps the current mode, so a misspelt mode leaves the default in place.
static int CombineByName(const char* word, int32_t current) {
    for (int mode = 0; mode < 5; mode++)
        if (strcmp(word, kCombineNames[mode]) == 0) return mode;
    return current;
}

// Values are kept as read (the file may say 1.5); only non-finite numbers,
// which would spoil every contact they touch, are passed over.
static void ReadMaterialLine(const char* line, PhysicsMaterial2DRow* row) {
    float value;
    char word[32];
    // Each line is tried against the keys in order. "friction_combine mean" fails the first test
    // because %f cannot read "_combine". The magic line and unknown lines match none of the keys.
    if (sscanf(line, "friction %f", &value) == 1) {
        if (std::isfinite(value)) row->friction = value;
    } else if (sscanf(line, "bounciness %f", &value) == 1) {
        if (std::isfinite(value)) row->bounciness = value;
    } else if (sscanf(line, "friction_combine %31s", word) == 1) {
        row->friction_combine = CombineByName(word, row->friction_combine);
    } else if (sscanf(line, "bounce_combine %31s", word) == 1) {
        row->bounce_combine = CombineByName(word, row->bounce_combine);
    }
}

static void ReadMaterialFile(App* app, PhysicsMaterial2DRow* row) {
    char file[1024];
    char* text = FilePathOf(app, row->path, file, int(sizeof file))
                     ? static_cast<char*>(KST_LoadFileReason(file, nullptr, row->unread, sizeof row->unread))
                     : nullptr;
    // Only the magic prefix is compared; the number after it is not checked. On failure the row
    // keeps its defaults and loaded stays 0, but it keeps its path, so later loads of the same
    // path return this id without reading again.
    if (!text || strncmp(text, "KST_PHYSICS_MATERIAL2D", 22) != 0) {
        if (text) KST_FreeFile(text);
        SDL_Log("[KST_Physics2D] Fizik malzemesi okunamadi: %s", row->path);
        return;
    }
    for (char* line = text; line;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        ReadMaterialLine(line, row);
        line = end ? end + 1 : nullptr;
    }
    KST_FreeFile(text);
    // loaded is set only after the magic has matched.
    row->loaded = 1;
}

int PhysicsMaterial2D_Load(App* app, const char* reference) {
    // Null, empty or "none" gives id 0, which contacts read as the world's default material.
    if (!reference || !reference[0] || strcmp(reference, "none") == 0) return 0;
    Physics2DState* w = Phys(app);
    if (!w) return 0;
    char path[512];
    // The reference is resolved before the search, so different references to the same file share
    // one id. The search is linear in the number of rows.
    if (!Asset_ResolveForLoad(app, reference, path, int(sizeof path))) return 0;
    for (int id = 1; id < w->material_count; id++)
        if (strcmp(w->materials[id].path, path) == 0) return id;
    const int id = AppendRow(w);
    if (!id) return 0;
    memcpy(w->materials[id].path, path, sizeof path);
    // A file that cannot be read still gets its id, with default values.
    ReadMaterialFile(app, &w->materials[id]);
    return id;
}

int PhysicsMaterial2D_Create(App* app) {
    Physics2DState* w = Phys(app);
    const int id = w ? AppendRow(w) : 0;
    // A material made in code has no path, so Save refuses it until SaveAs gives it one.
    if (id) w->materials[id].loaded = 1;
    return id;
}

const char* PhysicsMaterial2D_Path(App* app, int id) {
    const PhysicsMaterial2DRow* row = RowOf(app, id);
    return row && row->path[0] ? row->path : nullptr;
}

PhysicsMaterial2DRow* PhysicsMaterial2D_Get(App* app, int id) { return RowOf(app, id); }

static void BringIntoRange(PhysicsMaterial2DRow* row) {
    row->friction = row->friction > 0.0f ? row->friction : 0.0f;
    row->bounciness = row->bounciness > 0.0f ? fminf(row->bounciness, 1.0f) : 0.0f;
    if (uint32_t(row->friction_combine) > 4) row->friction_combine = PHYSICS_COMBINE_MEAN;
    if (uint32_t(row->bounce_combine) > 4) row->bounce_combine = PHYSICS_COMBINE_MAXIMUM;
}

void PhysicsMaterial2D_Changed(App* app, int id) {
    if (PhysicsMaterial2DRow* row = RowOf(app, id)) BringIntoRange(row);
}

int PhysicsMaterial2D_SaveAs(App* app, int id, const char* path) {
    PhysicsMaterial2DRow* row = RowOf(app, id);
    // The path must fit in the row's path buffer with its terminator.
    if (!row || !path || !path[0] || strlen(path) >= sizeof row->path) return 0;
    // The row's unread cause is passed along, so a row whose file could not be read is not saved
    // over that file.
    if (!KST_MayWriteRecord("[KST_Physics2D]", row->path, row->unread, path)) return 0;
    // The row itself is clamped before writing, so the memory and the file hold the same values.
    BringIntoRange(row);
    char text[256];
    const int length = snprintf(text, sizeof text,
                                "KST_PHYSICS_MATERIAL2D 1\nfriction %g\nbounciness %g\nfriction_combine %s\n"
                                "bounce_combine %s\n",
                                double(row->friction), double(row->bounciness), kCombineNames[row->friction_combine],
                                kCombineNames[row->bounce_combine]);
    // If the text was cut or formatting failed, nothing is written.
    if (length <= 0 || length >= int(sizeof text)) return 0;
    char file[1024];
    if (!FilePathOf(app, path, file, int(sizeof file)) || !KST_WriteFileAtomic(file, text, size_t(length))) return 0;
    // The path changes only after a successful write, so a failed SaveAs leaves the row tied to
    // its old file.
    if (strcmp(row->path, path) != 0) snprintf(row->path, sizeof row->path, "%s", path);
    row->unread[0] = 0;
    row->loaded = 1;
    return 1;
}

int PhysicsMaterial2D_Save(App* app, int id) {
    PhysicsMaterial2DRow* row = RowOf(app, id);
    if (!row || !row->path[0]) return 0;
    char path[512];
    // The copy keeps the argument apart from row->path, which SaveAs may rewrite.
    memcpy(path, row->path, sizeof path);
    return PhysicsMaterial2D_SaveAs(app, id, path);
}

// A side's row: id 0 stands for the world's default material; an unusable
// id stands for the built-in material.
static const PhysicsMaterial2DRow* SideOf(const Physics2DState* w, int id) {
    // Id 0 follows the world's default material. If that default is 0 or unknown too, the next
    // check gives the built-in row.
    if (id == 0) id = w->rigid.default_material;
    if (id < 1 || id >= w->material_count) return &kBuiltin;
    return &w->materials[id];
}

// Worked example with friction 0.4 and 0.9: average gives 0.65, mean (geometric) gives 0.6,
// multiply gives 0.36, minimum gives 0.4 and maximum gives 0.9.
static float CombineValues(int32_t mode, float a, float b) {
    switch (mode) {
        case PHYSICS_COMBINE_AVERAGE: return (a + b) * 0.5f;
        case PHYSICS_COMBINE_MEAN: return sqrtf(a * b);
        case PHYSICS_COMBINE_MULTIPLY: return a * b;
        case PHYSICS_COMBINE_MINIMUM: return a < b ? a : b;
        // Covers MAXIMUM and any mode outside 0..4.
        default: return a > b ? a : b;
    }
}

void PhysicsMaterial2D_Combine(App* app, int a, int b, float* friction, float* bounciness) {
    const Physics2DState* w = Phys(app);
    if (!w) {
        // With no world, the values are the built-in material's values.
        if (friction) *friction = 0.4f;
        if (bounciness) *bounciness = 0.0f;
        return;
    }
    CombineMaterialIds(w, a, b, friction, bounciness);
}

void CombineMaterialIds(const Physics2DState* w, int a, int b, float* friction, float* bounciness) {
    const PhysicsMaterial2DRow* ra = SideOf(w, a);
    const PhysicsMaterial2DRow* rb = SideOf(w, b);
    // The side with the larger enum value wins, in the order average < mean < multiply < minimum <
    // maximum. For example, mean against maximum gives maximum, so friction 0.4 and 0.6 combine to
    // 0.6.
    const int32_t friction_mode = ra->friction_combine > rb->friction_combine ? ra->friction_combine : rb->friction_combine;
    const int32_t bounce_mode = ra->bounce_combine > rb->bounce_combine ? ra->bounce_combine : rb->bounce_combine;
    if (friction) *friction = CombineValues(friction_mode, ra->friction, rb->friction);
    if (bounciness) *bounciness = CombineValues(bounce_mode, ra->bounciness, rb->bounciness);
}
