#pragma once
struct App;
struct SplashSettings;
// 1 when the splash started (it then loads the start scene itself).
int Splash_Start(App* app, const SplashSettings* settings, const char* start_scene);
int Splash_IsPlaying(App* app);
// One splash frame; 0 when the window was closed.
int Splash_PlayFrame(App* app);
void Splash_Stop(App* app);
// Seconds the configured splash plays (all logos).
float Splash_Duration(const SplashSettings* settings);
