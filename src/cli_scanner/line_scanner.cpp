// line_scanner.cpp: the line pass (line_scanner.h).
#include "common/strict_fp.h"

#include "cli_scanner/line_scanner.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "cli_scanner/byte_source.h"
#include "cli_scanner/text_encoding.h"
#include "common/cancellation.h"
#include "common/cancellation_poll.h"

namespace {

// Decompressed bytes read, after a problem in the data, to see whether
// the gzip data is damaged there (damaged data may decode to anything, and
// its own problem is the one to report).
constexpr std::size_t GZIP_DRAIN = std::size_t{8} << 20;

// Bytes buffered by the output file.
constexpr std::size_t OUTPUT_BUFFER = std::size_t{1} << 20;

struct ScanFailure {
  ScanStatus status;
  double line;
  std::string detail;
};

[[noreturn]] void fail(ScanStatus status, double line = 0, std::string detail = std::string()) {
  throw ScanFailure{status, line, std::move(detail)};
}

// The output file, written through a buffer; every write and the close are
// checked (a full disk shows at either).
class Output {
 public:
  explicit Output(const std::string &path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) fail(ScanStatus::unwritable, 0, std::strerror(errno));
    std::setvbuf(file_, nullptr, _IOFBF, OUTPUT_BUFFER);
  }
  ~Output() {
    if (file_) std::fclose(file_);
  }
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  bool active() const noexcept { return file_ != nullptr; }
  void write(const char *p, std::size_t n) {
    if (n && std::fwrite(p, 1, n, file_) != n) fail(ScanStatus::unwritable, 0, std::strerror(errno));
  }
  void close() {
    if (!file_) return;
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) fail(ScanStatus::unwritable, 0, std::strerror(errno));
  }

 private:
  std::FILE *file_ = nullptr;
};

bool all_blank(const char *p, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) > 0x20) return false;
  return true;
}

bool has_quote_pair(const char *p, std::size_t n) noexcept {
  const char *end = p + n;
  while (p < end) {
    const auto *q = static_cast<const char *>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!q || q + 1 >= end) return false;
    if (q[1] == '"') return true;
    p = q + 1;
  }
  return false;
}

std::size_t without_cr(const char *p, std::size_t n) noexcept {
  return n && p[n - 1] == '\r' ? n - 1 : n;
}

class LineScanner {
 public:
  LineScanner(const ScanSettings &s, ScanResult &r)
      : s_(s), r_(r), source_(s.path, s.gzip), output_(s.output) {
    if (!s_.utf8) {
      converter_ = std::make_unique<Utf8Converter>(s_.encoding);
      if (!converter_->opened()) fail(ScanStatus::unknown_encoding);
    }
  }

