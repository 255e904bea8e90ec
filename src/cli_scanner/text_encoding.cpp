// text_encoding.cpp: UTF-8 checks and conversion (text_encoding.h).
#include "common/strict_fp.h"

#include "cli_scanner/text_encoding.h"

#include <R_ext/Riconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

void *const NO_CONVERTER = reinterpret_cast<void *>(-1);
constexpr std::size_t CONVERT_FAILED = static_cast<std::size_t>(-1);
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

bool continuation(unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

}  // namespace

bool is_ascii(const char *p, std::size_t n) noexcept {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    any |= word;
  }
  for (; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  return (any & HIGH_BITS) == 0;
}

// Lead byte, then: 0xc2-0xdf one continuation byte; 0xe0-0xef two (after
// 0xe0 the second at least 0xa0: shortest form; after 0xed below 0xa0: no
// surrogates); 0xf0-0xf4 three (after 0xf0 the second at least 0x90,
// after 0xf4 below 0x90: at most U+10FFFF). 0x80-0xc1 and 0xf5-0xff
// never lead.
bool is_valid_utf8(const char *p, std::size_t n) noexcept {
  const auto *s = reinterpret_cast<const unsigned char *>(p);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    for (std::size_t k = 2; k <= extra; ++k)
      if (!continuation(s[i + k])) return false;
    i += extra + 1;
  }
  return true;
}

Utf8Converter::Utf8Converter(const std::string &encoding)
    : cd_(Riconv_open("UTF-8", encoding.c_str())) {}

Utf8Converter::~Utf8Converter() {
  if (opened()) Riconv_close(cd_);
}

bool Utf8Converter::opened() const noexcept { return cd_ != NO_CONVERTER; }

bool Utf8Converter::convert(const char *p, std::size_t n, std::string &out) {
  // A byte becomes at most 4 bytes of UTF-8 in the encodings iconv knows;
  // more room is made if one needs more.
  out.resize(4 * n + 16);
  std::size_t done = 0;
  // One call with the text, then one without (it writes what returns the
  // shift state to the initial one, as stateful encodings need), each
  // repeated with more room when the output is full.
  auto step = [&](const char **in, std::size_t *in_left) {
    for (;;) {
      char *to = &out[done];
      std::size_t out_left = out.size() - done;
      const std::size_t rc = Riconv(cd_, in, in_left, &to, &out_left);
      done = out.size() - out_left;
      if (rc != CONVERT_FAILED) return true;
      if (errno != E2BIG) return false;
      out.resize(2 * out.size());
    }
  };
  Riconv(cd_, nullptr, nullptr, nullptr, nullptr);  // start in the initial state
  const char *in = p;
  std::size_t in_left = n;
  if (!step(&in, &in_left) || !step(nullptr, nullptr)) return false;
  out.resize(done);
  return true;
}
