#pragma once
// The rigid step's pair finding: every rigid shape whose fat box was remade
// gathers its candidates in parallel, a filter decides which pairs may become
// contacts, and the new pairs are handed to the contact table in an order
// that depends only on the shape indices, never on the workers.

#include <cstdint>

struct App;
struct Physics2DState;
struct RigidStepState;

struct NewPair2D {
    uint64_t key_low;  // the smaller of the two shape ids
    uint64_t key_high;
    uint32_t shape_low;  // shape index of the key-low shape
    uint32_t shape_high;
    int32_t order;  // the querying shape's position in the query order
};

struct PairList2D {
    NewPair2D* entries;
    int32_t count;
    int32_t capacity;
};

struct PairQueryJob {
    Physics2DState* world;
};
// Finds the new pairs of rigid shapes first..end-1 into the worker's pair list.
void QueryJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// 1 when a joint between the two shapes' bodies disables their collision.
int JointFiltered(const Physics2DState* world, uint32_t a, uint32_t b);
// Appends a pair; null when memory runs out (the pair is dropped).
NewPair2D* PairAdd(PairList2D* list, const Physics2DState* world, uint32_t a, uint32_t b, int32_t order);
// Moves every new pair into the contact table by a counting sort on the
// order values 0..n-1; 0 when memory runs out.
int AppendPairs(Physics2DState* world, RigidStepState* step, int32_t n);
// Empties or makes one pair list per worker scratch record; 0 without memory.
int PairLists_Prepare(RigidStepState* step, int32_t count);
void PairLists_Free(RigidStepState* step);
// The rigid queries and their append (in parallel from 256 shapes on); 0
// when the append ran out of memory.
int FindNewPairs(Physics2DState* world, App* app);
