// Simulation records: lookup by entity with the generation rule, the ring's
// resize, unroll and compaction, the random generator, and the component's
// field table with its defaults.
#include "particle_fixture.h"

#include <cmath>
#include <set>

namespace {

// Marks each slot with its own index in the age stream.
void MarkSlots(ParticleSim* sim) {
    // Storing each slot's own index as its age lets a test see where every slot ended up after the
    // ring is moved.
    for (int32_t i = 0; i < sim->capacity; i++) sim->age[i] = float(i);
}

// With head 90 and count 80 in 100 slots, the live ring is slots 90..99 and then 0..69; shrinking
// to 50 keeps the oldest 50 in ring order (90..99, then 0..39), unrolls the head to 0 and clips
// the count to 50.
TEST(ParticleRecords, ReserveKeepsTheOldestInRingOrder) {
    BareSystem bare;
    ParticleSim* sim = bare.sim;
    ASSERT_EQ(Reserve(sim, 100), 1);
    MarkSlots(sim);
    sim->head = 90;
    sim->count = 80;
    ASSERT_EQ(Reserve(sim, 50), 1);
    EXPECT_EQ(sim->capacity, 50);
    EXPECT_EQ(sim->count, 50);
    EXPECT_EQ(sim->head, 0);
    for (int32_t k = 0; k < 50; k++) EXPECT_EQ(sim->age[k], float(k < 10 ? 90 + k : k - 10)) << k;
    // Growing keeps everything, in order.
    ASSERT_EQ(Reserve(sim, 200), 1);
    EXPECT_EQ(sim->count, 50);
    EXPECT_EQ(sim->age[0], 90.0f);
    EXPECT_EQ(sim->age[49], 39.0f);
    // A zero capacity is refused with 0 and the 200 slots stay as they were.
    EXPECT_EQ(Reserve(sim, 0), 0);
    EXPECT_EQ(sim->capacity, 200);
}

// Ring of 6 starting at slot 7 (7, 8, 9, 0, 1, 2); removing marked slots 8 and 1 leaves 7, 9, 0, 2
// packed from slot 0, and every mark in all 10 slots is cleared afterwards.
TEST(ParticleRecords, UnrollAndCompactionKeepRingOrder) {
    BareSystem bare;
    ParticleSim* sim = bare.sim;
    ASSERT_EQ(Reserve(sim, 10), 1);
    MarkSlots(sim);
    sim->head = 7;
    sim->count = 6;  // slots 7, 8, 9, 0, 1, 2
    // CompactDead reads the marks over scratch_capacity slots, so the buffer and that capacity are
    // set up together by hand.
    sim->removal_mark = static_cast<uint8_t*>(calloc(10, 1));
    sim->scratch_capacity = 10;
    sim->removal_mark[8] = 1;  // the second oldest
    sim->removal_mark[1] = 1;  // the fifth
    CompactDead(sim);
    EXPECT_EQ(sim->head, 0);
    ASSERT_EQ(sim->count, 4);
    const float expected[4] = {7, 9, 0, 2};
    for (int k = 0; k < 4; k++) EXPECT_EQ(sim->age[k], expected[k]) << k;
    for (int k = 0; k < 10; k++) EXPECT_EQ(sim->removal_mark[k], 0) << k;
}

// The five stream case sets birth_sub_state; the four stream case leaves it null, so unrolling
// must skip an absent stream.
TEST(ParticleRecords, UnrollRotatesEveryOptionalAndScratchStream) {
    // With all five optional streams, or four of them, besides the removal
    // mark and the trigger exit bits: every stream moves with the particles.
    for (int optional : {5, 4}) {
        SCOPED_TRACE(optional);
        BareSystem bare;
        ParticleSim* sim = bare.sim;
        ASSERT_EQ(Reserve(sim, 10), 1);
        sim->trigger_state = static_cast<uint8_t*>(malloc(10));
        sim->trail_slot = static_cast<int32_t*>(malloc(10 * sizeof(int32_t)));
        sim->particle_id = static_cast<int32_t*>(malloc(10 * sizeof(int32_t)));
        sim->ribbon_group = static_cast<uint32_t*>(malloc(10 * sizeof(uint32_t)));
        // Each particle holds 16 floats here; only the last is marked, which is enough to see the
        // whole row move.
        if (optional == 5) sim->birth_sub_state = static_cast<float(*)[16]>(calloc(10, sizeof *sim->birth_sub_state));
        sim->removal_mark = static_cast<uint8_t*>(malloc(10));
        sim->trigger_exit_bits = static_cast<uint8_t*>(malloc(10));
        sim->scratch_capacity = 10;
        MarkSlots(sim);
        for (int32_t i = 0; i < 10; i++) {
            sim->trigger_state[i] = uint8_t(i);
            sim->trail_slot[i] = sim->particle_id[i] = i;
            sim->ribbon_group[i] = uint32_t(i);
            if (sim->birth_sub_state) sim->birth_sub_state[i][15] = float(i);
            sim->removal_mark[i] = uint8_t(i);
            sim->trigger_exit_bits[i] = uint8_t(i);
        }
        sim->head = 7;
        sim->count = 6;
        // Unrolling rotates all 10 slots, not only the 6 live ones, so slot k afterwards holds
        // what slot (k + 7) mod 10 held, e.g. slot 0 gets slot 7.
        ASSERT_EQ(SimUnroll(sim), 1);
        EXPECT_EQ(sim->head, 0);
        for (int32_t k = 0; k < 10; k++) {
            const int32_t was = (k + 7) % 10;
            EXPECT_EQ(sim->age[k], float(was)) << k;
            EXPECT_EQ(sim->trigger_state[k], was) << k;
            EXPECT_EQ(sim->trail_slot[k], was) << k;
            EXPECT_EQ(sim->particle_id[k], was) << k;
            EXPECT_EQ(sim->ribbon_group[k], uint32_t(was)) << k;
            if (sim->birth_sub_state) {
                EXPECT_EQ(sim->birth_sub_state[k][15], float(was)) << k;
            }
            EXPECT_EQ(sim->removal_mark[k], was) << k;
            EXPECT_EQ(sim->trigger_exit_bits[k], was) << k;
        }
    }
}

// Neither 0 nor the all-ones 32-bit value gets a record even when creation is asked, and no table
// is made for them.
TEST(ParticleRecords, StaleGenerationsAreFreedAndLowValuesNeverGetARecord) {
    App app{};
    EXPECT_EQ(SimOf(&app, 0, 1), nullptr);
    EXPECT_EQ(SimOf(&app, 0xFFFFFFFFull, 1), nullptr);
    EXPECT_EQ(app.particles, nullptr);

    // A created record starts visible; a lookup without creation returns the same pointer, and the
    // table holds at least 64 entries.
    ParticleSim* old = SimOf(&app, Entity_Make(5, 1), 1);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->visible, 1);
    EXPECT_EQ(SimOf(&app, Entity_Make(5, 1), 0), old);
    EXPECT_GE(app.particles->sim_capacity, 64);
    // Looking up index 5 with generation 2 finds only the generation 1 record, frees it and
    // returns null, so the system count drops to 0.
    EXPECT_EQ(SimOf(&app, Entity_Make(5, 2), 0), nullptr) << "a newer generation finds no record";
    EXPECT_EQ(Particles_SystemCount(&app), 0) << "the stale record is freed";
    ParticleSim* fresh = SimOf(&app, Entity_Make(5, 2), 1);
    ASSERT_NE(fresh, nullptr);
    // A new record's generator state comes from its index: 5 x 0x9E3779B9 wrapped to 32 bits, XOR
    // 0x12345678.
    EXPECT_EQ(fresh->random_state, (5u * 0x9E3779B9u) ^ 0x12345678u);
    EXPECT_EQ(Particles_SystemCount(&app), 1);

