// Fuzzes the settings reader on arbitrary bytes through a korvel.ini in a temporary
// directory (on tmpfs where there is one, so the save's flush costs nothing): the reading
// never fails, and saving what was read either writes a file that reads back as the same
// lines (less the blanks that an unquoted line loses at its ends, as every plain line does)
// or is refused with a message and leaves the old file as it was.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/state.h"
#include "settings/settings.h"

namespace {

#define FUZZ_CHECK(cond)                                                     \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

struct StillClock : korvel::Clock {
  korvel::LocalDateTime Now() override { return {}; }
};
struct NoPort : korvel::PortAccess {
  korvel::PortWriteResult Write(uint16_t, uint8_t) override { return {true, {}}; }
  void Forget() override {}
};
struct QuietSpeaker : korvel::Speaker {
  void Click() override {}
  void Silence() override {}
};
struct CountingMessages : korvel::MessageBox {
  int shown = 0;
  void ShowMessage(const std::string&) override { ++shown; }
};
struct NoDialog : korvel::FileDialog {
  korvel::FileChoice FileOpen(const std::string&, const std::string&) override { return {}; }
};
struct NoShell : korvel::CommandInterpreter {
  std::optional<std::string> Run() override { return std::nullopt; }
};
struct FixedDirectory : korvel::CurrentDirectory {
  std::string path;
  std::string Get() override { return path; }
};

std::string MakeDirectory() {
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/korvel-fuzz-XXXXXX"
                                                      : "/tmp/korvel-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
  return pattern;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

bool NeedsQuotes(const std::string& line) {
  if (line.find_first_of(",\r\n") != std::string::npos) return true;
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == '"';
}

// What a line written without quotes reads back as.
std::string AsReadBack(const std::string& line) {
  if (NeedsQuotes(line)) return line;
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

struct Program {
  StillClock clock;
  NoPort port;
  QuietSpeaker speaker;
  CountingMessages messages;
  NoDialog dialog;
  NoShell shell;
  FixedDirectory cwd;
  korvel::Platform platform{clock, port, speaker, messages, dialog, shell, cwd};
  korvel::ProgramState state{platform};
  explicit Program(const std::string& dir) { cwd.path = dir; }
  void Reset() {
    messages.shown = 0;
    state.settingLines.fill(std::string());
    state.settings.saveRefusedBecause.clear();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = MakeDirectory();
  static const std::string ini = dir + "/korvel.ini";
  static Program first(dir), second(dir);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteAll(ini, bytes);

  first.Reset();
  korvel::LoadSettings(first.state);
  FUZZ_CHECK(first.messages.shown == 0);
  for (const std::string& line : first.state.settingLines) {
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(line.find('\x1a') == std::string::npos);
  }
  FUZZ_CHECK(first.state.form.mnSendp.checked == (first.state.settingLines[2] == "yes"));

  const auto lines = first.state.settingLines;
  korvel::SaveSettings(first.state);
  if (first.messages.shown > 0) {
    FUZZ_CHECK(ReadAll(ini) == bytes);  // refused: the old file is whole
    return 0;
  }
  second.Reset();
  korvel::LoadSettings(second.state);
  FUZZ_CHECK(second.messages.shown == 0);
  for (size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(second.state.settingLines[i] == AsReadBack(lines[i]));
  return 0;
}
