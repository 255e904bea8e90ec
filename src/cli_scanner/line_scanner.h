// line_scanner.h: the line pass of the command line's file reader over
// the bytes of a plain or gzip file. R package glue (the CMake library
// does not build it); R/read_file_lines.R states the rules and turns each
// problem into the user's message.
//
// The bytes are read a block at a time and cut into lines at '\n'. Every
// line is checked: at most `max_line` bytes (without its '\n'; a '\r'
// counts), no NUL byte. Blank lines (no byte above 0x20: empty, white
// space, a lone carriage return) and comment lines (those that begin with
// the comment's bytes) are dropped; the kept lines are checked as UTF-8,
// or converted to it from the file's encoding, and, when an output file is
// given, written to it, each with its '\n' (a last line without one gets
// one). A UTF-8 byte order mark is dropped; UTF-16 is refused. Every byte
// read counts against `max_input`, and the scan stops as soon as the count
// passes it.
//
// Memory stays bounded whatever the file holds: a block and the bytes of
// one unfinished line (at most max_line). What is kept across blocks is
// the header, the last comment line before it, and one pair of numbers per
// run of kept lines (a data row's line in the file). Line numbers are
// doubles: a file may hold more than 2^31 lines.
#ifndef LUMARIS_CLI_SCANNER_LINE_SCANNER_H
#define LUMARIS_CLI_SCANNER_LINE_SCANNER_H

#include <cstddef>
#include <string>
#include <vector>

struct ScanSettings {
  std::string path;
  bool gzip = false;
  std::string output;   // the file the kept lines go to; empty: none
  std::string comment;  // the comment's bytes in the file's encoding; empty: none
  std::string encoding;
  bool utf8 = true;     // the file is UTF-8 (checked, not converted)
  double max_line = 0;
  double max_input = 0;
  std::size_t block = 0;  // bytes read at a time
};

// Why a scan stopped early (ScanResult::status); R/read_file_lines.R
// words each.
enum class ScanStatus {
  ok,
  line_too_long,     // at `line`
  nul_byte,          // at `line`
  utf16,             // line 1
  invalid_utf8,      // at `line`
  invalid_encoding,  // at `line`
  unknown_encoding,  // iconv cannot convert from the encoding
  too_large,         // more than max_input bytes
  unreadable,        // `detail`: the system's words
  gzip_damaged,      // `detail`: what is wrong with the gzip data
  unwritable,        // the output file; `detail`: the system's words
  interrupted,       // the session's interrupt (r_interrupt.h)
  out_of_memory
};

const char *scan_status_name(ScanStatus status) noexcept;

struct ScanResult {
  ScanStatus status = ScanStatus::ok;
  double line = 0;  // the file line of the problem, 0 when none
  std::string detail;

  bool has_header = false;
  std::string header;  // the first kept line, UTF-8, without "\r\n"
  double header_line = 0;
  bool has_comment_header = false;
  std::string comment_header;  // the last comment line before it, the same way
  double comment_line = 0;

  double lines = 0;  // lines read
  double kept = 0;
  // Each run of consecutive kept lines: its first line in the file and its
  // first line's number among the kept lines (both from 1).
  std::vector<double> run_line, run_kept;
  bool quotes = false;   // some kept line holds two quotes in a row
  bool bom = false;      // a byte order mark was dropped
  bool dropped = false;  // some line was dropped
};

// Scans the file of `settings` into `result`. Never throws: every problem,
// an interrupt and a failed allocation included, is reported in
// result.status, with the files closed.
void scan_text(const ScanSettings &settings, ScanResult &result) noexcept;

#endif  // LUMARIS_CLI_SCANNER_LINE_SCANNER_H
