// Memory running out anywhere in a frame, a load or a build is handled by the
// rule of the step it hits: the step is refused or cut short, and nothing is
// thrown out of the engine.
#include "tests/out_of_memory/oom_sweep.h"

static const OomCaseRow kCases[] = {
    {"activation", OomCase_Activation, 400},
    {"tile objects", OomCase_TileObjects, 400},
    {"scene load", OomCase_SceneLoad, 400},
    {"bodies", OomCase_PhysicsBodies, 100},
    {"confined camera", OomCase_ConfinedCamera, 200},
    {"tweens", OomCase_Tweens, 400},
    {"director", OomCase_Director, 400},
    {"navigation build", OomCase_NavigationBuild, 300},
    {"carving agents", OomCase_CarvingAgents, 250},
    {"sprite shapes", OomCase_SpriteShapes, 100},
    {"assets start", OomCase_AssetsStart, 100},
    {"text", OomCase_Text, 120},
    {"table", OomCase_Table, 100},
};

class OutOfMemory : public ::testing::TestWithParam<OomCaseRow> {};

TEST_P(OutOfMemory, NothingEscapesAndLaterFramesRun) { Oom_Sweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OomCaseRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) name += isalnum(*p) ? *p : '_';
                             return name;
                         });
