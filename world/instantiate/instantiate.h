#pragma once
// Cloning a live entity with its whole subtree under a given parent.

#include "world/entity/entity.h"

struct App;

// The clone of the root, or 0 when the source is not live (nothing is made
// then). A parent with generation 0 leaves the clone root without parent.
// Inside a world phase the clones come to life when the commands are applied.
Entity Entity_Instantiate(App* app, Entity source, Entity parent);
