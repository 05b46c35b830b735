#pragma once
// What the window program says after a load whose file probably holds less than its writer
// meant (an editor's save caught half-way gives a cut entry or a block without entries): the
// checker's findings of those kinds, in the checker's words.
#include <string>
#include <string_view>
#include <vector>

namespace korvel::check {

// How many findings the window lists; the rest are counted.
constexpr size_t kReviewedFindings = 5;

// One line each ("line 4: the entry ..."), in the order of the file; none for a file that
// reads as it looks. Korvel loaded these bytes already, so a failure to read them cannot come.
std::vector<std::string> ReviewTimeFile(std::string_view bytes);

}  // namespace korvel::check
