#include "settings/settings.h"

#include <string_view>
#include <tuple>

#include "settings/setting_line.h"
#include "settings/settings_file.h"
#include "settings/settings_state.h"
#include "textio/textio.h"

namespace korvel {
namespace {

constexpr char kFileName[] = "korvel.ini";
// The settings panel shows lines 0 to 9; the rest are kept as read.
static_assert(std::tuple_size_v<decltype(Form1::settingBoxes)> == 10);

bool NeedsQuotes(std::string_view line) {
  if (line.find_first_of(",\r\n") != std::string_view::npos) return true;
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  // A line that begins with a byte-order mark would lose it as the file's first line.
  return line[first] == '"' || line.substr(first).starts_with(kByteOrderMark);
}

// Stores the items of the file by position; items past the thirteenth are ignored. Lines
// that no item reaches keep what they held.
void ReadItemsIntoLines(ProgramState& s, std::string_view bytes) {
  ItemReader reader(bytes);
  for (size_t i = 0; i < s.settingLines.size() && !reader.AtEnd(); ++i)
    s.settingLines[i] = reader.ReadItem();
}

std::string DefaultFileBytes() {
  std::string bytes;
  AppendLine(bytes, NumberToText(888));
  AppendLine(bytes, "");
  AppendLine(bytes, "no");
  return bytes;
}

// The lines as reading the default file gives them, for when that file cannot be used.
void UseDefaultLines(ProgramState& s) { ReadItemsIntoLines(s, DefaultFileBytes()); }

void ShowLines(ProgramState& s) {
  for (size_t i = 0; i < s.form.settingBoxes.size(); ++i)
    s.form.settingBoxes[i]->SetText(s.settingLines[i]);
  s.form.mnSendp.checked = s.sendPreviousLine() == "yes";
}

void Tell(ProgramState& s, const std::string& text) { s.platform.messages.ShowMessage(text); }

// korvel.ini is there but could not be read: say so, and keep every later save of this run
// from overwriting it.
void RefuseUnreadableFile(ProgramState& s, const std::string& path, const std::string& problem) {
  std::string why;
  AppendLine(why, "The set up file");
  AppendLine(why, path);
  AppendLine(why, "could not be read. " + problem);
  s.settings.saveRefusedBecause = why;
  std::string m = why;
  AppendLine(m,
             "Korvel goes on with the settings it had, and will not save settings until it "
             "is started again, so the file stays as it is.");
  Tell(s, m);
}

// Writes the default file; false (after telling the user) when it could not be made.
bool WriteDefaultFile(ProgramState& s) {
  Tell(s,
       " The set up file KORVEL.INI was not found, \r\n"
       " a new file will be set up and you be asked for a TIME file \r\n");
  const std::string path = SettingsFilePath(s);
  s.form.Label1.caption = path;
  const FileWrite w = ReplaceFileContents(path, DefaultFileBytes(), s.platform.fileWriter);
  s.platform.log.Write(log_kind::kSave, path + (w.ok ? ": made with the default settings"
                                                     : ": could not be made: " + w.problem));
  if (w.ok) return true;
  std::string m;
  AppendLine(m, "The set up file could not be made:");
  AppendLine(m, path);
  AppendLine(m, w.problem);
  AppendLine(m, "Korvel goes on with the default settings.");
  Tell(s, m);
  return false;
}

// A line feed that does not follow a carriage return is dropped when the file is read, even
// inside quotes, so a line holding one would not read back as it was.
bool HasLoneLineFeed(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) return true;
  return false;
}

}  // namespace

std::string PathNotStorableMessage(const std::string& path) {
  // Such a path would be lost at the next start and would stop every later save.
  std::string m;
  AppendLine(m,
             "This file cannot be used as the time file, because its path cannot be "
             "stored in the settings file:");
  AppendLine(m, path);
  AppendLine(m, "Please choose another file.");
  return m;
}

bool SettingLineStorable(std::string_view line) {
  if (line.find(kCtrlZ) != std::string_view::npos || HasLoneLineFeed(line)) return false;
  if (!NeedsQuotes(line)) return true;
  return line.find('"') == std::string_view::npos;
}

std::string SettingLineAsWritten(std::string_view line) {
  if (!NeedsQuotes(line)) return std::string(line);
  return "\"" + std::string(line) + "\"";
}

std::string SettingsFileIn(const std::string& directory) { return JoinPath(directory, kFileName); }
std::string SettingsFilePath(ProgramState& s) { return SettingsFileIn(s.platform.cwd.Get()); }

void LoadSettings(ProgramState& s) {
  const std::string path = SettingsFilePath(s);
  s.form.Label1.caption = path;
  FileRead r = ReadRegularFile(path);
  if (r.outcome == FileRead::kMissing) {
    if (!WriteDefaultFile(s)) {
      UseDefaultLines(s);
      ShowLines(s);
      return;
    }
    r = ReadRegularFile(path);
    if (r.outcome != FileRead::kRead) {
      UseDefaultLines(s);
      if (r.outcome == FileRead::kUnreadable) {
        RefuseUnreadableFile(s, path, r.problem);
      } else {
        std::string m;
        AppendLine(m, "The new set up file could not be found again:");
        AppendLine(m, path);
        AppendLine(m, "Korvel goes on with the default settings.");
        Tell(s, m);
      }
      ShowLines(s);
      return;
    }
  }
  if (r.outcome == FileRead::kUnreadable) {
    RefuseUnreadableFile(s, path, r.problem);
  } else {
    ReadItemsIntoLines(s, r.bytes);
  }
  ShowLines(s);
}

void SaveSettings(ProgramState& s) {
  for (size_t i = 0; i < s.form.settingBoxes.size(); ++i)
    s.settingLines[i] = s.form.settingBoxes[i]->text();
  const std::string path = SettingsFilePath(s);

  if (!s.settings.saveRefusedBecause.empty()) {
    s.platform.log.Write(log_kind::kSave, path +
                                              ": not saved: it could not be read at start, "
                                              "so it is not overwritten");
    std::string m;
    AppendLine(m, "The settings were not saved.");
    m += s.settings.saveRefusedBecause;
    AppendLine(m,
               "Korvel does not overwrite a settings file it could not read; it saves "
               "settings again once it is started again.");
    Tell(s, m);
    return;
  }
  for (const std::string& line : s.settingLines) {
    if (SettingLineStorable(line)) continue;
    s.platform.log.Write(log_kind::kSave,
                         path + ": not saved: a setting cannot be stored as one line: " + line);
    std::string m;
    AppendLine(m,
               "The settings were not saved. This setting cannot be stored in the file "
               "as one line:");
    AppendLine(m, line);
    AppendLine(m,
               "A setting with a comma, a line break or a leading double quote cannot "
               "also hold a double quote, and no setting can hold Ctrl-Z or a line feed "
               "without a carriage return before it.");
    AppendLine(m, "The file on disk is as it was before.");
    Tell(s, m);
    return;
  }

  std::string bytes;
  for (const std::string& line : s.settingLines) AppendLine(bytes, SettingLineAsWritten(line));
  const FileWrite w = ReplaceFileContents(path, bytes, s.platform.fileWriter);
  s.platform.log.Write(log_kind::kSave, path + (w.ok ? ": saved" : ": not saved: " + w.problem));
  if (w.ok) return;
  std::string m;
  AppendLine(m, "The settings could not be saved to");
  AppendLine(m, path);
  AppendLine(m, w.problem);
  AppendLine(m, "The file on disk is as it was before.");
  Tell(s, m);
}

void CreateDefaultSettings(ProgramState& s) { WriteDefaultFile(s); }

}  // namespace korvel
