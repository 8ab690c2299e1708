/*
 * Makes a uniquely named folder under the system's temporary directory, writes files into it on
 * request and deletes the whole tree when the object goes. The constructor throws when it cannot
 * create the folder, while the destructor collects errors in `ec` and goes on.
 */
#include "base/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace base {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pennet-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make folders read-only; give the owner write access back so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links; without the symlink test, the permissions of a folder outside
    // the tree could change.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  // A name such as "a/b.txt" needs folder "a" before the stream can open the file.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << contents;
  return p.string();
}

}  // namespace base