    // Index 300 lies past the first table, so the table grows to at least 301 entries.
    ASSERT_NE(SimOf(&app, Entity_Make(300, 1), 1), nullptr);
    EXPECT_GE(app.particles->sim_capacity, 301);
    EXPECT_EQ(Particles_SystemCount(&app), 2);
    // Clearing the world frees every record and the table, leaving app.particles null.
    Particles_ClearWorld(&app);
    EXPECT_EQ(app.particles, nullptr);
    EXPECT_EQ(Particles_SystemCount(&app), 0);
}

// These checks use exact equality, so any change to the generator arithmetic shows up as a
// failure, not as drift.
TEST(ParticleRecords, GeneratorAndHashFollowTheirArithmetic) {
    uint32_t state = 0;
    EXPECT_EQ(Rand01(&state), 0.31659353f);
    EXPECT_EQ(state, 0x510C4619u);
    // The per-particle hash is the curve helpers' own.
    const MinMaxCurve two = {MINMAX_CURVE_TWO_CONSTANTS, 0.0f, 1.0f, 1.0f, {}, {}};
    // For a two-constant curve, MM's random part must match MinMax_RandomFraction called with the
    // same seed and second argument.
    EXPECT_EQ(MM(&two, 0.0f, 12345u, 61u), MinMax_RandomFraction(12345u, 61u));
}

