// Particle render submission: which systems a view draws, their entries,
// sorting, the camera velocity cache, trails, lights and the culling loop.
#include <cmath>

#include "core/time/time.h"
#include "render/assets/mesh.h"
#include "tests/particles/render_fixture.h"

namespace {

// A new renderer defaults to the built-in particle sprite, a length scale of 2, a maximum particle
// size of 0.5, roll allowed, unlit drawing and render mode 0.
TEST_F(ParticleDrawTest, TheRendererStartsWithTheBuiltInParticleSprite) {
    const Entity e = MakeDrawn();
    const ParticleSystemRenderer* r = Renderer(e);
    // Loading the built-in sprite by name again returns the handle the renderer already holds.
    EXPECT_EQ(r->sprite, Sprite_Load(&app, "builtin:Particle"));
    EXPECT_NE(r->sprite, 0u);
    EXPECT_FLOAT_EQ(r->length_scale, 2.0f);
    EXPECT_FLOAT_EQ(r->max_particle_size, 0.5f);
    EXPECT_EQ(r->allow_roll, 1);
    EXPECT_EQ(r->unlit, 1);
    EXPECT_EQ(r->render_mode, 0);
}

// The entity sits at (1, 2) and simulates in local space. Particles at x 0 and 1 land at world x 1
// and 2, and the bounding sphere's centre falls at the midpoint, 1.5.
TEST_F(ParticleDrawTest, AVisibleSystemAddsOneQuadEntryByReference) {
    const Entity e = MakeDrawn(1.0f, 2.0f);
    Renderer(e)->sorting_layer = 0;
    Renderer(e)->order_in_layer = 7;
    Renderer(e)->mask_interaction = 2;
    Place(e, {ParticleAt(0.0f, 0.0f), ParticleAt(1.0f, 0.0f)});
    Submit();
    const std::vector<DrawEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].count, 2);
    // The entry points at the sim's own quad buffer rather than at a separate array.
    EXPECT_EQ(entries[0].instances, Sim(e)->quads);
    EXPECT_EQ(entries[0].owner, e);
    EXPECT_EQ(entries[0].order_in_layer, 7);
    EXPECT_EQ(entries[0].mask_interaction, 2);
    EXPECT_EQ(entries[0].unlit, 1);
    // local simulation: the particles sit around the entity
    EXPECT_FLOAT_EQ(Sim(e)->world_positions[1][0], 2.0f);
    EXPECT_FLOAT_EQ(entries[0].sphere_center[0], 1.5f);
    // Being drawn marks the system visible.
    EXPECT_EQ(Sim(e)->visible, 1);
}

