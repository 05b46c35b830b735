#pragma once
// The POSIX path rule every part of the program uses to join a directory and a name.
#include <string>

namespace korvel {

// dir, one "/", name: "/" + "a.txt" is "/a.txt", never a doubled separator; an empty
// directory gives the name alone.
std::string JoinPath(const std::string& dir, const std::string& name);
// The directory part of a path: "/" for "/x" and for "/", "." for a name without "/".
std::string ParentPath(const std::string& path);
// The last component of a path ("" for "/").
std::string BaseName(const std::string& path);

}  // namespace korvel
