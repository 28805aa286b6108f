// The physics settings: accessors, the solver tuning record with its clamps,
// and the project settings file "ProjectSettings/Physics2D.txt".

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "assets/asset_database.h"
#include "core/file/file.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/world/physics_world.h"
#include "world/tags/tag_manager.h"

// Only modes 0, 1 and 2 are stored; any larger value leaves the current mode as it was.
// SimulationModeName and the settings file name these modes fixed_update, update and script.
void Physics2D_SetSimulationMode(App* app, uint32_t mode) {
    Physics2DState* w = Phys(app);
    if (w && mode <= 2) w->simulation_mode = mode;
}

// Without a physics state this reports 0, which is the same mode a fresh file or an unknown mode
// word gives.
uint32_t Physics2D_GetSimulationMode(App* app) {
    Physics2DState* w = Phys(app);
    return w ? w->simulation_mode : 0;
}

void Physics2D_SetQueriesHitTriggers(App* app, int on) {
    if (Physics2DState* w = Phys(app)) w->queries_hit_triggers = on != 0;
}

// The three query and callback getters report 1 when there is no physics state.
// Physics2D_GetMoverContacts reports 0 in that case.
int Physics2D_GetQueriesHitTriggers(App* app) {
    Physics2DState* w = Phys(app);
    return w ? int(w->queries_hit_triggers) : 1;
}

void Physics2D_SetQueriesStartInColliders(App* app, int on) {
    if (Physics2DState* w = Phys(app)) w->queries_start_in_colliders = on != 0;
}

int Physics2D_GetQueriesStartInColliders(App* app) {
    Physics2DState* w = Phys(app);
    return w ? int(w->queries_start_in_colliders) : 1;
}

void Physics2D_SetCallbacksOnDisable(App* app, int on) {
    if (Physics2DState* w = Phys(app)) w->callbacks_on_disable = on != 0;
}

int Physics2D_GetCallbacksOnDisable(App* app) {
    Physics2DState* w = Phys(app);
    return w ? int(w->callbacks_on_disable) : 1;
}

// Only the value 1 turns mover_contacts on, and any other value clears it. The saved file writes 1
// as "parallel" and anything else as "ordered".
void Physics2D_SetMoverContacts(App* app, int mode) {
    if (Physics2DState* w = Phys(app)) w->mover_contacts = mode == 1;
}

int Physics2D_GetMoverContacts(App* app) {
    Physics2DState* w = Phys(app);
    return w ? int(w->mover_contacts) : 0;
}

// Both rows are updated, so the pair stays symmetric. For example, a=3, b=5 sets bit 5 of
// layer_masks[3] and bit 3 of layer_masks[5]. Indices above 31 are ignored.
void Physics2D_SetLayerCollision(App* app, uint32_t a, uint32_t b, int collide) {
    Physics2DState* w = Phys(app);
    if (!w || a > 31 || b > 31) return;
    if (collide) {
        w->layer_masks[a] |= 1u << b;
        w->layer_masks[b] |= 1u << a;
    } else {
        w->layer_masks[a] &= ~(1u << b);
        w->layer_masks[b] &= ~(1u << a);
    }
}

// Only row a is read. A settings file stores each layer's mask as written, so after a load,
// swapping a and b can give a different answer.
int Physics2D_GetLayerCollision(App* app, uint32_t a, uint32_t b) {
    Physics2DState* w = Phys(app);
    if (!w || a > 31 || b > 31) return 0;
    return int((w->layer_masks[a] >> b) & 1u);
}

// Cell sizes of 0.0001 or less, and NaN, become 0. A chunk_cells value below 2 becomes 8.
// lists_built is cleared so anything built for the old grid counts as not built.
static void StoreGrid(Physics2DState* w, float cell_size, int32_t chunk_cells) {
    w->cell_size = cell_size > 0.0001f ? cell_size : 0.0f;
    w->lists_built = 0;
    w->chunk_cells = chunk_cells < 2 ? 8 : chunk_cells;
}

void Physics2D_SetGrid(App* app, float cell_size, int32_t chunk_cells) {
    if (Physics2DState* w = Phys(app)) StoreGrid(w, cell_size, chunk_cells);
}

