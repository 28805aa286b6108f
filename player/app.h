#pragma once
// The engine's three drivers: bring every subsystem up in order, run one
// frame, end everything in order.

#include "core/app.h"

int App_Create(App* app, Project* project);
int App_Run(App* app);
int App_Destroy(App* app);

int Project_Create(Project* project);
int Project_Run(Project* project);
int Project_Destroy(Project* project);
