#pragma once
// The splash screen: a backdrop or background image, each configured logo in
// turn with fades and a slow zoom, then a fade to black, while the start scene
// loads in the background. While it plays, every engine frame is a splash frame.

#include "gpu/gpu.h"

struct App;
struct SplashSettings;
struct SplashState;

// 1 when the splash started (it then loads the start scene itself); 0 when
// not asked for, without a GPU device, or when one already plays.
int Splash_Start(App* app, const SplashSettings* settings, const char* start_scene);
void Splash_Stop(App* app);
int Splash_IsPlaying(App* app);
// Total seconds: the logos (each at least 2 s) plus 0.5 s of fade; 2.5 s without logos.
float Splash_Duration(const SplashSettings* settings);
// The logo shown at t seconds and its opacity, or -1 (alpha 0).
int Splash_LogoAt(const SplashSettings* settings, float t, float* alpha);
// One splash frame: 1 while it goes on, 0 when it ended in this frame, -1
// when the window closed.
int Splash_PlayFrame(App* app);
void Splash_Draw(App* app, const SplashState* splash, float t, GPURenderTarget target);
