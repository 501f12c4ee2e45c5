// The bounds of reads and waits, shared by the systems' sources: a stream's
// bytes gathered within a size limit, and the words of a refusal.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace xtal {

// "larger than 16 MiB" (or KiB, or bytes, whichever the limit is a whole of).
std::string largerThan(std::size_t limit);

// "10 s", "0.2 s": a bounded wait in a message.
std::string seconds(std::chrono::milliseconds wait);

// A wait for what another program holds, polled: pause() sleeps a poll's
// time and answers true until the limit is past; after notice, noticed() is
// called once.
class PolledWait {
 public:
  PolledWait(std::chrono::milliseconds limit, std::chrono::milliseconds notice,
             std::function<void()> noticed);
  bool pause();

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds limit_;
  std::chrono::milliseconds notice_;
  std::function<void()> noticed_;
};

// The bytes of a file whose size was told before it is read: refused when
// that size is past the limit. Room for one byte more than the size tells a
// file that grew while it was read; it, and a file of the system that shows
// a size of 0, grow their room up to the limit. readAt(into, room, offset)
// reads up to room bytes at offset, answering how many, 0 at the end.
std::string readSized(const std::string& path, unsigned long long size, std::size_t limit,
                      const std::function<std::size_t(char*, std::size_t, std::size_t)>& readAt);

// The bytes of a stream, gathered in pieces of at most kPiece bytes, so that
// nothing is copied while they come; refused once they pass the limit.
class StreamBytes {
 public:
  static constexpr std::size_t kPiece = 1 << 20;

  StreamBytes(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}
  // Room for the next bytes, to be filled and handed to took().
  struct Room {
    char* at;
    std::size_t size;  // at least 1
  };
  Room room();
  // The first got bytes of room() are read; FileError once past the limit.
  void took(std::size_t got);
  // Every byte, joined.
  std::string joined() const;

 private:
  std::string path_;
  std::size_t limit_;
  std::size_t size_ = 0;
  std::size_t lastUsed_ = kPiece;  // bytes of the last piece
  std::vector<std::vector<char>> pieces_;
};

}  // namespace xtal
