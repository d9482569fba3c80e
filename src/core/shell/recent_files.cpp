/*
 * Keeps the recent-projects list in memory, newest first, loaded from and saved to a text file
 * with one path per line, de-duplicated and capped in length.
 */
#include "shell/recent_files.h"

#include <algorithm>

#include "shell/temp_files.h"
#include "shell/text_file.h"

namespace orvik {

namespace {
// Empty strings also count as blank; any byte up to 32 (controls and space) counts as white space.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}
}  // namespace

void RecentFiles::load(const std::string& path, int limit) {
  files_.clear();
  std::vector<std::string> lines;
  try {
    lines = readTextFile(path).lines;
  } catch (const TextFileError&) {
    return;  // no list yet, or not readable: start with an empty one
  }
  for (const std::string& l : lines) {
    // The limit counts kept entries, so blank and duplicate lines do not use it up; a limit of
    // zero or less loads nothing.
    if (static_cast<int>(files_.size()) >= limit) break;
    if (!blank(l) && std::find(files_.begin(), files_.end(), l) == files_.end()) files_.push_back(l);
  }
}

bool RecentFiles::save(const std::string& path, int limit) const {
  std::string text;
  for (std::size_t i = 0; i < files_.size() && static_cast<int>(i) < limit; ++i) text += files_[i] + "\n";
  return writeFileAtomic(path, text);
}

void RecentFiles::mngHistoryFiles(const std::string& prjFile, bool add) {
  // A blank name is still removed, but it is never added back.
  std::erase(files_, prjFile);
  if (add && !blank(prjFile)) files_.insert(files_.begin(), prjFile);
}

std::vector<std::string> RecentFiles::pruneMissing(const std::function<bool(const std::string&)>& exists) {
  std::vector<std::string> gone;
  // Kept entries stay in their order, and dropped ones are returned in list order.
  std::erase_if(files_, [&](const std::string& f) {
    if (exists(f)) return false;
    gone.push_back(f);
    return true;
  });
  return gone;
}

}  // namespace orvik
