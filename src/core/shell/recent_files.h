// The recent-projects list ("HISTORYFILES.TXT"): one full path a line, newest first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

inline constexpr const char* kHistoryFileName = "HISTORYFILES.TXT";

class RecentFiles {
 public:
  // The first `limit` non-blank lines of the file; an absent or unreadable file gives an empty list.
  void load(const std::string& path, int limit);
  // Writes the list (at most `limit` entries) via a temporary file; false when that failed.
  bool save(const std::string& path, int limit) const;

  // Removes the file from the list (names compare exactly) and, when add is set, puts it in front.
  void mngHistoryFiles(const std::string& prjFile, bool add);
  // Drops entries for which exists() is false; returns the dropped ones.
  std::vector<std::string> pruneMissing(const std::function<bool(const std::string&)>& exists);

  const std::vector<std::string>& files() const { return files_; }

 private:
  std::vector<std::string> files_;
};

}  // namespace orvik
