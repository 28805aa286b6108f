#pragma once
// The physics world's composite caches: one per CompositeCollider2D, holding
// the geometry the component's runtime members point at.

#include <cstdint>

#include "physics2d/composite/composite_collider.h"

struct Physics2DState;

// One merged collider of the last sync.
struct CompositeSource2D {
    uint32_t composite;  // position among the active composites
    uint32_t type;       // component type number
    const void* record;
    Entity entity;  // the source collider's entity
};

struct CompositeCache2D {
    int32_t id;  // the component's pool item id
    uint8_t seen;
    uint8_t valid;
    uint8_t warned;  // the missing-body warning was logged
    uint64_t source_hash;
    CompositeGeometry2D geometry;
    OutlineSegment2D* segments;
    int32_t segment_count;
    int32_t geometry_version;
};

// The merged collider types, in the order the sync gathers them.
extern const int32_t COMPOSITE_SOURCES[5];

void CompositeCaches_Free(Physics2DState* world);