// Either out pointer may be null. Without a physics state this reports cell size 0 and 8 chunk
// cells.
void Physics2D_GetGrid(App* app, float* cell_size, int32_t* chunk_cells) {
    Physics2DState* w = Phys(app);
    if (cell_size) *cell_size = w ? w->cell_size : 0.0f;
    if (chunk_cells) *chunk_cells = w ? w->chunk_cells : 8;
}

void Physics2D_DefaultRigidSettings(KST_Physics2DRigidSettings* s) {
    if (!s) return;
    s->gravity[0] = 0.0f;
    s->gravity[1] = -9.81f;
    s->sub_steps = 4;
    s->contact_hertz = 30.0f;
    s->contact_damping = 10.0f;
    s->contact_push_speed = 3.0f;
    s->bounce_threshold = 1.0f;
    // Zero is the "no material" value; the settings file reads and writes it as "default_material
    // none".
    s->default_material = 0;
    s->max_linear_speed = 400.0f;
    s->time_to_sleep = 0.5f;
    s->linear_sleep_tolerance = 0.05f;
    s->angular_sleep_tolerance = 2.0f;
}

// With no physics state the caller still gets a full record, filled with the defaults rather than
// left untouched.
void Physics2D_GetRigidSettings(App* app, KST_Physics2DRigidSettings* settings) {
    if (!settings) return;
    if (Physics2DState* w = Phys(app))
        *settings = w->rigid;
    else
        Physics2D_DefaultRigidSettings(settings);
}

// NaN fails the comparison and becomes 0 too.
static float NonNegative(float value) { return value > 0.0f ? value : 0.0f; }

// The record is clamped on a copy before one whole assignment. For example, sub_steps 0 becomes 1
// and 20 becomes 16, and a negative or NaN tolerance becomes 0. Gravity and default_material pass
// through unchanged. The state pointer is returned, including when settings is null.
Physics2DState* Physics2D_SetRigidSettings(App* app, const KST_Physics2DRigidSettings* settings) {
    Physics2DState* w = Phys(app);
    if (!w || !settings) return w;
    KST_Physics2DRigidSettings s = *settings;
    s.sub_steps = s.sub_steps < 1 ? 1 : s.sub_steps > 16 ? 16 : s.sub_steps;
    for (float* value : {&s.contact_hertz, &s.contact_damping, &s.contact_push_speed, &s.bounce_threshold,
                         &s.max_linear_speed, &s.time_to_sleep, &s.linear_sleep_tolerance,
                         &s.angular_sleep_tolerance})
        *value = NonNegative(*value);
    w->rigid = s;
    return w;
}

// ---- the settings file ----

static const char kObsolete[] =
    "artik kullanilmiyor: bir fizik malzemesi olusturup ProjectSettings/Physics2D.txt icinde default_material "
    "olarak atayin";

// The values a settings file changes only once it has been read whole.
struct PendingSettings {
    // Grid and rigid values are gathered here and go through StoreGrid and
    // Physics2D_SetRigidSettings once, at the end of the load. Because of this, raw values from
    // single lines are never applied unclamped.
    float cell_size;
    int32_t chunk_cells;
    KST_Physics2DRigidSettings rigid;
};

