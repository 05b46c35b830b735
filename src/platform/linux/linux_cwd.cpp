#include "platform/linux/linux_cwd.h"

#include <errno.h>
#include <unistd.h>

#include <vector>

namespace korvel {

std::string LinuxCurrentDirectory::Get() {
  std::vector<char> buffer(256);
  while (true) {
    if (getcwd(buffer.data(), buffer.size())) break;
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  std::string path(buffer.data());
  // getcwd may name an unreachable directory "(unreachable)/..."; only an absolute path counts.
  if (path.empty() || path[0] != '/') return ".";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace korvel
