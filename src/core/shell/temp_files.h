// Unique temporary names and whole-file writes that never leave a half-written file behind.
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

// The whole file; nothing when it cannot be read (missing, a folder, unreadable).
std::optional<std::string> readBinaryFile(const std::string& path);
// Writes bytes to a temporary file in the target's folder and renames it over the target only
// when everything was written and flushed; the old file stays intact otherwise. On failure the
// reason goes to *error (when given), the temporary file is removed, and false comes back.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace orvik
