// Render helpers that build their results in working memory: the built-in
// film grain patterns and the light casters' radix sort, checked against the
// comparison sort.
#include <cstring>
#include <vector>

#include "render/lighting/light2d.h"
#include "render/post/grading/color_grading.h"
#include "tests/out_of_memory/oom_sweep.h"

namespace {

class RenderHelpersCase : public OomCase {
    OomEngine engine;
    std::vector<uint8_t> grain[GRAIN_BUILT_IN_TYPES];
    // The work's pattern buffer, made beforehand: the work allocates nothing of its own.
    std::vector<uint8_t> pixels;

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("render_helpers", 0, 0), 1);
        for (int type = 0; type < GRAIN_BUILT_IN_TYPES; type++) {
            grain[type].resize(size_t(GRAIN_SIZE) * GRAIN_SIZE * 4);
            ASSERT_EQ(Grain_Pixels(type, grain[type].data()), 1);
        }
        pixels.resize(size_t(GRAIN_SIZE) * GRAIN_SIZE * 4);
    }
    void Work() override {
        for (int type = 0; type < GRAIN_BUILT_IN_TYPES; type += 3) Grain_Pixels(type, pixels.data());
        for (uint32_t seed = 1; seed <= 3; seed++) Render_DebugCasterSortCheck(&engine.app, seed, 300, int(seed % 2));
    }
    void After() override {
        for (int type = 0; type < GRAIN_BUILT_IN_TYPES; type += 3) {
            ASSERT_EQ(Grain_Pixels(type, pixels.data()), 1);
            EXPECT_EQ(memcmp(pixels.data(), grain[type].data(), pixels.size()), 0) << "the same pattern, type " << type;
        }
        for (uint32_t seed = 1; seed <= 3; seed++)
            EXPECT_EQ(Render_DebugCasterSortCheck(&engine.app, seed, 300, int(seed % 2)), 1) << seed;
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_RenderHelpers() { return std::make_unique<RenderHelpersCase>(); }
