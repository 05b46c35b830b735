#pragma once
// A temporary directory for tests of files on disk, and small helpers to fill and inspect it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fakes/temp_dir.h"

namespace korvel::test {

// The names in a directory, so a test can see that no temporary file was left behind.
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Thirteen lines of a file as SaveSettings writes them.
inline std::string ThirteenLines(std::initializer_list<std::string> first) {
  std::string bytes;
  size_t n = 0;
  for (const std::string& line : first) bytes += line + "\r\n", ++n;
  for (; n < 13; ++n) bytes += "\r\n";
  return bytes;
}

}  // namespace korvel::test
