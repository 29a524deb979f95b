/*
 * Puts the allocator settings into this process's environment, which spawned children inherit.
 */
#include "child_memory.hpp"

#include <cstdlib>

namespace sw {

void prefer_large_pages_for_children() { ::setenv("GLIBC_TUNABLES", kChildMallocTunables, /*overwrite=*/0); }

}  // namespace sw
