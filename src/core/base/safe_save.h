// Temporary files and saving a file so that it is never left half-written: a temporary file
// beside the target replaces it only when complete, keeping the old file's permissions and any
// symbolic link pointing to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// prefix + a random number below 86 400 000 + extension (given a leading "." when it lacks one),
// drawn until no such file exists in the folder. The folder is trimmed; when it does not exist
// the system's temporary folder is used. The full path when withPath is set, else the bare name.
std::string uniqueTempName(const std::string& dir, const std::string& prefix = "~",
                           const std::string& ext = "", bool withPath = true);
// Like uniqueTempName, but also creates the (empty) file, so that no other writer can take the
// name between choosing and opening it. Nothing when the folder cannot hold a new file.
std::optional<std::string> createUniqueTempFile(const std::string& dir, const std::string& prefix = "~",
                                                const std::string& ext = "");

// A save writes into a temporary file named "~" + number + this extension beside its target.
inline constexpr const char* kSaveTempExt = ".orvik-tmp";
// A save's temporary file left this long (an interrupted save) is removed by the next save into
// its folder; a younger one may belong to a save still running.
inline constexpr int kStaleSaveTempSeconds = 600;

// The file a save to path writes: path itself, or the final target of a symbolic link at path,
// so that saving keeps the link and changes the file it points to.
std::string saveTargetOf(const std::string& path);
// A new, empty temporary file for a save to target (as saveTargetOf gives it), in its folder.
std::optional<std::string> createSaveTempFile(const std::string& target);
// Puts a completely written temporary file (from createSaveTempFile) in place of target: it
// takes the permissions of the file it replaces, and after the rename the folder is synced so
// the new name survives a crash. Stale temporary files of interrupted saves in the folder go.
// False with the reason in *error, and the temporary file removed, when the rename fails.
bool commitSaveTempFile(const std::string& temp, const std::string& target, std::string* error = nullptr);
// Removes the save temporary files in folder older than kStaleSaveTempSeconds.
void removeStaleSaveTempFiles(const std::string& folder);

// Writes bytes to a temporary file in the target's folder and renames it over the target only
// when everything was written and flushed; the old file stays intact otherwise. On failure the
// reason goes to *error (when given), the temporary file is removed, and false comes back.
// A symbolic link at path stays and the file it points to is replaced.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace orvik
