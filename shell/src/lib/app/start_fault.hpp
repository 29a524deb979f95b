#pragma once
// Test-only start-up faults. The splicewright-fault-* binaries define
// SW_START_FAULT to force one failure each; the real program never does.

namespace sw {

enum class StartFault { None, Thread, Context, Build };

#if defined(SW_START_FAULT)
inline constexpr StartFault kStartFault = StartFault::SW_START_FAULT;
#else
inline constexpr StartFault kStartFault = StartFault::None;
#endif

}  // namespace sw
