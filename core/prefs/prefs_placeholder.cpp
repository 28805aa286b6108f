/*
 * Open reports success without reading any file; Close does nothing.
 */
#include "core/prefs/prefs.h"
int PlayerPrefs_Open(App*, const char*, const char*, int) { return 1; }
void PlayerPrefs_Close(App*) {}
