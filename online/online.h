#pragma once
struct App;
void WebRequest_Update(App* app);
void WebRequest_Shutdown(App* app);
void Online_Update(App* app);
void Online_Shutdown(App* app);