TEST_F(ParticleDrawTest, ALayerOutsideTheCullingMaskAddsNothingAndLeavesVisibleAlone) {
    const Entity e = MakeDrawn();
    PS(e)->trails_enabled = 1;
    Place(e, {ParticleAt(0.0f, 0.0f)});
    Entity_SetLayer(&app, e, 5);
    // excluded_layers is a bitmask. Bit 5 hides the entity's layer, while bit 4 in the second pass
    // lets it draw.
    view.excluded_layers = 1u << 5;
    Sim(e)->visible = 0;
    Submit();
    EXPECT_TRUE(Entries().empty());
    // A culled system keeps visible at 0; only a drawn one sets it to 1.
    EXPECT_EQ(Sim(e)->visible, 0);
    view.excluded_layers = 1u << 4;
    Submit();
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(ParticleDrawTest, WithoutAnEnabledRendererNothingIsAdded) {
    const Entity e = MakeDrawn();
    Place(e, {ParticleAt(0.0f, 0.0f)});
    PS(e)->trails_enabled = 1;
    PS(e)->trails_mode = 1;
    const Entity light = Entity_Create(&app);
    Component_Add(&app, light, KST_TYPE_TRANSFORM);
    Component_Add(&app, light, KST_TYPE_LIGHT2D);
    PS(e)->lights_enabled = 1;
    PS(e)->lights_light = light;
    PS(e)->lights_ratio = 1.0f;
    // Disabling the renderer suppresses the particle entry and also the trails and lights
    // configured above. Removing the component in the second pass gives the same result.
    Component_SetEnabled(&app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER, 0);
    Submit();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(LightCount(), 0);
    Component_Remove(&app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER);
    Submit();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ParticleDrawTest, RenderModeFiveStillSubmitsTrailsAndLights) {
    const Entity e = MakeDrawn();
    // Render mode NONE drops the particle quads but still submits the trail entry and the lights.
    Renderer(e)->render_mode = PARTICLE_RENDER_NONE;
    PS(e)->trails_enabled = 1;
    PS(e)->trails_mode = 1;
    const Entity light = Entity_Create(&app);
    Component_Add(&app, light, KST_TYPE_TRANSFORM);
    Component_Add(&app, light, KST_TYPE_LIGHT2D);
    PS(e)->lights_enabled = 1;
    PS(e)->lights_light = light;
    PS(e)->lights_ratio = 1.0f;
    PS(e)->lights_random_distribution = 0;
    // Particle ids are needed for light selection.
    WithIds(e);
    Place(e, {ParticleAt(0.0f, 0.0f), ParticleAt(1.0f, 0.0f), ParticleAt(2.0f, 1.0f)});
    Submit();
    const std::vector<DrawEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].corners_form, 1);
    // The three particles form two trail segments. With a ratio of 1, each of the three gets a
    // light.
    EXPECT_EQ(entries[0].count, 2);
    EXPECT_EQ(entries[0].owner, e);
    EXPECT_EQ(LightCount(), 3);
    // a mesh-mode system without a mesh submits no particles
    Renderer(e)->render_mode = PARTICLE_RENDER_MESH;
    PS(e)->trails_enabled = 0;
    Submit();
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ParticleDrawTest, OutOfRangeModesDrawAsTheirDefaults) {
    const Entity e = MakeDrawn();
    Renderer(e)->render_mode = 9;
    Renderer(e)->sort_mode = 7;
    // An unknown sort mode falls back to youngest first. Ages 1, 3 and 2 give the draw order 0, 2,
    // 1.
    Place(e, {ParticleAt(0.0f, 0.0f, 1.0f, 1.0f), ParticleAt(1.0f, 0.0f, 1.0f, 3.0f), ParticleAt(2.0f, 0.0f, 1.0f, 2.0f)});
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    const ParticleSim* sim = Sim(e);
    EXPECT_EQ(sim->draw_order[0], 0);  // youngest first, like mode 2
    EXPECT_EQ(sim->draw_order[1], 2);
    EXPECT_EQ(sim->draw_order[2], 1);
    EXPECT_FLOAT_EQ(sim->quads[0].c0[0], 1.0f);  // a view-aligned billboard
}

// Sort mode, the age of each particle in ring order, and the expected draw order.
struct SortCase {
    int32_t mode;
    std::vector<float> ages;
    std::vector<int32_t> order;
};

class SortModes : public ParticleDrawTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortModes, OrderTheDraw) {
    const SortCase& c = GetParam();
    const Entity e = MakeDrawn();
    Renderer(e)->sort_mode = c.mode;
    std::vector<ParticleRecord> particles;
    // Particle k sits at x = k with size 1 and age ages[k].
    for (size_t k = 0; k < c.ages.size(); k++) particles.push_back(ParticleAt(float(k), 0.0f, 1.0f, c.ages[k]));
    Place(e, particles);
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    for (size_t d = 0; d < c.order.size(); d++) EXPECT_EQ(Sim(e)->draw_order[d], c.order[d]) << d;
}

// In mode 2 the ages 3, 1, 2, 1 put indices 1 and 3 first (age 1, ring order), then 2, then 0. In
// mode 3 the ages 1, 3, 2, 3 put indices 1 and 3 first (age 3), then 2, then 0. Mode 0 keeps ring
// order.
INSTANTIATE_TEST_SUITE_P(Submit, SortModes,
                         ::testing::Values(SortCase{0, {3, 1, 2}, {0, 1, 2}},
                                           SortCase{2, {3, 1, 2, 1}, {1, 3, 2, 0}},   // youngest first, ties in ring order
                                           SortCase{3, {1, 3, 2, 3}, {1, 3, 2, 0}},   // oldest first
                                           SortCase{1, {0, 0, 0}, {0, 1, 2}}));        // all at one depth

// Distance sorting draws the particle at z 5 before the one at z 1. A NaN depth goes to the end.
TEST_F(ParticleDrawTest, DistanceSortDrawsFarToNear) {
    const Entity e = MakeDrawn();
    Renderer(e)->sort_mode = 1;
    std::vector<ParticleRecord> particles = {ParticleAt(0, 0), ParticleAt(0, 0), ParticleAt(0, 0)};
    particles[0].position[2] = 1.0f;
    particles[1].position[2] = 5.0f;
    particles[2].position[2] = std::nanf("");  // drawn last
    Place(e, particles);
    Submit();
    EXPECT_EQ(Sim(e)->draw_order[0], 1);
    EXPECT_EQ(Sim(e)->draw_order[1], 0);
    EXPECT_EQ(Sim(e)->draw_order[2], 2);
}

