#pragma once
// The login panel on a real engine window with a Vulkan device (the suite's
// X server, software driver): the online client talks to the scripted
// platform, input comes from events pushed through the window's queue, the
// panel draws into the frame list, and frames are read back from a render
// texture. Login pages go to a recorder instead of a browser.

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "online/login_panel/online_login_panel.h"
#include "render/render_rows.h"
#include "tests/online/online_fixture.h"

struct GPUDevice;
struct GPUTexture;

// The window's and the read-back frame's size.
constexpr int kWidth = 480, kHeight = 320;

// One RGBA pixel of a read-back frame.
inline void PanelPixel(const std::vector<uint8_t>& pixels, int x, int y, int out[4]) {
    const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
    for (int i = 0; i < 4; i++) out[i] = p[i];
}

class LoginPanelTest : public OnlineTest {
protected:

    KST_AppConfig config{};
    GPUDevice* device = nullptr;
    GPUTexture* target_texture = nullptr;
    std::filesystem::path data_root;
    int32_t font = 0;  // DejaVu Sans
    std::vector<std::string> opened;  // addresses handed to the browser
    int mouse_x = 0, mouse_y = 0;     // of the last pushed motion
    OnlineLoginPanelState panel{};
    KST_OnlineLoginStyle style{};

    void SetUp() override;
    void TearDown() override;

    // Login states reached through the scripted platform.
    void LoggedOut();
    void LoggedIn();
    // A shown code whose address has a scheme, a trailing slash and a query.
    void CodeShown();
    static const char* VerifyUrl() { return "https://kestrune.example/giris/?kod=ABCD-1234#yeni"; }

    // One engine frame: the last frame's list is cleared, pushed events are
    // polled, the clock and the client step, and the panel draws with `style`
    // (null: the null style). Returns the draw's result.
    int Frame(bool draw = true, const KST_OnlineLoginStyle* with = nullptr, bool null_style = false);
    // A frame without the panel.
    void Skip() { Frame(false); }
    // The frame list rendered over black and read back, RGBA rows.
    std::vector<uint8_t> Shot(const char* name);
    // Compares a shot with tests/online_login_panel/reference/<name>.png
    // (KST_UPDATE_REFERENCES=1 rewrites it).
    void MatchesReference(const std::vector<uint8_t>& pixels, const char* name);

    // Pushed events.
    void Push(SDL_Event& event);
    void Key(SDL_Scancode code, bool down);
    void MouseTo(float x, float y);
    // At the last MouseTo position: button events carry the pointer's place.
    void MouseButton(bool down);
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y);
    // The centre of button i of the last draw.
    float ButtonX(int i) const { return panel.button_rects[i][0] + panel.button_rects[i][2] / 2; }
    float ButtonY(int i) const { return panel.button_rects[i][1] + panel.button_rects[i][3] / 2; }
    // Clicks button i (press and release in one frame); the draw's result.
    int Click(int i);

    // The frame list's entries of one kind.
    std::vector<const DrawEntry*> Entries(int kind);
    const UIInstance* Rows(const DrawEntry* entry);
};
