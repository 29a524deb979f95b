#pragma once
// The allocator settings the shell hands to the processes it starts.

namespace sw {

// The allocator settings this process passes on to the processes it starts.
inline constexpr const char* kChildMallocTunables = "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432";

// Asks glibc's allocator in every process started from here on (the ffmpeg
// runs, the web process) for transparent huge pages, and to take blocks up to
// 32 MiB from its arenas from the start (where it would raise its threshold
// there only after freeing such blocks) instead of mapping each one afresh. A
// page touched for the first time is costly on many machines (a virtual
// machine backs each new 4 KiB page on demand): a 1080p segment job touches
// some 260 MB and spent about a quarter of its time on those faults; with
// this it takes a third of them. The setting is read when a process starts,
// so this only reaches children; a GLIBC_TUNABLES the user set is left as it
// is. Call it before any thread starts.
void prefer_large_pages_for_children();

}  // namespace sw
