#pragma once
// Candidate gathering: which shapes might touch a box, from the static index
// and the two grids of moving shapes, each shape at most once. Every thread
// gathers into its own scratch record (one per job worker plus one for the
// calling thread).

#include <cstdint>

struct App;
struct Physics2DState;
struct GridRow2D;
struct TriggerHit2D;
struct RaycastHit2D;

struct QueryScratch2D {
    int32_t* visit_stamps;  // per static shape
    int32_t visit_capacity;
    int32_t visit_stamp;
    uint32_t* candidates;  // shape indices
    int32_t candidate_count;
    int32_t candidate_capacity;
    uint64_t* candidate_values;  // per candidate, for the queries
    uint32_t* candidate_words;
    uint8_t* candidate_bytes;  // 0 when the candidate is added
    uint64_t row_cache_keys[8];
    const GridRow2D* row_cache_rows[8];  // null: the row is known to be absent
    uint32_t row_cache_pos[8];
    uint32_t row_cache_next;
    uint32_t row_cache_stamp;
    float level_maxima[12];
    TriggerHit2D* trigger_hits;  // the overlaps this worker found for the trigger pass
    int32_t trigger_hit_count;
    int32_t trigger_hit_capacity;
    RaycastHit2D* hits;  // the queries' hit list
    int32_t hit_count;
    int32_t hit_capacity;
    uint64_t* entities;  // the queries' entity list
    int32_t entity_count;
    int32_t entity_capacity;
};

// PrepareBuffers (driver.h) sizes these records for the current counts.
void QueryScratch_FreeAll(Physics2DState* world);

// Empties the scratch's candidates and fills them with the shapes whose box
// overlaps `box` strictly, whose layer is in `layer_mask` and whose flags
// qualify; `excluded_mover` (-1 none) is never reported.
void GatherCandidates(const Physics2DState* world, QueryScratch2D* scratch, int32_t excluded_mover,
                      uint32_t layer_mask, int with_triggers, const float box[4]);
// Adds the solid body-grid candidates without emptying the list.
void RigidCandidates(const Physics2DState* world, QueryScratch2D* scratch, uint32_t layer_mask, const float box[4]);
// Appends one candidate; its position, or -1 when memory runs out.
int32_t ScratchAdd(QueryScratch2D* scratch, uint32_t shape_index);
