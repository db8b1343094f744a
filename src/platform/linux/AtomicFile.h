// SPDX-License-Identifier: GPL-2.0-or-later
// File-system helpers of the registry store: where the user's configuration
// lives, reading a file that may be damaged or not a file at all, replacing a
// file so that readers see the old or the new one, never a mix, and keeping
// a file before it is replaced.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace AtomicFile {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty. Read afresh at
// every call, so a test can move the whole store by changing the variable.
std::string ConfigHome();

// Creates dir and its missing parents with mode (0700 for the user's own
// folders). 0 or an errno value.
int MakeDirs(const std::string& dir, unsigned mode);

enum class ReadResult { Ok, Missing, NotRegular, Failed };

// Larger than any hive a person keeps; a bigger file is not ours.
constexpr long long kMaxFileSize = 16 * 1024 * 1024;

// Reads a regular file without blocking on a FIFO or device put in its place.
// A file over kMaxFileSize fails with EFBIG.
ReadResult ReadRegularFile(const std::string& path, std::string& content, int* error = nullptr);

// The file that path names once symbolic links are followed (a relative link
// from the link's own folder), so that replacing it keeps the link. A link to
// nothing gives the path it points to. 0 or an errno value (ELOOP for a
// cycle).
int FollowLinks(const std::string& path, std::string& file);

// Splits a path into its folder ("." for a bare name) and its last part.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// Keeps the file as it is now under the name copy (a new name for the same
// file, or a copy where the file system cannot give one); a later Replace of
// path leaves the copy as it was. 0 or an errno value.
int KeepCopy(const std::string& path, const std::string& copy);

// Writes content to a temporary file beside the target (mode 0600, created
// exclusively, close-on-exec), flushes it to disk, renames it over the target
// and flushes the folder. On failure the target is untouched, no temporary
// file is left, and failure says what went wrong. 0 or an errno value.
int Replace(const std::string& dir, const std::string& fileName, const std::string& content, std::string* failure);

// Removes the temporary files of Replace calls that never finished (the
// process was killed in the middle): regular files of this user named as
// Replace names them for fileName in dir. Only for a caller that knows no
// Replace of that file runs meanwhile. How many were removed.
int RemoveUnfinished(const std::string& dir, const std::string& fileName);

// The same for every target in dir whose name ends with targetSuffix, where
// the names are not known beforehand; only files whose content ours accepts
// are removed, so another program's temporary files of that shape stay.
int RemoveUnfinishedOf(const std::string& dir, std::string_view targetSuffix, bool (*ours)(std::string_view content));

}  // namespace AtomicFile
