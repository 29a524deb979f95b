#include "second_instance.hpp"

namespace sw {

void on_second_instance(swfw::AppHandle& app, std::vector<std::string> args, std::string /*cwd*/) {
  app.deep_link_from_args(args);
  // A closed main window (a pop-out may outlive it) brings nothing forward.
  app.focus_window("main");
}

}  // namespace sw