// Column-major 4x4: columns (0, 2, 0), (-3, 0, 0), a zero column, and translation (4, 5, 6); each
// axis is its column normalized and each scale is the column length, e.g. (-3, 0, 0) gives axis
// (-1, 0, 0) and scale 3.
TEST(ParticleRecords, DecomposeSplitsTranslationAxesAndScale) {
    const float m[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6, 1};
    float position[3], axes[3][3], scale[3];
    Decompose(m, position, axes, scale);
    EXPECT_EQ(position[0], 4.0f);
    EXPECT_EQ(position[2], 6.0f);
    EXPECT_EQ(axes[0][1], 1.0f);
    EXPECT_EQ(axes[1][0], -1.0f);
    EXPECT_EQ(axes[2][2], 1.0f) << "a zero column gives its unit axis";
    EXPECT_EQ(scale[0], 2.0f);
    EXPECT_EQ(scale[1], 3.0f);
    EXPECT_EQ(scale[2], 0.0f);
}

// ---- the component ----

const KST_FieldDesc* Field(const char* name) {
    // Linear search by exact name; returns null when no entry matches.
    for (int32_t i = 0; i < particle_system_field_count; i++)
        if (strcmp(particle_system_fields[i].name, name) == 0) return &particle_system_fields[i];
    return nullptr;
}

// The table must have 340 entries matching the descriptor, and the descriptor size must equal the
// record; each name is unique and each field's offset plus kind size fits inside the record.
TEST(ParticleSystemComponent, FieldTableHasEveryFieldOnceInsideTheRecord) {
    EXPECT_EQ(particle_system_field_count, 340);
    EXPECT_EQ(particle_system_desc.field_count, 340);
    EXPECT_EQ(particle_system_desc.size, sizeof(ParticleSystem));
    std::set<std::string> names;
    for (int32_t i = 0; i < particle_system_field_count; i++) {
        const KST_FieldDesc& f = particle_system_fields[i];
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_LE(f.offset + Field_KindSize(f.kind), sizeof(ParticleSystem)) << f.name;
    }
    // Spot checks of the last entries of the indexed groups, so a shortened group is caught by
    // name.
    for (const char* name : {"burst7_probability", "sub7_probability", "sheet_sprite15", "custom1_color",
                             "collision_plane7", "trigger_collider7", "external_list7", "trails_attach_ribbons_to_transform"})
        EXPECT_NE(Field(name), nullptr) << name;
}