// One line (line feed removed, carriage return kept); the first form that
// matches takes effect.
static void ReadSettingsLine(App* app, Physics2DState* w, const char* line, PendingSettings* p) {
    KST_Physics2DRigidSettings& r = p->rigid;
    int number = 0;
    float value = 0.0f, second = 0.0f;
    char word[64];
    // Each format must match from the start of the line. A key with no readable number makes
    // sscanf return 0 or EOF, so the line falls through to the later forms.
    if (sscanf(line, "cell_size %f", &p->cell_size) == 1) return;
    if (sscanf(line, "chunk_cells %d", &p->chunk_cells) == 1) return;
    if (sscanf(line, "queries_hit_triggers %d", &number) == 1) {
        w->queries_hit_triggers = number != 0;
        return;
    }
    if (sscanf(line, "queries_start_in_colliders %d", &number) == 1) {
        w->queries_start_in_colliders = number != 0;
        return;
    }
    if (sscanf(line, "callbacks_on_disable %d", &number) == 1) {
        w->callbacks_on_disable = number != 0;
        return;
    }
    // A non-finite component would turn every body into NaN: it is skipped.
    const int gravity = sscanf(line, "gravity %f %f", &value, &second);
    if (gravity >= 1 && std::isfinite(value)) r.gravity[0] = value;
    if (gravity == 2) {
        if (std::isfinite(second)) r.gravity[1] = second;
        return;
    }
    // These rigid fields are stored raw; the sub_steps range and the non-negative floats are
    // enforced later by Physics2D_SetRigidSettings.
    if (sscanf(line, "sub_steps %d", &r.sub_steps) == 1) return;
    if (sscanf(line, "contact_hertz %f", &r.contact_hertz) == 1) return;
    if (sscanf(line, "contact_damping %f", &r.contact_damping) == 1) return;
    if (sscanf(line, "contact_push_speed %f", &r.contact_push_speed) == 1) return;
    if (sscanf(line, "bounce_threshold %f", &r.bounce_threshold) == 1) return;
    char reference[512];
    // The quoted reference may hold up to 511 characters and no quote. The material is loaded
    // right away, while the line is read.
    if (sscanf(line, "default_material \"%511[^\"]\"", reference) == 1) {
        r.default_material = PhysicsMaterial2D_Load(app, reference);
        return;
    }
    // The whole line must equal this text exactly, with nothing after "none".
    if (strcmp(line, "default_material none") == 0) {
        r.default_material = 0;
        return;
    }
    // Nothing is stored from these obsolete keys; only a log line is written. A value of 0.4
    // friction or 0 bounciness is not logged and falls through the remaining forms.
    if (sscanf(line, "default_friction %f", &value) == 1 && value != 0.4f) {
        SDL_Log("[KST_Physics2D] default_friction (%g) %s", double(value), kObsolete);
        return;
    }
    if (sscanf(line, "default_bounciness %f", &value) == 1 && value != 0.0f) {
        SDL_Log("[KST_Physics2D] default_bounciness (%g) %s", double(value), kObsolete);
        return;
    }
    if (sscanf(line, "max_linear_speed %f", &r.max_linear_speed) == 1) return;
    if (sscanf(line, "time_to_sleep %f", &r.time_to_sleep) == 1) return;
    if (sscanf(line, "linear_sleep_tolerance %f", &r.linear_sleep_tolerance) == 1) return;
    if (sscanf(line, "angular_sleep_tolerance %f", &r.angular_sleep_tolerance) == 1) return;
    // The word stops at whitespace. "parallel" turns mover_contacts on, and any other word turns
    // it off.
    if (sscanf(line, "mover_contacts %63s", word) == 1) {
        w->mover_contacts = strcmp(word, "parallel") == 0;
        return;
    }
    if (sscanf(line, "simulation_mode %63s", word) == 1) {
        // Any word other than "update" or "script" selects mode 0.
        w->simulation_mode = strcmp(word, "update") == 0 ? 1 : strcmp(word, "script") == 0 ? 2 : 0;
        return;
    }
    char name[64];
    unsigned mask = 0;
    // The cast makes a negative layer number huge, so it is rejected by the same check as numbers
    // above 31. The name is adopted and the row mask is stored as written, in hexadecimal.
    if (sscanf(line, "layer %d \"%63[^\"]\" %x", &number, name, &mask) == 3 && uint32_t(number) <= 31) {
        Layers_AdoptName(app, number, name);
        w->layer_masks[number] = mask;
        return;
    }
    // An empty name fails the %[^"] conversion above, which then returns 2. This form catches that
    // line and stores only the mask, leaving the layer's name alone.
    if (sscanf(line, "layer %d \"\" %x", &number, &mask) == 2 && uint32_t(number) <= 31)
        w->layer_masks[number] = mask;
}

