#pragma once
// The out-of-memory sweep: a case builds a world with memory to spare, then
// does its work (loads, builds, frames) once to count the allocations it
// makes, and again from scratch with each of them (or an even sample) failing
// in turn. No exception may leave the engine, and with memory back the
// world goes on: later frames run and what the case checks still holds.
// Every case is swept twice: once failing operator new (it throws), once
// failing the program's own malloc, calloc and realloc (they return null).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>

#include "core/app.h"

class OomCase {
public:
    virtual ~OomCase() = default;
    // Builds the case's world. Runs with memory to spare; gtest assertions stop the case.
    virtual void SetUp() = 0;
    // The work under test; one allocation in it fails.
    virtual void Work() = 0;
    // Memory is back: later frames run and the case's expectations hold.
    virtual void After() = 0;
    // Frees what SetUp made (and whatever the work left).
    virtual void TearDown() = 0;
};

struct OomCaseRow {
    const char* name;
    std::unique_ptr<OomCase> (*make)();
    // Allocation points tried at most; a case with more is sampled evenly.
    int32_t max_points;
};

inline void PrintTo(const OomCaseRow& row, std::ostream* out) { *out << row.name; }

// How the failing allocation is made: each kind counts and fails its own calls.
struct OomKind {
    const char* name;
    void (*fail)(int64_t nth);
    int64_t (*count)();
};
extern const OomKind kOomNew, kOomMalloc;
inline void PrintTo(const OomKind* kind, std::ostream* out) { *out << kind->name; }

// An engine context without a window or GPU device: time, the asset database
// on a scratch folder, the world (and every subsystem its update reaches,
// made on first use), optionally the renderer and job workers. Stop tears
// down whatever the run created, in the player's own order.
class OomEngine {
public:
    App app{};
    std::filesystem::path root;

    // 1 when the context is up.
    int Start(const char* name, int workers, int renderer);
    // One world update of `seconds` of game time, with the world matrices and
    // the job frame after it, as the frame loop runs them.
    void Frame(float seconds = 1.0f / 60.0f);
    void Frames(int count, float seconds = 1.0f / 60.0f);
    void Stop();

private:
    uint64_t counter_ = 0;
};

// Runs one case through the sweep with allocations of one kind failing (its
// own gtest failures name the case and the allocation that failed).
void Oom_Sweep(const OomCaseRow& row, const OomKind& kind);

// The cases, each in its subsystem's file.
std::unique_ptr<OomCase> OomCase_Activation();
std::unique_ptr<OomCase> OomCase_TileObjects();
std::unique_ptr<OomCase> OomCase_SceneLoad();
std::unique_ptr<OomCase> OomCase_PhysicsBodies();
std::unique_ptr<OomCase> OomCase_ConfinedCamera();
std::unique_ptr<OomCase> OomCase_Tweens();
std::unique_ptr<OomCase> OomCase_Director();
std::unique_ptr<OomCase> OomCase_NavigationBuild();
std::unique_ptr<OomCase> OomCase_CarvingAgents();
std::unique_ptr<OomCase> OomCase_SpriteShapes();
std::unique_ptr<OomCase> OomCase_AssetsStart();
std::unique_ptr<OomCase> OomCase_Text();
std::unique_ptr<OomCase> OomCase_Table();
std::unique_ptr<OomCase> OomCase_PhysicsTables();
std::unique_ptr<OomCase> OomCase_TargetGroup();
std::unique_ptr<OomCase> OomCase_SpriteResolver();
std::unique_ptr<OomCase> OomCase_PsdTexture();
std::unique_ptr<OomCase> OomCase_Saves();
std::unique_ptr<OomCase> OomCase_TileSave();
std::unique_ptr<OomCase> OomCase_SceneText();
std::unique_ptr<OomCase> OomCase_Online();
std::unique_ptr<OomCase> OomCase_RenderHelpers();
