/*
 * Gives Online_Update and Online_Shutdown empty bodies, so calling either does nothing.
 */
#include "online/online.h"
void Online_Update(App*) {}
void Online_Shutdown(App*) {}
