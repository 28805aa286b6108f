/*
 * Minimal versions of the quit flag on the App, with a frame wait that does nothing.
 */
#include "core/application/application.h"
#include "core/app.h"
int Application_QuitRequested(App* app) { return app ? app->quit_requested : 0; }
void Application_Quit(App* app) {
    if (app) app->quit_requested = 1;
}
void Application_WaitForTargetFrame(App*) {}
