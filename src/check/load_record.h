#pragma once
// What the loader reported while it loaded one time file, kept for the checker to look at.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/loader.h"
#include "textio/failure.h"

namespace korvel::check {

// The file's bytes, every item the loader read and the failure it ended with, if any.
class LoadRecord : public LoadObserver {
 public:
  struct Item {
    ItemRole role{};
    std::string text;
    size_t begin = 0, end = 0;  // offsets in bytes()
    int row = 0, index = 0;
  };

  void FileRead(std::string_view bytes) override;
  void BytesRead(int read) override {
    if (onBytesRead) onBytesRead(read);
  }
  void ItemRead(const ScheduleItem& item) override;
  void LoadFailed(FailureNumber number) override { failure_ = number; }

  // True once the file was read (a file that could not be read has no bytes and no items).
  bool read() const { return read_; }
  const std::string& bytes() const { return bytes_; }
  const std::vector<Item>& items() const { return items_; }
  const std::optional<FailureNumber>& failure() const { return failure_; }

  // Run after each read of the file's bytes (a test changes the file there).
  std::function<void(int read)> onBytesRead;

 private:
  bool read_ = false;
  std::string bytes_;
  std::vector<Item> items_;
  std::optional<FailureNumber> failure_;
};

}  // namespace korvel::check
