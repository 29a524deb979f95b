#include "app.hpp"
#include "child_memory.hpp"

int main(int argc, char** argv) {
  sw::prefer_large_pages_for_children();
  return sw::run({argv, argv + argc});
}
