// byte_source.cpp: plain and gzip bytes for the line scanner
// (byte_source.h).
#include "common/strict_fp.h"

#include "cli_scanner/byte_source.h"

#include <cerrno>
#include <cstring>

namespace {

// Compressed bytes read from the file at a time.
constexpr std::size_t INPUT_BLOCK = std::size_t{1} << 18;

// inflate()'s window bits for gzip data alone (15, the largest window,
// plus 16: a gzip header and trailer, checked).
constexpr int GZIP_WINDOW_BITS = 15 + 16;

}  // namespace

ByteSource::ByteSource(const std::string &path, bool gzip) : gzip_(gzip) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    fail(SourceProblem::unreadable, std::strerror(errno));
    return;
  }
  if (!gzip_) return;
  input_.resize(INPUT_BLOCK);
  if (inflateInit2(&stream_, GZIP_WINDOW_BITS) != Z_OK) {
    fail(SourceProblem::unreadable, "zlib could not start decompressing");
    return;
  }
  inflating_ = true;
}

ByteSource::~ByteSource() {
  if (inflating_) inflateEnd(&stream_);
  if (file_) std::fclose(file_);
}

void ByteSource::fail(SourceProblem problem, std::string detail) {
  problem_ = problem;
  detail_ = std::move(detail);
}

std::size_t ByteSource::read(char *out, std::size_t size) {
  if (problem_ != SourceProblem::none || finished_ || size == 0) return 0;
  return gzip_ ? inflate_into(out, size) : read_plain(out, size);
}

std::size_t ByteSource::read_plain(char *out, std::size_t size) {
  const std::size_t got = std::fread(out, 1, size, file_);
  if (got < size) {
    if (std::ferror(file_)) fail(SourceProblem::unreadable, std::strerror(errno));
    finished_ = true;
  }
  return got;
}

std::size_t ByteSource::inflate_into(char *out, std::size_t size) {
  stream_.next_out = reinterpret_cast<Bytef *>(out);
  stream_.avail_out = static_cast<uInt>(size);
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0) {
      const std::size_t got = std::fread(input_.data(), 1, input_.size(), file_);
      if (got == 0) {
        if (std::ferror(file_)) {
          fail(SourceProblem::unreadable, std::strerror(errno));
        } else if (!member_ended_) {
          fail(SourceProblem::gzip_damaged, "unexpected end of file");
        }
        finished_ = true;
        break;
      }
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(got);
    }
    if (member_ended_) {
      // More bytes after a whole member: they must be another member.
      inflateReset(&stream_);
      member_ended_ = false;
    }
    const uInt room = stream_.avail_out;
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      member_ended_ = true;
      ++members_;
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR) {
      // No progress: more input is needed (read above), or none can help.
      if (stream_.avail_in == 0 || stream_.avail_out != room) continue;
      fail(SourceProblem::gzip_damaged, "invalid compressed data");
    } else if (members_ > 0 && stream_.total_out == 0) {
      // A header that does not start a member, right after a whole one.
      fail(SourceProblem::gzip_damaged, "trailing garbage after the compressed data");
    } else if (rc == Z_MEM_ERROR) {
      fail(SourceProblem::unreadable, "zlib ran out of memory");
    } else {
      fail(SourceProblem::gzip_damaged, stream_.msg ? stream_.msg : "invalid compressed data");
    }
    break;
  }
  return size - stream_.avail_out;
}
