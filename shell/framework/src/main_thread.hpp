#pragma once
#include <functional>

namespace swfw {
// Runs `work` on the GTK main thread, from any thread, at the next turn of the loop.
void post_main(std::function<void()> work);
}  // namespace swfw
