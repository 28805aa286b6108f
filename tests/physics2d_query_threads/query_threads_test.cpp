// Rays and contact queries from every job worker at once, sharing the lazily
// built indexes: the answers match the calling thread alone.

#include "../physics2d/query_rays.h"

TEST(QueryThreadsTest, RaysFromAllWorkersMatchOneThread) { ExpectSameRays(4000); }
