// byte_source.h: the bytes of a file as the line scanner reads them, a
// block at a time: a plain file as it is, or gzip data decompressed in
// this process by zlib. R package glue (the CMake library does not build
// it).
//
// zlib's inflate() is driven directly, not through gzread(): gzread()
// ignores anything after the last whole member, so a file followed by
// garbage, or a cut second member, would read as a shorter table. Here
// every member's checksum and length are checked (zlib does it at each
// member's end), members may follow one another (as bgzip and
// `cat a.gz b.gz` write them), and data cut short, damaged or followed by
// anything but another member is a problem of the source.
#ifndef LUMARIS_CLI_SCANNER_BYTE_SOURCE_H
#define LUMARIS_CLI_SCANNER_BYTE_SOURCE_H

#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

enum class SourceProblem { none, unreadable, gzip_damaged };

class ByteSource {
 public:
  ByteSource(const std::string &path, bool gzip);
  ~ByteSource();
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  // Writes the next bytes to `out`, `size` of them unless the data ends or
  // a problem stops it first, and returns how many. After a problem it
  // returns 0.
  std::size_t read(char *out, std::size_t size);

  SourceProblem problem() const noexcept { return problem_; }
  // What went wrong, in words (the system's or zlib's).
  const std::string &detail() const noexcept { return detail_; }

 private:
  std::size_t read_plain(char *out, std::size_t size);
  std::size_t inflate_into(char *out, std::size_t size);
  void fail(SourceProblem problem, std::string detail);

  std::FILE *file_ = nullptr;
  bool gzip_;
  bool inflating_ = false;    // stream_ initialised (inflateEnd owed)
  bool member_ended_ = false; // the last member is whole; another may follow
  bool finished_ = false;
  unsigned long members_ = 0;  // whole members read
  z_stream stream_{};
  std::vector<unsigned char> input_;
  SourceProblem problem_ = SourceProblem::none;
  std::string detail_;
};

#endif  // LUMARIS_CLI_SCANNER_BYTE_SOURCE_H
