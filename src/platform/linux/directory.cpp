#include "platform/linux/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/linux/unique_fd.h"

namespace korvel {

bool ForEachDirectoryEntry(const std::string& path,
                           const std::function<void(int dirFd, const char* name)>& each) {
  UniqueDir dir(::opendir(path.c_str()));
  if (!dir) return false;
  const int fd = ::dirfd(dir.get());
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    each(fd, e->d_name);
  }
  return true;
}

std::optional<std::vector<std::string>> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  if (!ForEachDirectoryEntry(path, [&](int, const char* name) { names.emplace_back(name); })) {
    return std::nullopt;
  }
  return names;
}

std::optional<std::vector<DirEntry>> DirectoryEntries(const std::string& path) {
  std::vector<DirEntry> entries;
  const bool opened = ForEachDirectoryEntry(path, [&](int fd, const char* name) {
    DirEntry e{name, DirEntry::Other};
    struct stat st {};
    // Follows symbolic links: a link is what it points to.
    if (::fstatat(fd, name, &st, 0) == 0) {
      if (S_ISDIR(st.st_mode)) e.kind = DirEntry::Directory;
      if (S_ISREG(st.st_mode)) e.kind = DirEntry::File;
    }
    entries.push_back(std::move(e));
  });
  if (!opened) return std::nullopt;
  return entries;
}

}  // namespace korvel
