#include "files/output_file.h"

namespace xtal {

OutputFile::OutputFile(std::string path, OutputOptions options)
    : path_(std::move(path)), options_(std::move(options)), target_(outputTarget(path_)) {
  if (target_.kind == OutputTarget::Kind::Stream) {
    // "to-": a device's own name ("NUL") would name the device again.
    staged_ = std::make_unique<TemporaryFile>("", "to-" + nameOf(target_.path), path_);
    return;
  }
  // Beside the file it replaces, so that the rename stays on one file system.
  staged_ = std::make_unique<TemporaryFile>(folderOf(target_.path), nameOf(target_.path), path_);
  keepPermissions(!options_.permissionsOf.empty() ? options_.permissionsOf
                  : target_.exists                ? target_.path
                                                  : std::string());
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view bytes) {
  std::FILE* file = staged_->stream();
  if (file == nullptr) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) staged_->markFailed();
}

void OutputFile::finish() { staged_->close(); }

void OutputFile::commit() {
  if (target_.kind == OutputTarget::Kind::Stream) {
    writeToStream();
  } else {
    staged_->moveOver(target_.path);
  }
}

}  // namespace xtal