// The defaults as text: each value read through its field-table entry.
std::string DefaultText(const ParticleSystem& ps, const char* name) {
    // The words "missing" and "kind" stand apart from any printed value, so a failure says whether
    // the name or the kind is unhandled.
    const KST_FieldDesc* f = Field(name);
    if (!f) return "missing";
    // Each value is read straight from the record at the table's offset, which also checks that
    // the offset points at the field OnAdd filled.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&ps) + f->offset;
    char text[2048];
    switch (f->kind) {
        case FIELD_FLOAT: snprintf(text, sizeof text, "%g", *reinterpret_cast<const float*>(at)); break;
        case FIELD_FLOAT2: {
            const float* v = reinterpret_cast<const float*>(at);
            snprintf(text, sizeof text, "%g %g", v[0], v[1]);
            break;
        }
        case FIELD_FLOAT3: {
            const float* v = reinterpret_cast<const float*>(at);
            snprintf(text, sizeof text, "%g %g %g", v[0], v[1], v[2]);
            break;
        }
        // A bool is printed from its first byte only.
        case FIELD_BOOL: snprintf(text, sizeof text, "%d", *at); break;
        case FIELD_INT: snprintf(text, sizeof text, "%d", *reinterpret_cast<const int32_t*>(at)); break;
        case FIELD_UINT: snprintf(text, sizeof text, "%u", *reinterpret_cast<const uint32_t*>(at)); break;
        case FIELD_ENTITY:
        // Entity and sprite fields print 0 only when their first four bytes are all zero; any set
        // bit prints nonzero.
        case FIELD_SPRITE: snprintf(text, sizeof text, "%d", at[0] | at[1] | at[2] | at[3]); break;
        case FIELD_MINMAX_CURVE:
            MinMaxCurve_ToText(reinterpret_cast<const MinMaxCurve*>(at), text, sizeof text);
            break;
        case FIELD_MINMAX_GRADIENT:
            MinMaxGradient_ToText(reinterpret_cast<const MinMaxGradient*>(at), text, sizeof text);
            break;
        default: return "kind";
    }
    return text;
}

std::string CurveText(const MinMaxCurve& c) {
    char text[2048];
    MinMaxCurve_ToText(&c, text, sizeof text);
    return text;
}

// The gradient is taken by value so its mode can be set, letting one colour be rendered as mode 0
// or mode 1 text.
std::string GradientText(MinMaxGradient g, int32_t mode) {
    g.mode = mode;
    char text[2048];
    MinMaxGradient_ToText(&g, text, sizeof text);
    return text;
}

