#include "platform/linux/directory_lock.h"

#include "platform/paths.h"

namespace korvel {
namespace {

std::string LockPath(const std::string& directory) {
  return JoinPath(directory, kDirectoryLockName);
}

std::string RefusalText(pid_t holder, const std::string& directory) {
  if (holder <= 0)  // never suggest "kill 0", which would end the caller's process group
    return "korvel: another Korvel is running in " + directory +
           " (its PID cannot be seen from here; it is written in " + LockPath(directory) +
           "); stop it first";
  const std::string pid = std::to_string(holder);
  return "korvel: another Korvel (PID " + pid + ") is running in " + directory +
         "; stop it with: kill " + pid;
}

}  // namespace

DirectoryClaim ClaimDirectory(const std::string& directory, const std::function<void()>& cleanUp) {
  DirectoryClaim claim;
  // 0644: a Korvel of another user that may not write the file can still see who holds it.
  claim.lock = FileLock::Take(LockPath(directory), 0644);
  if (claim.lock.refused()) claim.problem = RefusalText(claim.lock.holder(), directory);
  if (claim.lock.held() && cleanUp) cleanUp();
  return claim;
}

}  // namespace korvel
