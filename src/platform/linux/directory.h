#pragma once
// Reading a directory: the names in it and, when asked, what each one is. Names are kept byte
// for byte; "." and ".." are left out; the order is the directory's own (sort it yourself).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

struct DirEntry {
  // File: a regular file. Other: a pipe, device or socket, or a link that leads nowhere.
  enum Kind { Directory, File, Other };
  std::string name;
  Kind kind = Other;
};

// Calls each(dirFd, name) for every entry of the directory at path, in the directory's order;
// dirFd is the open directory, for the *at calls (fstatat, unlinkat) that must not follow the
// path again. False when the directory cannot be opened.
bool ForEachDirectoryEntry(const std::string& path,
                           const std::function<void(int dirFd, const char* name)>& each);

// The names in the directory at path; nullopt when it cannot be opened (missing, not a
// directory, no permission).
std::optional<std::vector<std::string>> DirectoryNames(const std::string& path);

// The same, each with its kind. A symbolic link counts as what it points to, so a link to a
// directory is a Directory and a dangling one Other.
std::optional<std::vector<DirEntry>> DirectoryEntries(const std::string& path);

}  // namespace korvel
