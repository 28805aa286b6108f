// A director playing on awake in a scene run through the real frame loop:
// it shows a door (activation), slides a box (animation), cuts from one
// virtual camera to another (camera shots) and sends a signal whose receiver
// calls a named callback once, in the frame that passes the marker.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/player_scene_loop.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "timeline/timeline/director.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"

namespace {

// The activation clip keeps the door active for the whole 30 s. Shot A covers [0, 1) and shot B
// covers [1, 30), and the marker at 0.5 is on the timeline itself, so the director's own receiver
// gets it.
const char kTimeline[] =
    "KST_TIMELINE 1\nduration fixed 30\n"
    "track \"Kapi\" activation 0 0\nclip \"Active\" none 0 30 0 1 0 0 0 0 0 1 0\nend_track\n"
    "track \"Kayma\" animation 0 0\nclip \"kayma\" \"Assets/Anim/kayma.kstanim\" 0 30 0 1 0 0 0 0 0 1 0\nend_track\n"
    "track \"Cekimler\" camerashot 0 0\n"
    "clip \"A\" none 0 1 0 1 0 0 0 0 0 1 0\nshot 1\n"
    "clip \"B\" none 1 29 0 1 0 0 0 0 0 1 0\nshot 2\nend_track\n"
    "marker 0.5 \"Assets/Cut/isaret.signal\" 0 0\n";

// x from 0 to 4 over 2 s, a straight line.
const char kSlide[] =
    "KST_ANIM 1\nloop 0\ncurve \"\" \"Transform\" \"position\" 0 float\n"
    "  key 0 0 2 2 0 0 0\n  key 2 4 2 2 0 0 0\nend_curve\n";

// Bindings 4, 5 and 1 bind the door, the box and the camera with the brain, in track order.
// References 2 and 3 are Kamera A and Kamera B. Kamera B has the lower priority, so seeing it live
// after 1 s shows the shot track overriding priority.
const char kScene[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.2 0.3 0.4 1 1 60 5 0.3 1000 0 0 1 1 -1 0\n"
    "component CameraBrain 1\nfield default_blend int 0\nend_component\nend\n"
    "object 2 0\nname \"Kamera A\"\nposition 0 0 -10\n"
    "component VirtualCamera 1\nfield priority int 10\nfield ortho_size float 5\nend_component\nend\n"
    "object 3 0\nname \"Kamera B\"\nposition 3 0 -10\n"
    "component VirtualCamera 1\nfield priority int 5\nfield ortho_size float 3\nend_component\nend\n"
    "object 4 0\nname \"Kapi\"\nactive 0\nend\n"
    "object 5 0\nname \"Kayan\"\nsprite_renderer 1 \"\" 1 0.8 0.2 1 0 0\nend\n"
    "object 6 0\nname \"Yonetmen\"\n"
    "component PlayableDirector 1\n"
    "field playable_asset timeline_asset \"Assets/Cut/acilis.kstimeline\"\n"
    "field bindings entity_list 3 ref 4 ref 5 ref 1\n"
    "field references entity_list 2 ref 2 ref 3\n"
    "field play_on_awake bool 1\nend_component\n"
    "component SignalReceiver 1\nfield count int 1\n"
    "field signal_0 signal_asset \"Assets/Cut/isaret.signal\"\n"
    "field reaction_0 event 1 ref 6 \"Isaret\" none\nend_component\nend\n";

struct DirectorSceneLoop : PlayerSceneLoop {
    // Static members, because the captureless callback lambda cannot capture the test's locals.
    static inline int calls = 0;
    static inline double called_at = -1;
    static inline Entity director = 0;
};

TEST_F(DirectorSceneLoop, APlayOnAwakeDirectorDrivesItsTracksThroughTheFrameLoop) {
    const char* prefix = "kst_director_loop_";
    namespace fs = std::filesystem;
    // The process id in the directory name keeps concurrent runs from sharing files.
    const fs::path assets = fs::temp_directory_path() / (prefix + std::to_string(getpid())) / "data/Assets";
    fs::create_directories(assets / "Cut");
    fs::create_directories(assets / "Anim");
    std::ofstream(assets / "Cut/acilis.kstimeline") << kTimeline;
    std::ofstream(assets / "Cut/isaret.signal") << "KST_SIGNAL 1\n";
    std::ofstream(assets / "Anim/kayma.kstanim") << kSlide;
    Start(prefix, kScene, 320, 240);
    ASSERT_NE(app, nullptr);
    calls = 0;
    director = Find("Yonetmen");
    ASSERT_NE(director, 0u);
    // Registered before any Run, while the director is still short of the marker at 0.5.
    ASSERT_EQ(Callback_Register(app, "Isaret", [](App* a, uint64_t, const NamedCallback*) {
                  calls++;
                  called_at = Director_GetTime(a, director);
              }),
              1);
    EXPECT_EQ(Director_GetState(app, director), DIRECTOR_PLAYING) << "played when the scene enabled it";
    const Entity door = Find("Kapi"), box = Find("Kayan"), brain = Find("Main Camera");
    const Entity camera_a = Find("Kamera A"), camera_b = Find("Kamera B");

    bool saw_a = false, saw_b = false;
    float slid = 0;
    // The frame cap ends the loop even if the director time never reaches 1.5.
    for (int frame = 0; frame < 100000 && Director_GetTime(app, director) < 1.5; frame++) {
        const double before = Director_GetTime(app, director);
        const int calls_before = calls;
        Run();
        const double now = Director_GetTime(app, director);
        if (calls != calls_before) {
            EXPECT_LT(before, 0.5) << "called in the frame that passed the marker";
            EXPECT_GE(now, 0.5);
            // An equal time shows the callback ran within the same Run, after the director's time
            // had been advanced for that frame.
            EXPECT_EQ(called_at, now);
        }
        EXPECT_EQ(Entity_IsActiveSelf(app, door), 1);
        const float x = static_cast<const Transform*>(Component_Get(app, box, KST_TYPE_TRANSFORM))->position[0];
        // The box's x must never go backwards from one frame to the next.
        EXPECT_GE(x, slid) << now;
        slid = x;
        const Entity live = CameraBrain_LiveCamera(app, brain);
        // Shot A covers [0, 1), and shot B takes over from 1 s.
        if (now < 1.0) {
            EXPECT_EQ(live, camera_a) << now;
            saw_a = true;
        } else {
            EXPECT_EQ(live, camera_b) << now;
            saw_b = true;
        }
    }
    EXPECT_GE(Director_GetTime(app, director), 1.5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(saw_a);
    EXPECT_TRUE(saw_b);
    // The slide runs from 0 to 4 over 2 s, so at director time 1.5 or later x should be about 3 or
    // more.
    EXPECT_GT(slid, 2.0f) << "slid along the clip";
    Shot("director_loop");
}

}  // namespace
