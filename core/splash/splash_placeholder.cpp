/*
 * Splash that never starts or plays, reports the window open, and lasts zero seconds.
 */
#include "core/splash/splash.h"
int Splash_Start(App*, const SplashSettings*, const char*) { return 0; }
int Splash_IsPlaying(App*) { return 0; }
int Splash_PlayFrame(App*) { return 1; }
void Splash_Stop(App*) {}
float Splash_Duration(const SplashSettings*) { return 0.0f; }
