#pragma once
// Reading and replacing the settings file on disk: only regular files are read (a pipe, device
// or directory is refused without waiting on it), and a file is replaced through a temporary
// file in its own directory, so a failure at any step leaves the old file whole.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/file_writer.h"
#include "platform/linux/files.h"
#include "platform/paths.h"

namespace korvel {

// Reads a regular file whole. kMissing when nothing is at the path (a symbolic link that
// leads nowhere included); kUnreadable when something is there that is not a regular file, or
// that cannot be opened or read.
FileRead ReadRegularFile(const std::string& path);

// Replaces the contents of the file at path with bytes. When path is a symbolic link the
// link's target is replaced and the link stays. The new contents go to a temporary file in
// the target's directory, which takes the old file's mode (or the usual mode for a new file)
// and its owner and group where this process may give them (root both, a user the group when
// it is one of the user's), is flushed to disk and then renamed over the target. A target
// that exists and is not a regular file is left alone and reported. When the new file cannot
// be made or put in the old one's place, the problem says what to change: the directory's
// permissions, or, in a sticky directory, the file's owner. The bytes go out through writer.
FileWrite ReplaceFileContents(const std::string& path, std::string_view bytes, FileWriter& writer);

// Removes from directory what a save of the file `fileName` there left when it was killed
// midway: regular files named exactly as ReplaceFileContents names its temporary file ("."
// + fileName + "." + six letters or digits, ".korvel.ini.AbC123"); anything else, whatever
// its name, stays. Returns how many were removed. Call it only while this process holds the
// directory's lock, so that no other Korvel can be saving there. (When fileName is a
// symbolic link, its saves leave their temporary files beside the link's target, elsewhere.)
int RemoveSaveLeftovers(const std::string& directory, const std::string& fileName);

}  // namespace korvel
