// The physics world's lifetime: made with its defaults on first use, emptied
// with the world of entities, freed with the application.

#include "physics2d/world/physics_world.h"

#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/materials/physics_material.h"

static void SetDefaults(Physics2DState* w) {
    w->cell_size = 0.0f;
    w->chunk_cells = 8;
    w->grid_cell = 1.0f;
    w->linear_slop = 0.005f;
    for (uint32_t& mask : w->layer_masks) mask = 0xFFFFFFFFu;
    w->queries_hit_triggers = 1;
    w->queries_start_in_colliders = 1;
    w->callbacks_on_disable = 1;
    Physics2D_DefaultRigidSettings(&w->rigid);
}

Physics2DState* Phys(App* app) {
    if (!app) return nullptr;
    if (!app->physics2d) {
        Physics2DState* w = static_cast<Physics2DState*>(calloc(1, sizeof(Physics2DState)));
        if (!w) return nullptr;
        SetDefaults(w);
        app->physics2d = w;
    }
    return app->physics2d;
}

// The passes below find nothing to do without a world, so they do not make
// one: an engine context that never used the physics owns no physics world.

void Physics2D_ClearWorld(App* app) {
    Physics2DState* w = app ? app->physics2d : nullptr;
    if (!w) return;
    w->lists_built = 0;
    w->query_index_ready = 0;
}

void Physics2D_Shutdown(App* app) {
    if (!app || !app->physics2d) return;
    Physics2DState* w = app->physics2d;
    free(w->materials);
    PolygonGeometry_Free(w);
    free(w);
    app->physics2d = nullptr;
}

void Physics2D_Stats(Physics2DStats* out, App* app) {
    if (!out) return;
    const Physics2DState* w = app ? app->physics2d : nullptr;
    if (w)
        *out = w->stats;
    else
        memset(out, 0, sizeof *out);
}

// The fixed-step driver fills these in.
void Physics2D_Tick(App* app) {
    if (!app || !app->physics2d) return;
}

void Physics2D_Frame(App* app, float) {
    if (!app || !app->physics2d) return;
}