// A playing system with no particles is culled by a unit sphere around its emitter. The test
// expects a sphere centred at 10.9, whose near edge is at 9.9, to count as visible, and one
// centred at 11.1, whose near edge is at 10.1, not to.
TEST_F(ParticleDrawTest, APlayingSystemWithoutParticlesIsSeenByItsEmitterPoint) {
    const Entity e = MakeDrawn(3.0f, 0.0f);
    ParticleSystem_Play(&app, e, 0);
    ParticleSim* sim = Sim(e);
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(sim->count, 0);
    sim->emitter_position[0] = 3.0f;
    sim->visible = 0;
    Submit();
    EXPECT_EQ(sim->visible, 1);
    EXPECT_TRUE(Entries().empty());
    sim->emitter_position[0] = 10.9f;  // the unit sphere still reaches into the view
    sim->visible = 0;
    Submit();
    EXPECT_EQ(sim->visible, 1);
    sim->emitter_position[0] = 11.1f;
    sim->visible = 0;
    Submit();
    EXPECT_EQ(sim->visible, 0);
}

// The camera velocity cache has 8 slots. Eight distinct cameras drawn in update 11 fill slots 0 to
// 7 in order.
TEST_F(ParticleDrawTest, TheNinthCameraTakesTheSlotOfTheUpdateCounter) {
    const Entity e = MakeDrawn();
    Place(e, {ParticleAt(0.0f, 0.0f)});
    ParticleState* ps = app.particles;
    ps->update_counter = 11;
    for (int k = 0; k < 8; k++) {
        view.camera_entity = Entity_Make(uint32_t(100 + k), 1);
        Submit();
    }
    for (int k = 0; k < 8; k++) EXPECT_EQ(ps->view_velocities[k].camera, Entity_Make(uint32_t(100 + k), 1));
    // the first camera moved by 2 units in one update of 0.5 s
    ps->update_counter = 12;
    // A stack Time with delta 0.5 is attached for this part and detached at the end.
    Time time{};
    time.delta = 0.5f;
    app.time = &time;
    view.camera_entity = Entity_Make(100, 1);
    view.camera_position[0] = 2.0f;
    Submit();
    // Camera 100 moved from x 0 to 2 during an update of 0.5 s, which is 4 units per second.
    EXPECT_FLOAT_EQ(ps->view_velocities[0].velocity[0], 4.0f);
    view.camera_position[0] = 3.0f;  // drawn again in the same update: kept
    Submit();
    // A second draw in the same update does not recompute the velocity, even though the camera
    // moved again.
    EXPECT_FLOAT_EQ(ps->view_velocities[0].velocity[0], 4.0f);
    view.camera_entity = Entity_Make(200, 1);
    Submit();
    // A ninth camera replaces the slot at update counter modulo 8, which is slot 4, and starts
    // with zero velocity.
    EXPECT_EQ(ps->view_velocities[12 % 8].camera, Entity_Make(200, 1));
    EXPECT_FLOAT_EQ(ps->view_velocities[12 % 8].velocity[0], 0.0f);
    app.time = nullptr;
}

TEST_F(ParticleDrawTest, ALightRatioOfAThirdSelectsEveryThirdId) {
    const Entity e = MakeDrawn();
    const Entity light_entity = Entity_Create(&app);
    Component_Add(&app, light_entity, KST_TYPE_TRANSFORM);
    Light2D* light = static_cast<Light2D*>(Component_Add(&app, light_entity, KST_TYPE_LIGHT2D));
    PS(e)->lights_enabled = 1;
    PS(e)->lights_light = light_entity;
    PS(e)->lights_ratio = 0.3f;
    PS(e)->lights_random_distribution = 0;
    WithIds(e);
    std::vector<ParticleRecord> particles;
    for (int k = 0; k < 10; k++) particles.push_back(ParticleAt(float(k), 0.0f));
    Place(e, particles);
    Submit();
    // Ten particles with ids 0 to 9 and a selection step of 3 give lights for ids 0, 3, 6 and 9.
    // Element 12 of each light's world matrix is its x, 3 * k.
    ASSERT_EQ(LightCount(), 4);  // ids 0, 3, 6, 9
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(Lights()[k].world[12], float(3 * k));
    for (int32_t j = 0; j < 10; j++) EXPECT_EQ(ParticleLight_Selected(PS(e), Sim(e), j, 3), j % 3 == 0) << j;
    // a ratio of 1 selects every particle until the maximum
    PS(e)->lights_ratio = 1.0f;
    // A ratio of 1 would select all 10 particles, but the maximum caps the light count at 6.
    PS(e)->lights_max = 6;
    Submit();
    EXPECT_EQ(LightCount(), 6);
    (void)light;
}

