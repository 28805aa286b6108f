/*
 * Gives the virtual-camera update and shutdown entry points empty bodies.
 */
#include "render/post/post.h"
void VirtualCameras_Shutdown(App*) {}
void VirtualCameras_Update(App*) {}