  void run() {
    buffer_.resize(s_.block + 1);
    // The first bytes: UTF-16 is refused (its NUL bytes would read as
    // binary data), a byte order mark dropped.
    while (held_ < 3 && read_more() > 0) {
    }
    if (held_ >= 2 && ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) == 0xfe && byte(1) == 0xff)))
      fail(ScanStatus::utf16, 1);
    if (held_ >= 3 && byte(0) == 0xef && byte(1) == 0xbb && byte(2) == 0xbf) {
      r_.bom = true;
      std::memmove(buffer_.data(), buffer_.data() + 3, held_ - 3);
      held_ -= 3;
    }
    take_lines(0);
    for (;;) {
      const std::size_t before = held_;
      if (read_more() == 0) break;
      take_lines(before);
    }
    if (held_ > 0) {  // a last line without its line break
      buffer_[held_++] = '\n';
      take_lines(held_ - 1);
    }
    output_.close();
  }

  // After a problem found in gzip data: the gzip data's own problem, when
  // it shows within GZIP_DRAIN bytes, wins.
  void drain_gzip() noexcept {
    if (!s_.gzip) return;
    char scratch[1 << 16];
    std::size_t drained = 0;
    while (drained < GZIP_DRAIN && source_.problem() == SourceProblem::none) {
      const std::size_t got = source_.read(scratch, sizeof scratch);
      if (got == 0) break;
      drained += got;
    }
  }

  void source_problem() const {
    if (source_.problem() == SourceProblem::gzip_damaged)
      fail(ScanStatus::gzip_damaged, 0, source_.detail());
    if (source_.problem() == SourceProblem::unreadable) fail(ScanStatus::unreadable, 0, source_.detail());
  }

 private:
  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(buffer_[i]); }

  // Appends the next block to the buffer; returns its size (0 at the end).
  std::size_t read_more() {
    if (buffer_.size() < held_ + s_.block + 1) buffer_.resize(held_ + s_.block + 1);
    const std::size_t got = source_.read(buffer_.data() + held_, s_.block);
    source_problem();
    poll_.tick(got + 1);
    held_ += got;
    total_ += static_cast<double>(got);
    if (total_ > s_.max_input) fail(ScanStatus::too_large);
    return got;
  }

  // Takes the whole lines in the buffer, whose bytes from `fresh` on are
  // new (no line break before them was missed), and keeps the unfinished
  // line that follows them at the buffer's start.
  void take_lines(std::size_t fresh) {
    std::size_t end = held_;
    while (end > fresh && buffer_[end - 1] != '\n') --end;
    if (end == fresh) {
      // no line ended (the bytes before `fresh` are an unfinished line):
      // that line has only grown
      if (static_cast<double>(held_) > s_.max_line) fail(ScanStatus::line_too_long, r_.lines + 1);
      return;
    }
    take_region(buffer_.data(), end);
    held_ -= end;
    std::memmove(buffer_.data(), buffer_.data() + end, held_);
    if (static_cast<double>(held_) > s_.max_line) fail(ScanStatus::line_too_long, r_.lines + 1);
  }

  // The lines of [p, p + n), which ends with a line break.
  void take_region(const char *p, std::size_t n) {
    const char *stop = p + n;
    // Properties of the whole region, so that most lines need no look at
    // their bytes.
    const bool nul = std::memchr(p, 0, n) != nullptr;
    const bool ascii = is_ascii(p, n);
    const bool quote_pairs = !r_.quotes && has_quote_pair(p, n);
    const std::size_t clen = s_.comment.size();
    const char *run = p;  // start of the kept lines not yet written
    while (p < stop) {
      const auto *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
      const std::size_t len = static_cast<std::size_t>(nl - p);
      const double line = ++r_.lines;
      if (static_cast<double>(len) > s_.max_line) fail(ScanStatus::line_too_long, line);
      if (nul && std::memchr(p, 0, len)) fail(ScanStatus::nul_byte, line);
      const bool comment = clen && len >= clen && std::memcmp(p, s_.comment.data(), clen) == 0;
      const bool blank = static_cast<unsigned char>(*p) <= 0x20 && all_blank(p, len);
      if (comment || blank) {
        r_.dropped = true;
        in_run_ = false;
        if (s_.utf8 && output_.active()) output_.write(run, static_cast<std::size_t>(p - run));
        run = nl + 1;
        if (comment && !r_.has_header) {
          candidate_.assign(p, without_cr(p, len));
          candidate_line_ = line;
        }
      } else {
        keep(p, len, line, ascii, quote_pairs);
      }
      p = nl + 1;
    }
    if (s_.utf8 && output_.active()) output_.write(run, static_cast<std::size_t>(stop - run));
  }

  void keep(const char *p, std::size_t len, double line, bool ascii, bool quote_pairs) {
    const char *text = p;
    std::size_t size = len;
    if (!s_.utf8) {
      if (!converter_->convert(p, len, converted_)) fail(ScanStatus::invalid_encoding, line);
      text = converted_.data();
      size = converted_.size();
    } else if (!ascii && !is_valid_utf8(p, len)) {
      fail(ScanStatus::invalid_utf8, line);
    }
    if (quote_pairs && !r_.quotes) r_.quotes = has_quote_pair(p, len);
    if (!r_.has_header) {
      if (candidate_line_ > 0) take_comment_header();
      r_.has_header = true;
      r_.header.assign(text, without_cr(text, size));
      r_.header_line = line;
    }
    ++r_.kept;
    if (!in_run_) {
      r_.run_line.push_back(line);
      r_.run_kept.push_back(r_.kept);
      in_run_ = true;
    }
    if (!s_.utf8 && output_.active()) {
      output_.write(text, size);
      output_.write("\n", 1);
    }
  }

  // The last comment line before the header, as text: it may name the
  // columns.
  void take_comment_header() {
    std::string text;
    if (!s_.utf8) {
      if (!converter_->convert(candidate_.data(), candidate_.size(), text))
        fail(ScanStatus::invalid_encoding, candidate_line_);
    } else if (!is_valid_utf8(candidate_.data(), candidate_.size())) {
      fail(ScanStatus::invalid_utf8, candidate_line_);
    } else {
      text = candidate_;
    }
    r_.has_comment_header = true;
    r_.comment_header = std::move(text);
    r_.comment_line = candidate_line_;
  }

  const ScanSettings &s_;
  ScanResult &r_;
  ByteSource source_;
  Output output_;
  std::unique_ptr<Utf8Converter> converter_;
  CancellationPoll poll_;
  std::vector<char> buffer_;
  std::size_t held_ = 0;  // bytes in the buffer: the unfinished line, then new bytes
  double total_ = 0;      // bytes read (a byte order mark included)
  bool in_run_ = false;
  std::string candidate_;  // the last comment line so far, before the header
  double candidate_line_ = 0;
  std::string converted_;
};

}  // namespace

const char *scan_status_name(ScanStatus status) noexcept {
  switch (status) {
    case ScanStatus::ok: return "ok";
    case ScanStatus::line_too_long: return "line_too_long";
    case ScanStatus::nul_byte: return "nul_byte";
    case ScanStatus::utf16: return "utf16";
    case ScanStatus::invalid_utf8: return "invalid_utf8";
    case ScanStatus::invalid_encoding: return "invalid_encoding";
    case ScanStatus::unknown_encoding: return "unknown_encoding";
    case ScanStatus::too_large: return "too_large";
    case ScanStatus::unreadable: return "unreadable";
    case ScanStatus::gzip_damaged: return "gzip_damaged";
    case ScanStatus::unwritable: return "unwritable";
    case ScanStatus::interrupted: return "interrupted";
    case ScanStatus::out_of_memory: return "out_of_memory";
  }
  return "unknown";
}

void scan_text(const ScanSettings &settings, ScanResult &result) noexcept {
  auto report = [&result](ScanStatus status, double line, std::string detail) {
    result.status = status;
    result.line = line;
    result.detail = std::move(detail);
  };
  try {
    std::unique_ptr<LineScanner> scanner;
    try {
      scanner = std::make_unique<LineScanner>(settings, result);
      scanner->run();
    } catch (const ScanFailure &f) {
      if (scanner && f.status != ScanStatus::too_large && f.status != ScanStatus::interrupted) {
        scanner->drain_gzip();
        scanner->source_problem();
      }
      throw;
    }
  } catch (const ScanFailure &f) {
    report(f.status, f.line, f.detail);
  } catch (const Cancelled &) {
    report(ScanStatus::interrupted, 0, std::string());
  } catch (const std::bad_alloc &) {
    report(ScanStatus::out_of_memory, 0, std::string());
  } catch (...) {
    report(ScanStatus::out_of_memory, 0, std::string());
  }
}
