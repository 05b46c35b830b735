// The kernel test's probe, run inside the emulated PC: Korvel's own time-file loader,
// event-list builder and sending put every event of a schedule on the port at one address,
// through the Linux port facility chosen as the program chooses it. It prints what it sent
// and the messages the program would show; the host compares that with QEMU's record of the
// I/O writes. Before the first send and after the last it reads the data register back
// (readback-start, readback-end: the byte in hex, or "-" where the way cannot read it).
//
//   korvel_kernel_probe [--user UID:GID:GROUP,...] [--late-device DIR] ADDRESS TIMEFILE
//
// With --user it first becomes that user (started as root by the init script), keeping no
// privilege. With --late-device the port's device is made only after the first send: the probe
// sends the first event, makes DIR/ready, waits for DIR/go (the init script loads ppdev
// meanwhile), lets the program's one second between lookups of a failed port go by, and sends
// the rest; the event log's lines are then printed as "PROBE log KIND details". Every output
// line starts with "PROBE ".
#include <grp.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fakes.h"
#include "output/output_state.h"
#include "output/sending.h"
#include "platform/event_log.h"
#include "platform/linux/files.h"
#include "probe_port.h"
#include "program/program_end.h"
#include "program/program_state.h"
#include "schedule/builder.h"
#include "schedule/loader.h"
#include "schedule/schedule_state.h"
#include "settings/settings_state.h"

namespace {

using korvel::ProgramState;

[[noreturn]] void Fail(const std::string& what) {
  std::printf("PROBE error %s\n", what.c_str());
  std::fflush(stdout);
  std::exit(2);
}

std::vector<gid_t> ParseGroups(const std::string& text) {
  std::vector<gid_t> groups;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, ',')) groups.push_back(static_cast<gid_t>(std::stoul(piece)));
  return groups;
}

// Becomes uid:gid with exactly the given supplementary groups. Leaving uid 0 for another uid
// clears every capability, so the rest runs as a plain user would.
void BecomeUser(const std::string& spec) {
  unsigned long uidNumber = 0, gidNumber = 0;
  char groups[256] = "";
  if (std::sscanf(spec.c_str(), "%lu:%lu:%255s", &uidNumber, &gidNumber, groups) < 2 ||
      uidNumber > std::numeric_limits<uid_t>::max() ||
      gidNumber > std::numeric_limits<gid_t>::max())
    Fail("bad --user " + spec);
  const auto uid = static_cast<uid_t>(uidNumber);
  const auto gid = static_cast<gid_t>(gidNumber);
  const std::vector<gid_t> list = ParseGroups(groups);
  if (setgroups(list.size(), list.data()) != 0) Fail("setgroups");
  if (setresgid(gid, gid, gid) != 0) Fail("setresgid");
  if (setresuid(uid, uid, uid) != 0) Fail("setresuid");
  uid_t r, e, s;
  if (getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) Fail("uid not taken");
}

// The identity the port is reached with, as the host checks it: ids, groups and the
// effective capabilities from /proc.
void PrintIdentity() {
  std::string caps = "?";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) {
      caps = line.substr(line.find_first_not_of(" \t", 7));
    }
  }
  std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
  getgroups(static_cast<int>(groups.size()), groups.data());
  std::string list;
  for (gid_t g : groups) list += (list.empty() ? "" : ",") + std::to_string(g);
  std::printf("PROBE identity uid=%u gid=%u groups=%s capeff=%s\n", getuid(), getgid(),
              list.empty() ? "-" : list.c_str(), caps.c_str());
}

// Prints each line of the event log (the program's history) as the probe's.
class PrintedLog : public korvel::EventLog {
 public:
  void Write(std::string_view kind, std::string_view details) override {
    std::printf("PROBE log %.*s %s\n", static_cast<int>(kind.size()), kind.data(),
                korvel::LogText(details).c_str());
  }
};

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void PrintReadBack(korvel::PortAccess& port, const std::string& when, const std::string& address) {
  const std::optional<uint8_t> byte =
      port.ReadBack(static_cast<uint16_t>(std::strtoul(address.c_str(), nullptr, 10)));
  if (byte)
    std::printf("PROBE readback-%s %02x\n", when.c_str(), *byte);
  else
    std::printf("PROBE readback-%s -\n", when.c_str());
}

