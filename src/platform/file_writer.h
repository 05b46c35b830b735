#pragma once
// The write of a new file's bytes (the temporary file of a save), behind an interface so
// that a test can fill the disk or end the process midway through a save.
#include <sys/types.h>

#include <cstddef>

namespace korvel {

class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // As write(2): how many bytes went out, or -1 with errno set.
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
};

}  // namespace korvel