// Per-row inputs are the light type and three flags. The expected values are the matrix x scale,
// the intensity factor applied to the light's 2, and the output red channel.
struct LightCase {
    int32_t light_type;
    uint8_t use_color, size_range, alpha_intensity;
    float range_scale;  // expected radius and axis factor
    float intensity;
    float red;
};

class ParticleLights : public ::testing::TestWithParam<LightCase> {};

TEST_P(ParticleLights, ScaleTheLightByTheParticle) {
    const LightCase& c = GetParam();
    BareSystem b;
    b.ps.lights_use_particle_color = c.use_color;
    b.ps.lights_size_affects_range = c.size_range;
    b.ps.lights_alpha_affects_intensity = c.alpha_intensity;
    b.ps.lights_range_multiplier = MinMaxCurve_Constant(2.0f);
    b.ps.lights_intensity_multiplier = MinMaxCurve_Constant(3.0f);
    b.Start();
    const int32_t i = b.SpawnOne();
    // The birth size has a negative y and a large z, and the birth color has red 0.5 and alpha
    // 0.25.
    const float size[3] = {0.5f, -1.5f, 9.0f}, color[4] = {0.5f, 1.0f, 1.0f, 0.25f};
    memcpy(b.sim->birth_size[i], size, sizeof size);
    memcpy(b.sim->birth_color[i], color, sizeof color);
    Light2D light{};
    light.light_type = c.light_type;
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.intensity = 2.0f;
    light.inner_radius = 1.0f;
    light.outer_radius = 4.0f;
    float L[16] = {};
    L[0] = L[5] = L[10] = L[15] = 1.0f;
    // The light matrix is translated to x 50, yet the output matrix is expected at x 1. The
    // particle position at replaces that offset.
    L[12] = 50.0f;
    const float at[3] = {1.0f, 2.0f, 3.0f};
    Light2D out{};
    float matrix[16];
    ParticleLight_Make(&b.ps, b.sim, i, &light, L, at, &out, matrix);
    EXPECT_FLOAT_EQ(out.color[0], c.red);
    EXPECT_FLOAT_EQ(out.intensity, 2.0f * c.intensity);
    // The range multiplier is 2. When size affects range, it is multiplied by 1.5, the magnitude
    // of the negative y size, to give 3; the x size 0.5 and the z size 9 are not used. The outer
    // radius keeps the light's 4 to 1 ratio.
    const float range = c.size_range ? 2.0f * 1.5f : 2.0f;
    EXPECT_FLOAT_EQ(out.inner_radius, range);
    EXPECT_FLOAT_EQ(out.outer_radius, 4.0f * range);
    EXPECT_FLOAT_EQ(matrix[0], c.range_scale);
    EXPECT_FLOAT_EQ(matrix[12], 1.0f);
    EXPECT_FLOAT_EQ(matrix[14], 3.0f);
    EXPECT_FLOAT_EQ(matrix[15], 1.0f);
}

// A freeform light scales its axes by the full range of 3, a sprite light by 2, and a point light
// keeps an axis scale of 1. The alpha flag multiplies the intensity factor of 3 by the alpha 0.25.
INSTANTIATE_TEST_SUITE_P(Submit, ParticleLights,
                         ::testing::Values(LightCase{0, 1, 1, 1, 3.0f, 3.0f * 0.25f, 0.5f},   // freeform scales
                                           LightCase{1, 0, 0, 0, 2.0f, 3.0f, 1.0f},            // sprite scales
                                           LightCase{3, 1, 1, 0, 1.0f, 3.0f, 0.5f}));          // point keeps axes

