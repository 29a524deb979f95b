#include "app.hpp"

int main(int argc, char** argv) { return sw::run({argv, argv + argc}); }
