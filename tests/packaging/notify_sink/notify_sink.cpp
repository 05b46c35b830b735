// A stand-in for systemd's notification socket: binds a datagram socket at the given path
// (open to every user) and writes each message it gets, with the sender's PID, as one line
// "pid=PID STATE STATE ..." to the log file. Ends on SIGTERM or after five minutes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t stop = 0;
void Stop(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notify-sink SOCKET LOG\n");
    return 2;
  }
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || std::strlen(argv[1]) >= sizeof addr.sun_path) {
    std::perror("notify-sink: socket");
    return 1;
  }
  std::strcpy(addr.sun_path, argv[1]);
  const int on = 1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 || chmod(argv[1], 0777) != 0) {
    std::perror("notify-sink: bind");
    return 1;
  }
  FILE* log = std::fopen(argv[2], "a");
  if (!log) {
    std::perror("notify-sink: log");
    return 1;
  }
  const time_t end = time(nullptr) + 300;
  while (!stop && time(nullptr) < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buffer, sizeof buffer - 1};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) continue;
    long pid = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred cred;
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        pid = cred.pid;
      }
    }
    std::string text(buffer, static_cast<size_t>(n));
    for (char& ch : text)
      if (ch == '\n') ch = ' ';
    std::fprintf(log, "pid=%ld %s\n", pid, text.c_str());
    std::fflush(log);
  }
  std::fclose(log);
  unlink(argv[1]);
  return 0;
}
