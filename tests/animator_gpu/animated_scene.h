#pragma once
// A scene whose Animator drives a SpriteRenderer's colour and sprite: a base
// layer that moves from Idle to Run and back on exit times (two seconds each)
// and an additive layer that adds blue over the first second and holds it.
// Idle shows a white 4 x 4 sprite in red; Run shows a sprite whose right half
// is transparent, in green. The files go through `write(relative path, bytes)`.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/assets/asset_test_support.h"

namespace animated_scene {

// Pixels per unit 2: the sprite is 2 x 2 units at the origin.
inline std::string HeroSheet() {
    std::vector<uint8_t> rgba(8 * 4 * 4, 255);
    for (int y = 0; y < 4; y++)
        for (int x = 6; x < 8; x++) rgba[size_t(y * 8 + x) * 4 + 3] = 0;   // run slice: right half clear
    return asset_test::EncodePng(8, 4, rgba);
}

// A clip holding a colour and showing one sprite; keys at 0 and 1 s.
inline std::string HoldClip(const char* slice, float r, float g) {
    std::string text = "KST_ANIM 1\nloop 1\n";
    const float values[2] = {r, g};
    for (int channel = 0; channel < 2; channel++) {
        std::string v = std::to_string(values[channel]);
        text += "curve \"\" \"SpriteRenderer\" \"color\" " + std::to_string(channel) + " float\n  key 0 " + v +
                " 0 0 3 3 0\n  key 1 " + v + " 0 0 3 3 0\nend_curve\n";
    }
    text += "curve \"\" \"SpriteRenderer\" \"color\" 2 float\n  key 0 0 0 0 3 3 0\n  key 1 0 0 0 3 3 0\nend_curve\n";
    text += std::string("curve \"\" \"SpriteRenderer\" \"sprite\" 0 sprite\n  key 0 \"Assets/Sprites/hero.png#") + slice +
            "\"\nend_curve\n";
    return text;
}

template <typename Write>
void WriteFiles(Write write, const std::string& scene_path) {
    write("Assets/Sprites/hero.png", HeroSheet());
    write("Assets/Sprites/hero.png.meta",
          "KST_META 1\nfilter point\npixels_per_unit 2\nsprite_mode multiple\n"
          "slice \"idle\" 0 0 4 4 0.5 0.5\nslice \"run\" 4 0 4 4 0.5 0.5\n");
    write("Assets/Anim/idle.kstanim", HoldClip("idle", 1, 0));
    write("Assets/Anim/run.kstanim", HoldClip("run", 0, 1));
    write("Assets/Anim/tint.kstanim",
          "KST_ANIM 1\nloop 0\ncurve \"\" \"SpriteRenderer\" \"color\" 2 float\n"
          "  key 0 0 1 1 2 2 0\n  key 1 1 1 1 2 2 0\nend_curve\n");
    write("Assets/Anim/hero.kstcontroller",
          "KST_CONTROLLER 1\n"
          "layer \"Govde\" 1 0 0 0 0 0 0 0 0 \"none\"\n"
          "  state \"Idle\" \"\" \"Assets/Anim/idle.kstanim\" -1 1 \"\" 0 \"\" 1 0 0 0\n"
          "  state \"Run\" \"\" \"Assets/Anim/run.kstanim\" -1 1 \"\" 0 \"\" 1 0 0 0\n"
          "  transition 0 1 1 2 1 0 0 0 1 0 0 0 0\n"
          "  transition 1 0 1 2 1 0 0 0 1 0 0 0 0\n"
          "end_layer\n"
          "layer \"Renk\" 1 1 0 0 0 0 0 0 0 \"none\"\n"
          "  state \"Tint\" \"\" \"Assets/Anim/tint.kstanim\" -1 1 \"\" 0 \"\" 0 0 0 0\n"
          "end_layer\n");
    write(scene_path,
          "KST_SCENE 3\n"
          "object 1 0\nname \"Kahraman\"\n"
          "sprite_renderer 1 \"Assets/Sprites/hero.png#idle\" 1 1 1 1 0 0\n"
          "component Animator 1\nfield controller animator_controller \"Assets/Anim/hero.kstcontroller\"\n"
          "field speed float 1\nend_component\nend\n"
          "object 2 0\nname \"Kamera\"\nposition 0 0 -10\n"
          "camera 1 0 0 0 0 1 1 60 4 0.3 100 0 0 1 1 0\nend\n");
}

}  // namespace animated_scene
