#pragma once
// One Korvel per settings directory (the directory of korvel.ini, the current directory at
// start): the lock file .korvel.lock in that directory, taken before the program touches the
// terminal or the port, and held until the process ends.
//
// A directory where the lock file cannot be made (read-only, or not there any more) is used
// without the lock: nothing can be saved into such a directory, so two Korvels there cannot
// spoil each other's files, and refusing to start would stop a schedule that could run.
#include <functional>
#include <string>

#include "platform/linux/file_lock.h"

namespace korvel {

constexpr char kDirectoryLockName[] = ".korvel.lock";

struct DirectoryClaim {
  FileLock lock;        // held, refused, or unavailable (the directory is used without it)
  std::string problem;  // when refused: one line for stderr that names the holder and how to
                        // stop it
};

// Takes the lock of `directory` and then, only while this process holds it, runs cleanUp
// (which may remove what an earlier Korvel of this directory left behind: with the lock held
// no other Korvel can be saving there).
DirectoryClaim ClaimDirectory(const std::string& directory, const std::function<void()>& cleanUp);

}  // namespace korvel
