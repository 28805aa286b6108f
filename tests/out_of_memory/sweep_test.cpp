// Memory running out anywhere in a frame, a load or a build is handled by the
// rule of the step it hits: the step is refused or cut short, and nothing is
// thrown out of the engine.
#include "tests/out_of_memory/oom_sweep.h"

// Each row runs with each kind of failing allocation, at most max_points
// sampled points each: the points of a row are its share of about a minute.
static const OomCaseRow kCases[] = {
    {"activation", OomCase_Activation, 140},
    {"tile objects", OomCase_TileObjects, 120},
    {"scene load", OomCase_SceneLoad, 90},
    {"bodies", OomCase_PhysicsBodies, 100},
    {"confined camera", OomCase_ConfinedCamera, 70},
    {"tweens", OomCase_Tweens, 400},
    {"director", OomCase_Director, 90},
    {"navigation build", OomCase_NavigationBuild, 80},
    {"carving agents", OomCase_CarvingAgents, 70},
    {"sprite shapes", OomCase_SpriteShapes, 40},
    {"assets start", OomCase_AssetsStart, 25},
    {"text", OomCase_Text, 30},
    {"table", OomCase_Table, 60},
    {"physics tables", OomCase_PhysicsTables, 150},
    {"target group", OomCase_TargetGroup, 100},
    {"sprite resolver", OomCase_SpriteResolver, 40},
    {"psd texture", OomCase_PsdTexture, 100},
    {"saves", OomCase_Saves, 120},
    {"tile save", OomCase_TileSave, 100},
    {"scene text", OomCase_SceneText, 150},
    {"online", OomCase_Online, 80},
    {"render helpers", OomCase_RenderHelpers, 50},
};

// Each case with each kind of failing allocation, as an entry of its own.
class OutOfMemory : public ::testing::TestWithParam<std::tuple<OomCaseRow, const OomKind*>> {};

TEST_P(OutOfMemory, NothingEscapesAndLaterFramesRun) {
    Oom_Sweep(std::get<0>(GetParam()), *std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(&kOomNew, &kOomMalloc)),
                         [](const ::testing::TestParamInfo<OutOfMemory::ParamType>& info) {
                             std::string name;
                             for (const char* p = std::get<0>(info.param).name; *p; p++) name += isalnum(*p) ? *p : '_';
                             return name + (std::get<1>(info.param) == &kOomNew ? "_new" : "_malloc");
                         });
