// File-system helpers of the registry store: where the user's configuration
// lives, reading a file that may be damaged or not a file at all, and
// replacing a file so that readers see the old or the new one, never a mix.
#pragma once

#include <string>

namespace AtomicFile {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty. Read afresh at
// every call, so a test can move the whole store by changing the variable.
std::string ConfigHome();

// Creates dir and its missing parents with mode (0700 for the user's own
// folders). 0 or an errno value.
int MakeDirs(const std::string& dir, unsigned mode);

enum class ReadResult { Ok, Missing, NotRegular, Failed };

// Reads a regular file without blocking on a FIFO or device put in its place.
ReadResult ReadRegularFile(const std::string& path, std::string& content, int* error = nullptr);

// Writes content to a temporary file beside the target (mode 0600, created
// exclusively, close-on-exec), flushes it to disk, renames it over the target
// and flushes the folder. On failure the target is untouched, no temporary
// file is left, and failure says what went wrong. 0 or an errno value.
int Replace(const std::string& dir, const std::string& fileName, const std::string& content, std::string* failure);

}  // namespace AtomicFile