TEST_F(ParticleDrawTest, TrailsAndMeshesAddTheirEntries) {
    const Entity e = MakeDrawn();
    PS(e)->trails_enabled = 1;
    PS(e)->trails_mode = 1;
    Renderer(e)->material = 3;
    Renderer(e)->trail_material = 5;
    Renderer(e)->unlit = 0;
    Place(e, {ParticleAt(0.0f, 0.0f), ParticleAt(2.0f, 0.0f), ParticleAt(4.0f, 0.0f)});
    Submit();
    const std::vector<DrawEntry> entries = Entries();
    // Particles and trails produce separate entries, each with its own material. The trail follows
    // the renderer's unlit setting and uses the corners form.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].material, 3);
    EXPECT_EQ(entries[1].material, 5);
    EXPECT_EQ(entries[1].unlit, 0);
    EXPECT_EQ(entries[0].corners_form, 0);
    EXPECT_EQ(entries[1].corners_form, 1);
    EXPECT_EQ(entries[1].count, 2);
    // trails sort just behind their particles
    EXPECT_NEAR(entries[1].sort_point[2] - entries[0].sort_point[2], 0.001f, 1e-6f);
}

// NaN and infinite positions, sizes and velocities pass through distance sorting, stretched quads
// and trails. The test passes as long as nothing crashes.
TEST_F(ParticleDrawTest, NaNPositionsAndSizesDoNotCrash) {
    const Entity e = MakeDrawn();
    Renderer(e)->sort_mode = 1;
    Renderer(e)->render_mode = PARTICLE_RENDER_STRETCHED;
    PS(e)->trails_enabled = 1;
    PS(e)->trails_mode = 1;
    std::vector<ParticleRecord> particles = {ParticleAt(0, 0), ParticleAt(1, 1), ParticleAt(2, 2)};
    particles[0].position[0] = std::nanf("");
    particles[1].start_size[1] = std::nanf("");
    particles[2].velocity[0] = INFINITY;
    Place(e, particles);
    Submit();
    SUCCEED();
}

TEST_F(ParticleDrawTest, SpritesNotInTheTableDropTheGeometry) {
    const Entity e = MakeDrawn();
    // A sprite handle absent from the sprite table drops the particle geometry entirely.
    Renderer(e)->sprite = 9999;
    Place(e, {ParticleAt(0.0f, 0.0f)});
    Submit();
    EXPECT_TRUE(Entries().empty());
    // a sheet in sprite mode with a missing sprite keeps the main rectangle
    Renderer(e)->sprite = 0;
    PS(e)->sheet_enabled = 1;
    PS(e)->sheet_mode = 1;
    PS(e)->sheet_sprite_count = 2;
    PS(e)->sheet_sprites[1] = 4242;
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    // The missing sheet sprite at frame 1 falls back to the full rectangle, so its width is 1.
    EXPECT_FLOAT_EQ(Sim(e)->sheet_uvs[1][2], 1.0f);
}

TEST_F(ParticleDrawTest, AGridSheetBuildsOneRectanglePerCellAndHugeGridsUseTheMainOne) {
    const Entity e = MakeDrawn();
    PS(e)->sheet_enabled = 1;
    PS(e)->sheet_tiles_x = 4;
    PS(e)->sheet_tiles_y = 2;
    Place(e, {ParticleAt(0.0f, 0.0f)});
    // Frame 6 on a 4 by 2 grid is column 6 % 4 = 2 and row 6 / 4 = 1. This gives a uv origin of
    // (0.5, 0.5) and a cell size of 0.25 by 0.5.
    Sim(e)->sheet_frame[0] = 6;
    Sim(e)->visual_modules_active = 1;
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_FLOAT_EQ(Sim(e)->quads[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(Sim(e)->quads[0].uv[1], 0.5f);
    EXPECT_FLOAT_EQ(Sim(e)->quads[0].uv[2], 0.25f);
    EXPECT_FLOAT_EQ(Sim(e)->quads[0].uv[3], 0.5f);
    // A grid of 2^20 by 2^20 cells is not built per cell and uses the main rectangle, which has
    // width 1.
    PS(e)->sheet_tiles_x = 1 << 20;
    PS(e)->sheet_tiles_y = 1 << 20;
    Submit();
    EXPECT_FLOAT_EQ(Sim(e)->quads[0].uv[2], 1.0f);
}

TEST_F(ParticleDrawTest, AGrowingParticleListBetweenViewsIsRebuilt) {
    const Entity e = MakeDrawn();
    Place(e, {ParticleAt(0.0f, 0.0f)});
    Submit();
    std::vector<ParticleRecord> many;
    // The list grows from 1 to 900 particles between two submissions, so the render buffers must
    // grow to at least 900.
    for (int k = 0; k < 900; k++) many.push_back(ParticleAt(float(k % 10), float(k / 100)));
    Place(e, many);
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].count, 900);
    EXPECT_GE(Sim(e)->render_capacity, 900);
}

