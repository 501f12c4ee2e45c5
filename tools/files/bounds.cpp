/*
 * Puts size and time limits into words and enforces them. readSized() fills one string for a file
 * of known size, while StreamBytes takes a stream through alternating room() and took() calls
 * until joined().
 */
#include "files/bounds.h"

#include <algorithm>
#include <thread>

#include "files/file_error.h"

namespace xtal {

std::string largerThan(std::size_t limit) {
  // The largest whole unit wins: 1572864 gives "1536 KiB", 1536 gives "1536 bytes". Zero divides
  // evenly by both units, so it is excluded to read "0 bytes".
  if (limit != 0 && limit % (1u << 20) == 0)
    return "larger than " + std::to_string(limit >> 20) + " MiB";
  if (limit != 0 && limit % (1u << 10) == 0)
    return "larger than " + std::to_string(limit >> 10) + " KiB";
  return "larger than " + std::to_string(limit) + " bytes";
}

std::string seconds(std::chrono::milliseconds wait) {
  const long long count = static_cast<long long>(wait.count());
  std::string text = std::to_string(count / 1000);
  // The tenth is cut, not rounded: 250 ms gives "0.2 s".
  if (count % 1000 != 0) text += "." + std::to_string(count % 1000 / 100);
  return text + " s";
}

PolledWait::PolledWait(std::chrono::milliseconds limit, std::chrono::milliseconds notice,
                       std::function<void()> noticed)
    : start_(std::chrono::steady_clock::now()),
      limit_(limit),
      notice_(notice),
      noticed_(std::move(noticed)) {}

bool PolledWait::pause() {
  const auto waited = std::chrono::steady_clock::now() - start_;
  if (waited >= limit_) return false;
  if (noticed_ && waited >= notice_) {
    noticed_();
    // Emptied so that later polls skip it.
    noticed_ = nullptr;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

std::string readSized(const std::string& path, unsigned long long size, std::size_t limit,
                      const std::function<std::size_t(char*, std::size_t, std::size_t)>& readAt) {
  if (size > limit) {
    throw FileError("read", path, largerThan(limit) + " (" + std::to_string(size) + " bytes)");
  }
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t done = 0;
  while (true) {
    if (done == bytes.size()) {
      if (done > limit) throw FileError("read", path, largerThan(limit));
      // At least doubles the room, capped one byte past the limit: a size of 0 starts at 1 byte,
      // then 65537. That last byte shows an oversized file, and the room never reaches 0, which
      // would read as the end.
      bytes.resize(std::min(limit + 1, done + std::max<std::size_t>(done, 1 << 16)));
    }
    const std::size_t got = readAt(bytes.data() + done, bytes.size() - done, done);
    if (got == 0) break;
    done += got;
  }
  if (done > limit) throw FileError("read", path, largerThan(limit));
  bytes.resize(done);
  return bytes;
}

StreamBytes::Room StreamBytes::room() {
  // lastUsed_ starts at kPiece, so the first call makes the first piece.
  if (lastUsed_ == kPiece) {
    pieces_.emplace_back(kPiece);
    lastUsed_ = 0;
  }
  return {pieces_.back().data() + lastUsed_, kPiece - lastUsed_};
}

void StreamBytes::took(std::size_t got) {
  lastUsed_ += got;
  size_ += got;
  if (size_ > limit_) throw FileError("read", path_, largerThan(limit_));
}

std::string StreamBytes::joined() const {
  std::string bytes;
  bytes.reserve(size_);
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    // A new piece is opened only when the last is full, so only the last can be partly used.
    const std::size_t used = i + 1 == pieces_.size() ? lastUsed_ : kPiece;
    bytes.append(pieces_[i].data(), used);
  }
  return bytes;
}

}  // namespace xtal
