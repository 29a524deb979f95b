/*
 * Moves a function to the heap and hands it to GLib's default main context, which runs it once and
 * then frees it; a caller already owning that context runs it immediately.
 */
#include "main_thread.hpp"

#include <glib.h>

#include <memory>

namespace swfw {

void post_main(std::function<void()> work) {
  auto job = std::make_unique<std::function<void()>>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job.release(),
      [](gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); });
}

}  // namespace swfw