// The byte text of an event as a number (the list holds it as " 17" and the like).
int ByteValue(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string lateDevice;
  while (args.size() >= 2 && (args[0] == "--user" || args[0] == "--late-device")) {
    if (args[0] == "--user")
      BecomeUser(args[1]);
    else
      lateDevice = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2)
    Fail("usage: korvel_kernel_probe [--user UID:GID:GROUPS] [--late-device DIR] ADDRESS TIMEFILE");
  PrintIdentity();

  korvel::test::FakeClock clock;
  korvel::test::FakeSpeaker speaker;
  korvel::test::FakeMessageBox messages;
  korvel::test::FakeFileDialog fileDialog;  // no answers: a failed load ends the run
  korvel::test::FakeShell shell;
  korvel::test::FakeCurrentDirectory cwd;
  korvel::probe::ProbePort port;
  korvel::LinuxFileWriter fileWriter;
  PrintedLog printed;  // the late run's log is checked; the others' would only be noise
  korvel::EventLog& log = lateDevice.empty() ? korvel::NoLog() : printed;
  korvel::Platform platform{clock, port.access(), speaker,    messages, fileDialog,
                            shell, cwd,           fileWriter, log};
  korvel::Form1 form;
  korvel::SettingsState settingsState;
  korvel::ScheduleState scheduleState;
  korvel::OutputState outputState;
  ProgramState s(platform, form, settingsState, scheduleState, outputState);
  s.settingLines[0] = args[0];
  s.settingLines[1] = args[1];

  try {
    korvel::LoadTimeFile(s);
  } catch (const korvel::ProgramEnd&) {
    for (const std::string& m : messages.shown) std::printf("PROBE load-message %s\n", m.c_str());
    Fail("the time file did not load");
  }
  korvel::BuildTimeList(s);
  korvel::BuildByteList(s);

  const int count = s.form.List1.Count();
  std::printf("PROBE address %s events %d\n", s.settingLines[0].c_str(), count);
  PrintReadBack(port.access(), "start", s.settingLines[0]);
  int written = 0, refused = 0;
  s.output.currentEvent = 0;
  for (int i = 0; i < count; ++i) {
    const int index = s.output.currentEvent;
    port.BeginWrite();
    korvel::SendEvent(s);
    // The program marks the window when a byte did not reach the port.
    const bool ok = s.form.window.marker.empty();
    ok ? ++written : ++refused;
    const int value = ByteValue(s.form.Label3.caption);
    std::printf("PROBE event %d %s byte %02x %s via %s\n", index, s.form.Label2.caption.c_str(),
                value, ok ? "written" : "refused", port.WayOfLastWrite().c_str());
    if (i == 0 && !lateDevice.empty()) {
      const int64_t failedAt = MonotonicMs();
      if (std::FILE* ready = std::fopen((lateDevice + "/ready").c_str(), "w"))
        std::fclose(ready);
      else
        Fail("cannot make " + lateDevice + "/ready");
      for (int waited = 0; !Exists(lateDevice + "/go"); waited += 20) {
        if (waited > 60000) Fail("no " + lateDevice + "/go within 60 s");
        SleepMs(20);
      }
      // The program looks a failed port up again no sooner than a second after the failure.
      const int64_t rest = failedAt + 1100 - MonotonicMs();
      if (rest > 0) SleepMs(rest);
      std::printf("PROBE next-send %lld ms after the failed send\n",
                  static_cast<long long>(MonotonicMs() - failedAt));
    }
  }
  PrintReadBack(port.access(), "end", s.settingLines[0]);
  for (const std::string& m : s.deferredMessages) {
    std::printf("PROBE message-begin\n");
    std::stringstream lines(m);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::printf("PROBE message | %s\n", line.c_str());
    }
    std::printf("PROBE message-end\n");
  }
  std::printf("PROBE marker %s\n",
              s.form.window.marker.empty() ? "-" : s.form.window.marker.c_str());
  std::printf("PROBE done written=%d refused=%d\n", written, refused);
  return 0;
}
