// The golden run: a scene of nine particle systems (fixed seeds, circle and
// cone shapes, gravity, velocity, limit, rotation and noise modules, a static
// floor to collide with, a trigger, a force field and a death sub-emitter)
// loaded through the scene loader and run for 120 frames of the world update
// at a fixed step. The dumped particles must match the golden file bit for
// bit, with no job workers and with several (the systems then step in
// parallel).
// KST_UPDATE_GOLDEN=1 rewrites the golden file.
#include "particle_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "world/scene/scene_build.h"

namespace {

const std::string kScene = Test_SourcePath("/tests/particles/data/golden.kstscene");
const std::string kGolden = Test_SourcePath("/tests/particles/data/golden_particles.txt");

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

class GoldenRun : public ParticleTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // Every system's particles after the run, by entity name, as float bits.
    std::string Run() {
        if (GetParam() > 0) StartJobs(GetParam());
        char error[256] = "";
        EXPECT_EQ(Scene_Load(&app, kScene.c_str(), error, sizeof error), 13) << error;
        for (int frame = 0; frame < 120; frame++) World_Update(&app);
        std::ostringstream out;
        const int32_t n = Component_Count(&app, KST_TYPE_PARTICLE_SYSTEM);
        EXPECT_EQ(n, 9);
        const Entity* entities = Component_Entities(&app, KST_TYPE_PARTICLE_SYSTEM);
        std::vector<std::string> blocks;
        for (int32_t k = 0; k < n; k++) {
            const Entity e = entities[k];
            std::ostringstream block;
            const std::vector<ParticleRecord> particles = Particles(e);
            block << Entity_GetName(&app, e) << " " << particles.size() << " " << std::hex
                  << Bits(ParticleSystem_Time(&app, e)) << "\n";
            char line[160];
            for (const ParticleRecord& r : particles) {
                snprintf(line, sizeof line, "%08x %08x %08x %08x %08x %08x %08x %08x\n", Bits(r.position[0]),
                         Bits(r.position[1]), Bits(r.position[2]), Bits(r.velocity[0]), Bits(r.velocity[1]),
                         Bits(r.rotation[2]), Bits(r.remaining_lifetime), r.random_seed);
                block << line;
            }
            blocks.push_back(block.str());
        }
        std::sort(blocks.begin(), blocks.end());
        for (const std::string& b : blocks) out << b;
        return out.str();
    }
};

TEST_P(GoldenRun, SceneParticlesMatchTheGoldenFile) {
    const std::string dump = Run();
    if (getenv("KST_UPDATE_GOLDEN") && GetParam() == 0) std::ofstream(kGolden, std::ios::binary) << dump;
    std::ifstream file(kGolden, std::ios::binary);
    ASSERT_TRUE(file.good()) << kGolden;
    std::stringstream golden;
    golden << file.rdbuf();
    ASSERT_EQ(dump.size(), golden.str().size());
    EXPECT_TRUE(dump == golden.str()) << "the particles differ from the golden file";
}

INSTANTIATE_TEST_SUITE_P(Workers, GoldenRun, ::testing::Values(0, 3));

}  // namespace