// The record is zeroed first so every expected value must come from OnAdd, which runs here without
// an app.
TEST(ParticleSystemComponent, OnAddFillsTheDefaults) {
    ParticleSystem ps;
    memset(&ps, 0, sizeof ps);
    ParticleSystem_OnAdd(nullptr, &ps, 0);
    // Expected curve and gradient texts come from the same helpers and text writers, so the
    // comparison does not depend on the text format.
    const std::string c0 = CurveText(MinMaxCurve_Constant(0)), c1 = CurveText(MinMaxCurve_Constant(1));
    const std::string ramp0 = CurveText(ParticleCurve_Default(0)), ramp_neg = CurveText(ParticleCurve_Default(-1));
    const MinMaxGradient white = MinMaxGradient_Color(1, 1, 1, 1);
    // White as mode 0 is the expected start and custom colour; white as mode 1 is the expected
    // colour-over-lifetime and colour-by-speed gradient.
    const std::string colour_white = GradientText(white, 0), gradient_white = GradientText(white, 1);
    const struct {
        const char* field;
        std::string value;
    } cases[] = {
        {"duration", "5"}, {"looping", "1"}, {"prewarm", "0"}, {"play_on_awake", "1"}, {"auto_random_seed", "1"},
        {"random_seed", "0"}, {"start_delay", c0}, {"start_lifetime", CurveText(MinMaxCurve_Constant(5))},
        {"start_speed", CurveText(MinMaxCurve_Constant(5))}, {"start_size", c1}, {"start_size_z", c1},
        {"start_rotation_y", c0}, {"flip_rotation", "0"}, {"start_color", colour_white}, {"gravity_modifier", c0},
        {"simulation_space", "0"}, {"custom_simulation_space", "0"}, {"simulation_speed", "1"},
        {"delta_time", "0"}, {"scaling_mode", "1"}, {"max_particles", "1000"}, {"emitter_velocity_mode", "1"},
        {"stop_action", "0"}, {"culling_mode", "0"}, {"ring_buffer_mode", "0"}, {"ring_buffer_loop_range", "0 1"},
        {"emission_enabled", "1"}, {"rate_over_time", CurveText(MinMaxCurve_Constant(10))},
        {"rate_over_distance", c0}, {"burst_count", "0"}, {"burst0_time", "0"},
        {"burst7_count", CurveText(MinMaxCurve_Constant(30))}, {"burst3_cycles", "1"}, {"burst5_interval", "0.01"},
        {"burst7_probability", "1"}, {"shape_enabled", "1"}, {"shape_type", "2"}, {"radius", "1"},
        {"radius_thickness", "1"}, {"angle", "25"}, {"arc", "360"}, {"arc_speed", c1}, {"length", "5"},
        {"box_thickness", "0 0 0"}, {"donut_radius", "0.2"}, {"shape_scale", "1 1 1"}, {"shape_position", "0 0 0"},
        {"velocity_enabled", "0"}, {"velocity_x", c0}, {"radial", c0}, {"speed_modifier", c1},
        {"limit_speed", c1}, {"limit_z", c1}, {"dampen", "0"}, {"drag", c0}, {"drag_multiply_by_size", "1"},
        {"drag_multiply_by_velocity", "1"}, {"inherit_mode", "0"}, {"inherit_multiplier", c0},
        {"lifetime_by_speed", c1}, {"lifetime_by_speed_range", "0 1"}, {"force_y", c0},
        {"color_over_lifetime", gradient_white}, {"color_by_speed", gradient_white}, {"size_x", ramp0},
        {"size_by_speed_z", ramp0}, {"rotation_x", c0}, {"rotation_z", CurveText(MinMaxCurve_Constant(45))},
        {"rotation_by_speed_z", CurveText(MinMaxCurve_Constant(45))}, {"rotation_by_speed_range", "0 1"},
        {"noise_strength_y", c1}, {"noise_frequency", "0.5"}, {"noise_damping", "1"}, {"noise_octaves", "1"},
        {"noise_octave_multiplier", "0.5"}, {"noise_octave_scale", "2"}, {"noise_quality", "2"},
        {"noise_remap_x", ramp_neg}, {"noise_position_amount", c1}, {"noise_size_amount", c0},
        {"sheet_tiles_x", "1"}, {"sheet_tiles_y", "1"}, {"sheet_frame_over_time", ramp0},
        {"sheet_start_frame", c0}, {"sheet_cycles", "1"}, {"sheet_fps", "30"}, {"sheet_speed_range", "0 1"},
        {"sheet_sprite_count", "0"}, {"custom0_mode", "0"}, {"custom1_components", "1"}, {"custom1_w", c0},
        {"custom0_color", colour_white}, {"collision_bounce", c1}, {"collision_dampen", c0},
        {"collision_max_kill_speed", "10000"}, {"collision_radius_scale", "1"}, {"collision_voxel_size", "0.5"},
        {"collision_collides_with", "4294967295"}, {"collision_max_shapes", "256"},
        {"collision_enable_dynamic", "1"}, {"collision_force_by_size", "1"}, {"trigger_enter", "2"},
        {"trigger_inside", "0"}, {"trigger_radius_scale", "1"}, {"sub_count", "0"}, {"sub4_probability", "1"},
        {"sub2_type", "0"}, {"external_multiplier", c1}, {"external_filter", "0"}, {"lights_ratio", "0"},
        {"lights_random_distribution", "1"}, {"lights_alpha_affects_intensity", "1"},
        {"lights_intensity_multiplier", c1}, {"lights_max", "20"}, {"trails_ratio", "1"}, {"trails_lifetime", c1},
        {"trails_min_vertex_distance", "0.2"}, {"trails_die_with_particles", "1"},
        {"trails_size_affects_width", "1"}, {"trails_size_affects_lifetime", "0"},
        {"trails_inherit_particle_color", "1"}, {"trails_color_over_trail", colour_white},
        {"trails_width_over_trail", c1}, {"trails_ribbon_count", "1"},
    };
    // Each mismatch is reported with its field name, and absent fields show up as "missing".
    for (const auto& c : cases) EXPECT_EQ(DefaultText(ps, c.field), c.value) << c.field;
}

}  // namespace
