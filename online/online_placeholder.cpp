#include "online/online.h"
void WebRequest_Update(App*) {}
void WebRequest_Shutdown(App*) {}
void Online_Update(App*) {}
void Online_Shutdown(App*) {}
