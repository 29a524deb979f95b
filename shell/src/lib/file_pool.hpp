#pragma once

namespace sw {

// Open read handles shared by read_range and close_file.
class FilePool {
 public:
  FilePool() = default;
};

}  // namespace sw