// Returns 0 without a state, without a path, when the file cannot be read, or when the file does
// not begin with "KST_PHYSICS2D". Otherwise it returns 1. Flags, modes and layer masks change line
// by line; the grid and rigid values change only after the whole file is read.
int Physics2D_LoadSettings(App* app, const char* path) {
    Physics2DState* w = Phys(app);
    if (!w || !path) return 0;
    char* text = static_cast<char*>(KST_LoadFile(path, nullptr));
    if (!text) return 0;
    if (strncmp(text, "KST_PHYSICS2D", 13) != 0) {
        KST_FreeFile(text);
        return 0;
    }
    // Starting from the current values means keys missing from the file keep their present
    // settings.
    PendingSettings pending = {w->cell_size, w->chunk_cells, w->rigid};
    // Lines are split in place by writing 0 over each line feed. A last line with no line feed is
    // still read, and the header line matches no form.
    for (char* line = text; line;) {
        char* end = strchr(line, '\n');
        if (end) *end = 0;
        ReadSettingsLine(app, w, line, &pending);
        line = end ? end + 1 : nullptr;
    }
    KST_FreeFile(text);
    StoreGrid(w, pending.cell_size, pending.chunk_cells);
    Physics2D_SetRigidSettings(app, &pending.rigid);
    return 1;
}

static const char* SimulationModeName(uint32_t mode) {
    return mode == 1 ? "update" : mode == 2 ? "script" : "fixed_update";
}

// Every write's success is folded into ok. When any write failed, the commit is given a null path,
// and its result is returned as is.
int Physics2D_SaveSettings(App* app, const char* path) {
    Physics2DState* w = Phys(app);
    if (!w || !path) return 0;
    KST_TextFile file;
    FILE* f = KST_BeginTextFile(&file);
    if (!f) return 0;
    const KST_Physics2DRigidSettings& r = w->rigid;
    bool ok = fprintf(f, "KST_PHYSICS2D 1\ncell_size %g\nchunk_cells %d\nmover_contacts %s\n", double(w->cell_size),
                      w->chunk_cells, w->mover_contacts == 1 ? "parallel" : "ordered") > 0;
    ok &= fprintf(f, "queries_hit_triggers %d\nqueries_start_in_colliders %d\ncallbacks_on_disable %d\n",
                  int(w->queries_hit_triggers), int(w->queries_start_in_colliders),
                  int(w->callbacks_on_disable)) > 0;
    ok &= fprintf(f, "simulation_mode %s\n", SimulationModeName(w->simulation_mode)) > 0;
    ok &= fprintf(f,
                  "gravity %g %g\nsub_steps %d\ncontact_hertz %g\ncontact_damping %g\ncontact_push_speed %g\n"
                  "bounce_threshold %g\nmax_linear_speed %g\ntime_to_sleep %g\nlinear_sleep_tolerance %g\n"
                  "angular_sleep_tolerance %g\n",
                  double(r.gravity[0]), double(r.gravity[1]), r.sub_steps, double(r.contact_hertz),
                  double(r.contact_damping), double(r.contact_push_speed), double(r.bounce_threshold),
                  double(r.max_linear_speed), double(r.time_to_sleep), double(r.linear_sleep_tolerance),
                  double(r.angular_sleep_tolerance)) > 0;
    // When the material has a path, it is written as an asset reference if Asset_MakeRef yields
    // one, or as the raw path otherwise. Both are quoted so the default_material form can read
    // them back.
    const char* material = PhysicsMaterial2D_Path(app, r.default_material);
    if (material) {
        char reference[512];
        Asset_MakeRef(app, material, reference, int(sizeof reference));
        ok &= fprintf(f, "default_material \"%s\"\n", reference[0] ? reference : material) > 0;
    } else {
        ok &= fputs("default_material none\n", f) >= 0;
    }
    // All 32 layers are written with their names and 8-digit hex masks, in the same form the layer
    // reader accepts.
    for (int layer = 0; layer < 32; layer++)
        ok &= fprintf(f, "layer %d \"%s\" %08x\n", layer, Layer_LayerToName(app, layer), w->layer_masks[layer]) > 0;
    return KST_CommitTextFile(&file, ok ? path : nullptr);
}
