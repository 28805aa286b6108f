#pragma once
#include "online/http/web_request.h"
struct App;
void Online_Update(App* app);
void Online_Shutdown(App* app);
