#include "settings/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/directory.h"
#include "platform/linux/error_text.h"
#include "platform/linux/files.h"
#include "platform/linux/unique_fd.h"

namespace korvel {
namespace {

// No settings file is anywhere near this; anything larger is not one.
constexpr size_t kLargestFile = 1 << 20;
constexpr int kMostLinks = 40;

std::string Reason() { return ErrorText(errno); }

FileRead Unreadable(std::string problem) {
  FileRead r;
  r.outcome = FileRead::kUnreadable;
  r.problem = std::move(problem);
  return r;
}

// Where symbolic links lead: the name they finally lead to, which need not exist, or why it
// cannot be found, in plain words.
struct LinkTarget {
  bool ok = false;
  std::string path;
  std::string problem;
};

LinkTarget NoTarget(std::string problem) { return {false, {}, std::move(problem)}; }

LinkTarget FollowLinks(std::string path) {
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {true, path, {}};
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
      const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
      if (n < 0)
        return NoTarget("The symbolic link " + path + " could not be read: " + Reason() + ".");
      if (static_cast<size_t>(n) < buf.size()) {
        buf.resize(static_cast<size_t>(n));
        break;
      }
      buf.resize(buf.size() * 2);
    }
    const std::string link(buf.begin(), buf.end());
    if (link.empty()) return NoTarget("The symbolic link " + path + " leads nowhere.");
    path = link[0] == '/' ? link : JoinPath(ParentPath(path), link);
  }
  return NoTarget("There are too many symbolic links on the way to " + path + ".");
}

// The temporary file of a save of `baseName` is "." + baseName + "." and this suffix, which
// mkostemp fills with six letters or digits.
constexpr std::string_view kTemporarySuffix = "XXXXXX";

bool IsTemporaryName(std::string_view name, const std::string& baseName) {
  const std::string prefix = "." + baseName + ".";
  if (name.size() != prefix.size() + kTemporarySuffix.size() ||
      name.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool WriteAll(FileWriter& writer, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = writer.Write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The name of a user, for messages that say whose a file is ("user 1234" when the user has
// no name here); command gives what a command line takes for it.
std::string UserName(uid_t uid, bool command = false) {
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name[0])
    return found->pw_name;
  return command ? std::to_string(uid) : "user " + std::to_string(uid);
}

// What to change when a new file cannot be made in dir, or cannot be renamed over the old
// one (err is the errno of the failed step; old describes the file being replaced, if any).
std::string WhatToChange(int err, const std::string& dir, const std::string& target,
                         const struct stat* old) {
  const uid_t me = geteuid();
  const std::string myName = UserName(me), myCommandName = UserName(me, true);
  struct stat d;
  const bool dirKnown = stat(dir.c_str(), &d) == 0;
  if (err == EROFS) return " The file system that holds " + dir + " is read-only.";
  if ((err == EPERM || err == EACCES) && old && dirKnown && (d.st_mode & S_ISVTX) &&
      old->st_uid != me && d.st_uid != me) {
    // A sticky directory (as /tmp is) lets only the owner of a file remove or replace it.
    const std::string owner = UserName(old->st_uid);
    return " The directory " + dir + " is sticky, so only the owner of a file may replace it " +
           "there, and " + target + " belongs to " + owner + " while Korvel runs as " + myName +
           ". Give the file to " + myName + " (sudo chown " + myCommandName + " " + target +
           "), or run Korvel as " + owner + ", or keep korvel.ini in a directory that is not " +
           "sticky (or take the sticky bit off: sudo chmod -t " + dir + ").";
  }
  if (err == EACCES || err == EPERM)
    return " Korvel runs as " + myName + ", who may not make or replace files in " + dir +
           ": give " + myName + " write permission on that directory, or start Korvel in a " +
           "directory " + myName + " may write to.";
  return "";
}

}  // namespace

FileRead ReadRegularFile(const std::string& path) {
  using Problem = SmallFileRead::Problem;
  SmallFileRead read = ReadSmallRegularFile(path, kLargestFile);
  switch (read.problem) {
    case Problem::kNone: {
      FileRead r;
      r.outcome = FileRead::kRead;
      r.bytes = std::move(read.bytes);
      return r;
    }
    case Problem::kLook:
    case Problem::kOpen:
      // Nothing there, or gone between the look and the open.
      if (read.error == ENOENT) return {};
      break;
    case Problem::kNotRegular:
      return Unreadable("It is " + KindOfFile(read.mode) + ", not a file.");
    case Problem::kTooLarge: return Unreadable("It is far too large to be a settings file.");
    case Problem::kLookOpened:
    case Problem::kRead: break;
  }
  return Unreadable(ErrorText(read.error) + ".");
}

FileWrite ReplaceFileContents(const std::string& path, std::string_view bytes, FileWriter& writer) {
  FileWrite w;
  const LinkTarget link = FollowLinks(path);
  if (!link.ok) {
    w.problem = link.problem;
    return w;
  }
  const std::string& target = link.path;

  mode_t mode;
  struct stat old;
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) {
      w.problem = "The name is taken by " + KindOfFile(old.st_mode) + ", which is left as it is.";
      return w;
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string dir = ParentPath(target);
  std::string temp = JoinPath(dir, "." + BaseName(target) + "." + std::string(kTemporarySuffix));
  UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    w.problem = "No new file could be made in " + dir + ": " + ErrorText(err) + "." +
                WhatToChange(err, dir, target, exists ? &old : nullptr);
    return w;
  }
  auto fail = [&](const std::string& what) {
    w.problem = what + ": " + Reason() + ".";
    fd.reset();
    unlink(temp.c_str());
    return w;
  };
  if (exists && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // The old file's owner and group are kept where this process may: both as root; the
    // group alone when it is one of this user's groups.
    if (fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
        fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither: the new file is this user's, with this user's group.
    }
  }
  // After the owner: a change of owner takes the set-user-ID bit off.
  if (fchmod(fd.get(), mode) != 0)
    return fail("The new file could not be given the old file's mode");
  if (!WriteAll(writer, fd.get(), bytes)) return fail("The new file could not be written");
  if (fsync(fd.get()) != 0) return fail("The new file could not be flushed to disk");
  if (const int closed = fd.close(); closed != 0) {
    w.problem = "The new file could not be closed: " + ErrorText(-closed) + ".";
    unlink(temp.c_str());
    return w;
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    w.problem = "The old file could not be replaced: " + ErrorText(err) + "." +
                WhatToChange(err, dir, target, exists ? &old : nullptr);
    unlink(temp.c_str());
    return w;
  }
  // The rename itself reaches the disk with the directory.
  if (const UniqueFd dfd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd)
    fsync(dfd.get());
  w.ok = true;
  return w;
}

int RemoveSaveLeftovers(const std::string& directory, const std::string& fileName) {
  int removed = 0;
  ForEachDirectoryEntry(directory, [&](int dfd, const char* name) {
    if (!IsTemporaryName(name, fileName)) return;
    struct stat st;
    // Not followed: a symbolic link of that name is not ours, and neither is its target.
    if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    if (unlinkat(dfd, name, 0) == 0) ++removed;
  });
  return removed;
}

}  // namespace korvel