TEST_F(ParticleDrawTest, WorkersBuildTheSameQuads) {
    const Entity e = MakeDrawn();
    PS(e)->max_particles = 20000;
    std::vector<ParticleRecord> many;
    for (int k = 0; k < 20000; k++) many.push_back(ParticleAt(float(k % 100) * 0.05f, float(k / 100) * 0.05f - 5.0f));
    Place(e, many);
    Renderer(e)->sort_mode = 1;
    Submit();
    const std::vector<SpriteInstance> serial(Sim(e)->quads, Sim(e)->quads + 20000);
    const float radius = Entries()[0].sphere_radius;
    // The serial pass with distance sorting is recorded first. With three workers the quads must
    // match byte for byte and the bounding radius must be the same.
    ASSERT_EQ(Test_StartWorkersForParticles(&app, 3), 1);
    Submit();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_FLOAT_EQ(Entries()[0].sphere_radius, radius);
    EXPECT_EQ(memcmp(serial.data(), Sim(e)->quads, serial.size() * sizeof(SpriteInstance)), 0);
}

TEST_F(ParticleDrawTest, ALoopingSystemWithAutomaticCullingAdvancesOnlyWhileDrawn) {
    const Entity e = MakeDrawn();
    PS(e)->culling_mode = PARTICLE_CULL_AUTOMATIC;
    PS(e)->looping = 1;
    PS(e)->emission_enabled = 1;
    ParticleSystem_Play(&app, e, 0);
    // Automatic culling lets a looping system advance only in updates that follow a draw.
    Particles_Update(&app, 0.1f, 0.1f);  // the first frame runs: a new record counts as seen
    const float t0 = ParticleSystem_Time(&app, e);
    Particles_Update(&app, 0.1f, 0.1f);  // nobody drew it
    EXPECT_FLOAT_EQ(ParticleSystem_Time(&app, e), t0);
    Submit();  // a camera sees it
    Particles_Update(&app, 0.1f, 0.1f);
    EXPECT_GT(ParticleSystem_Time(&app, e), t0);
    const float t1 = ParticleSystem_Time(&app, e);
    // Moving both the camera position and the view translation by 1000 puts the system outside the
    // view, so the next update leaves its time unchanged.
    view = ParticleOrthoView();
    view.camera_position[0] = -1000.0f;  // looking elsewhere
    view.view[12] = 1000.0f;
    Submit();
    Particles_Update(&app, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(ParticleSystem_Time(&app, e), t1);
}

}  // namespace

namespace {

TEST_F(ParticleDrawTest, MeshParticlesTurnScaleAndPlaceTheirInstances) {
    const int32_t mesh = Mesh_Find(&app, "Quad");
    if (!mesh) GTEST_SKIP() << "no built-in meshes";
    // The entity sits at x 1 and the particle at (0, 2) with size 2 and a rotation of 90 about z.
    // The matrix therefore has an x axis of (0, 2), a y axis of (-2, 0), a z scale of 2 and a
    // translation of (1, 2).
    const Entity e = MakeDrawn(1.0f, 0.0f);
    Renderer(e)->render_mode = PARTICLE_RENDER_MESH;
    Renderer(e)->mesh = mesh;
    ParticleRecord p = ParticleAt(0.0f, 2.0f, 2.0f);
    p.rotation[2] = 90.0f;
    p.start_color[1] = 0.5f;
    Place(e, {p});
    Submit();
    const std::vector<DrawEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, DRAW_ENTRY_MESH);
    EXPECT_EQ(entries[0].owner, e);
    const float* m = Sim(e)->mesh_matrices[0];
    EXPECT_NEAR(m[0], 0.0f, 1e-5f);  // x axis turned to +y, twice as long
    EXPECT_NEAR(m[1], 2.0f, 1e-5f);
    EXPECT_NEAR(m[4], -2.0f, 1e-5f);
    EXPECT_NEAR(m[10], 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m[12], 1.0f);
    EXPECT_FLOAT_EQ(m[13], 2.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
    EXPECT_FLOAT_EQ(Sim(e)->mesh_colors[0][1], 0.5f);
}

}  // namespace
