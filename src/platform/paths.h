#pragma once
// POSIX path text: joining a directory and a name, splitting a path, and resolving "." and
// ".." in it. All of it works on the text alone and never asks the file system.
#include <string>

namespace korvel {

// dir, one "/", name: "/" + "a.txt" is "/a.txt", never a doubled separator; an empty
// directory gives the name alone.
std::string JoinPath(const std::string& dir, const std::string& name);
// The directory part of a path: "/" for "/x" and for "/", "." for a name without "/".
std::string ParentPath(const std::string& path);
// The last component of a path ("" for "/").
std::string BaseName(const std::string& path);
// An absolute path with "//", "." and ".." resolved as text and no trailing "/" (except for
// the root "/"). ".." at the root stays at the root. A relative path is returned as it is.
std::string NormalizePath(const std::string& path);

}  // namespace korvel
