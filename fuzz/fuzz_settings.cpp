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

#include "fakes/fakes.h"
#include "program/program_state.h"
#include "settings/settings.h"

#include "fuzz_check.h"

namespace {

std::string MakeDirectory() {
  std::string pattern =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/korvel-fuzz-XXXXXX" : "/tmp/korvel-fuzz-XXXXXX";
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

// Written in quotes: a line with a comma or line break, or whose first character after any
// blanks is a quote or a byte-order mark (which the file's first line would lose).
bool NeedsQuotes(const std::string& line) {
  if (line.find_first_of(",\r\n") != std::string::npos) return true;
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos &&
         (line[first] == '"' || line.compare(first, 3, "\xEF\xBB\xBF") == 0);
}

// What a line written without quotes reads back as.
std::string AsReadBack(const std::string& line) {
  if (NeedsQuotes(line)) return line;
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

// A program on fakes in the fuzz directory, put back to a first start for each input.
struct Program {
  explicit Program(const std::string& dir) { p.cwd.path = dir; }
  void Reset() {
    p.messages.shown.clear();
    p.state.settingLines.fill(std::string());
    p.state.settings.saveRefusedBecause.clear();
  }
  size_t Shown() const { return p.messages.shown.size(); }
  korvel::test::TestProgram p;
  korvel::ProgramState& state = p.state;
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
  FUZZ_CHECK(first.Shown() == 0);
  for (const std::string& line : first.state.settingLines) {
    FUZZ_CHECK(line.find('\0') == std::string::npos);
    FUZZ_CHECK(line.find('\x1a') == std::string::npos);
  }
  FUZZ_CHECK(first.state.form.mnSendp.checked == (first.state.settingLines[2] == "yes"));

  const auto lines = first.state.settingLines;
  korvel::SaveSettings(first.state);
  if (first.Shown() > 0) {
    FUZZ_CHECK(ReadAll(ini) == bytes);  // refused: the old file is whole
    return 0;
  }
  second.Reset();
  korvel::LoadSettings(second.state);
  FUZZ_CHECK(second.Shown() == 0);
  for (size_t i = 0; i < lines.size(); ++i)
    FUZZ_CHECK(second.state.settingLines[i] == AsReadBack(lines[i]));
  return 0;
}
