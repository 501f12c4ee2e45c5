// Kept apart from loadCatalogue: catalg.dll reads its files itself and links
// none of the streams and file system code used here.
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "catalogue/load_catalogue.h"

namespace xtal {
namespace {

std::u16string systemReason(int code) {
  return utf16FromUtf8(std::generic_category().message(code));
}

}  // namespace

Catalogue loadCatalogueFile(const std::filesystem::path& path, std::vector<UnreadValue>* unread) {
  const std::u16string name = path.u16string();
  const std::size_t first = unread == nullptr ? 0 : unread->size();
  // Starts at first, so faults gathered from files loaded earlier into the same vector keep the
  // name of their own file.
  const auto nameUnread = [&] {
    for (std::size_t i = first; unread != nullptr && i < unread->size(); ++i) {
      (*unread)[i].error = (*unread)[i].error.inFile(name);
    }
  };
  try {
    std::error_code status;
    if (!std::filesystem::is_regular_file(path, status)) {
      if (status) throw CatalogueError(u"cannot open: " + systemReason(status.value()));
      // Reached when the query set no error: a path that does not exist is reported with ENOENT,
      // one that does, such as a folder, as not a file.
      if (!std::filesystem::exists(path, status))
        throw CatalogueError(u"cannot open: " + systemReason(ENOENT));
      throw CatalogueError(u"not a file");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CatalogueError(u"cannot open: " + systemReason(errno));
    std::string bytes;
    char chunk[1 << 16];
    // The last read usually fails for want of a full chunk yet still delivers bytes, which gcount
    // reveals. A file of 70000 bytes gives 65536, then 4464, then none, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
      bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
      // Tested after each chunk, so memory holds at most one chunk beyond the limit.
      if (bytes.size() > kLargestCatalogueFile) throw CatalogueError(u"larger than 16 MiB");
    }
    if (file.bad()) throw CatalogueError(u"cannot read: " + systemReason(errno));
    if (bytes.empty()) throw CatalogueError(u"the file is empty");
    Catalogue catalogue = loadCatalogue(bytes, unread);
    nameUnread();
    return catalogue;
  } catch (const CatalogueError& error) {
    nameUnread();
    throw error.inFile(name);
  }
}

}  // namespace xtal
