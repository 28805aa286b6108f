#pragma once
// Particle systems: the frame update, the teardown and the scripting
// interface of ParticleSystem components. Every call takes the engine context
// first and does nothing (answering its failure value) without it or for a
// dead entity. Calls with a `children` flag apply to the entity's system and,
// when the flag is set, to every system of its Transform subtree (pre-order).
// Main thread only, never while the world's particle update runs.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct ParticleCollisionEvent;  // particle_sim.h: contact position, normal, incoming velocity, collider
struct RenderList;
struct RenderView;

// Adds the draw entries of the particle systems the view sees to the list.
void Particles_SubmitView(App* app, const RenderView* view, RenderList* list);
// One frame of every system (the world update calls it after the sprite shapes).
void Particles_Update(App* app, float delta_time, float unscaled_delta_time);
// Frees every simulation record and the particle state (world shutdown).
void Particles_ClearWorld(App* app);
// Simulation records in existence.
int32_t Particles_SystemCount(App* app);

// The caller's view of one particle, all 32-bit members.
struct ParticleRecord {
    float position[3];
    float velocity[3];
    float rotation[3];        // degrees
    float start_size[3];
    float start_color[4];
    float start_lifetime;
    float remaining_lifetime;
    uint32_t random_seed;
    float size[3];            // current
    float color[4];           // current
};

// Resumes a paused system, leaves a running one alone, otherwise starts a new
// run (keeping the particles), prewarmed when looping with prewarm.
void ParticleSystem_Play(App* app, Entity entity, int children);
void ParticleSystem_Pause(App* app, Entity entity, int children);
// Stops emitting; behaviour 1 also removes every particle at once.
void ParticleSystem_Stop(App* app, Entity entity, int children, int32_t behaviour);
void ParticleSystem_Clear(App* app, Entity entity, int children);
// Fast-forwards by `time` seconds in steps of at most 1/60 s (restarting first
// when asked or when not playing) and leaves the system paused.
void ParticleSystem_Simulate(App* app, Entity entity, float time, int children, int32_t restart);
// Emits `count` particles at once.
void ParticleSystem_Emit(App* app, Entity entity, int32_t count);

int32_t ParticleSystem_IsAlive(App* app, Entity entity);
int32_t ParticleSystem_IsPlaying(App* app, Entity entity);
int32_t ParticleSystem_IsPaused(App* app, Entity entity);
int32_t ParticleSystem_IsStopped(App* app, Entity entity);
int32_t ParticleSystem_ParticleCount(App* app, Entity entity);
float ParticleSystem_Time(App* app, Entity entity);

// The live particles oldest first, at most `capacity`; returns how many.
int32_t ParticleSystem_GetParticles(App* app, Entity entity, ParticleRecord* out, int32_t capacity);
// Replaces every particle with the first min(max particles, n) records.
void ParticleSystem_SetParticles(App* app, Entity entity, const ParticleRecord* particles, int32_t n);
// Custom data stream 0 or 1 of each live particle (oldest first) as float4.
int32_t ParticleSystem_GetCustomData(App* app, Entity entity, int32_t stream, float (*out)[4], int32_t capacity);

// Collision events of the last step against `collider` (0: all), in
// recording order: copies up to max into out and returns how many matched.
int32_t ParticleSystem_GetCollisionEvents(App* app, Entity entity, Entity collider, ParticleCollisionEvent* out,
                                          int32_t max);
// Trigger lists: 0 inside, 1 outside, 2 enter, 3 exit. Get copies up to max
// particles of the list and returns its length; Set rewrites those particles
// (a remaining lifetime of 0 or less removes one, which empties the lists).
int32_t ParticleSystem_GetTriggerParticles(App* app, Entity entity, int32_t list, ParticleRecord* out, int32_t max);
void ParticleSystem_SetTriggerParticles(App* app, Entity entity, int32_t list, const ParticleRecord* records,
                                        int32_t n);
// The trigger colliders behind entry `index` of a list, by the system's
// collider query (1 the first, 2 all); returns how many there are.
int32_t ParticleSystem_GetTriggerColliders(App* app, Entity entity, int32_t list, int32_t index, Entity* out,
                                           int32_t max);
// Fires sub-emitter slot `slot` at once for the given particles (null: every
// live particle of the system).
void ParticleSystem_TriggerSubEmitter(App* app, Entity entity, uint32_t slot, const ParticleRecord* particles,
                                      int32_t n);
