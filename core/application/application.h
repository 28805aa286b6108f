#pragma once
// Who the game is and how it runs: quitting and pausing, build flags, the
// product's names and folders, the system language, opening addresses, and
// the target frame rate with the wait that holds each frame to it.

#include <cstdint>

struct App;

void Application_Quit(App* app);
int Application_QuitRequested(App* app);
void Application_ClearQuit(App* app);
// Tells the world's components; the flag stays when they refuse.
void Application_SetPaused(App* app, int paused);
int Application_IsPaused(App* app);

int Application_IsEditor(App* app);
int Application_IsDebugBuild(App* app);
int Application_IsMobilePlatform(App* app);

const char* Application_ProductName(App* app);
const char* Application_CompanyName(App* app);
const char* Application_Version(App* app);
const char* Application_DataPath(App* app);
// Lower-case language of the user's first preferred locale ("tr"); cached.
const char* Application_SystemLanguage(void);

// Process-wide replacement for the platform's address handler (null removes it).
using Application_OpenURLHook = int (*)(void* user, const char* address);
void Application_SetOpenURLHook(Application_OpenURLHook hook, void* user);
// Only http://, https:// and mailto: addresses are handed over; 1 when one was.
int Application_OpenURL(const char* address);

// 0 or less: no target.
void Application_SetTargetFrameRate(App* app, int frames_per_second);
int Application_TargetFrameRate(App* app);
// Holds frame starts at least 1/target apart (not while vsync is on).
void Application_WaitForTargetFrame(App* app);
