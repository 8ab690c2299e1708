// Environment variables and the home folder.
#pragma once

#include <optional>
#include <string>

namespace base {

// The variable's value, or nothing when it is unset. An empty value is returned as empty.
std::optional<std::string> env(const char* name);

// The user's home folder: $HOME, else the password database; "/" when neither knows.
std::string home_dir();

}  // namespace base
