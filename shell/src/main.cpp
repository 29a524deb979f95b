// The executable: the program's allocator settings for its children, then the application.
#include "app.hpp"
#include "child_memory.hpp"

int main(int argc, char** argv) {
  sw::prefer_large_pages_for_children();
  return sw::run({argv, argv + argc});
}
