// scan_call.cpp: the line scanner (line_scanner.h) for R's .Call. R
// package glue only.
//
//   .Call(C_c_scan_text, path, output, gzip, comment, encoding, limits)
//
// path: the file (character(1), already expanded); output: character(0)
// or the file the kept lines are written to; gzip: logical(1); comment:
// the comment's bytes in the file's encoding (raw); encoding:
// character(1); limits: c(max_line, max_input, block) as doubles. Returns
// a list: status (the name of a ScanStatus), line, detail, header,
// header_line, comment_header, comment_line, lines, kept, run_line,
// run_kept, quotes, bom, dropped; a missing header or comment header is
// NULL.
//
// No C++ object with a destructor lives in this frame while R may jump
// out of it (an allocation error): the settings and the result are owned
// by an external pointer, freed by its finalizer if R jumps, and at once
// otherwise. The scan runs under the session's interrupt hook and reports
// an interrupt in its status; R raises it.
#include "common/strict_fp.h"

#include <R.h>
#include <Rinternals.h>

#include <cstring>
#include <new>

#include "cli_scanner/line_scanner.h"
#include "r_interrupt.h"

namespace {

struct ScanCall {
  ScanSettings settings;
  ScanResult result;
};

void free_scan_call(SEXP holder) {
  delete static_cast<ScanCall *>(R_ExternalPtrAddr(holder));
  R_ClearExternalPtr(holder);
}

ScanCall *new_scan_call() noexcept {
  try {
    return new ScanCall();
  } catch (...) {
    return nullptr;
  }
}

bool assign(std::string &to, const char *from, std::size_t n) noexcept {
  try {
    to.assign(from, n);
    return true;
  } catch (...) {
    return false;
  }
}

SEXP utf8_string(const std::string &s) {
  return Rf_ScalarString(Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), CE_UTF8));
}

SEXP doubles(const std::vector<double> &v) {
  SEXP out = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(v.size()));
  if (!v.empty()) std::memcpy(REAL(out), v.data(), v.size() * sizeof(double));
  return out;
}

}  // namespace

extern "C" SEXP c_scan_text(SEXP path, SEXP output, SEXP gzip, SEXP comment, SEXP encoding,
                            SEXP limits) {
  if (!Rf_isString(path) || Rf_length(path) != 1 || !Rf_isString(output) || Rf_length(output) > 1 ||
      !Rf_isLogical(gzip) || Rf_length(gzip) != 1 || TYPEOF(comment) != RAWSXP ||
      !Rf_isString(encoding) || Rf_length(encoding) != 1 || !Rf_isReal(limits) ||
      Rf_length(limits) != 3) {
    Rf_error("c_scan_text: arguments of the wrong type");
  }
  SEXP holder = PROTECT(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(holder, free_scan_call, TRUE);
  ScanCall *call = new_scan_call();
  if (!call) Rf_error("c_scan_text: out of memory");
  R_SetExternalPtrAddr(holder, call);

  ScanSettings &s = call->settings;
  const char *path_text = R_ExpandFileName(Rf_translateChar(STRING_ELT(path, 0)));
  const char *output_text = Rf_length(output) ? Rf_translateChar(STRING_ELT(output, 0)) : "";
  const char *encoding_text = CHAR(STRING_ELT(encoding, 0));
  if (!assign(s.path, path_text, std::strlen(path_text)) ||
      !assign(s.output, output_text, std::strlen(output_text)) ||
      !assign(s.comment, reinterpret_cast<const char *>(RAW(comment)),
              static_cast<std::size_t>(Rf_xlength(comment))) ||
      !assign(s.encoding, encoding_text, std::strlen(encoding_text))) {
    Rf_error("c_scan_text: out of memory");
  }
  s.gzip = LOGICAL(gzip)[0] == TRUE;
  s.utf8 = !std::strcmp(encoding_text, "UTF-8");  // R passes UTF-8 under this one name
  s.max_line = REAL(limits)[0];
  s.max_input = REAL(limits)[1];
  const double block = REAL(limits)[2];
  if (!(block >= 1 && block <= 1 << 30)) Rf_error("c_scan_text: the block size must be 1 to 2^30");
  s.block = static_cast<std::size_t>(block);

  {
    const RInterruptScope scope;
    scan_text(call->settings, call->result);
  }

  const ScanResult &r = call->result;
  const char *names[] = {"status",       "line",  "detail",   "header",   "header_line",
                         "comment_header", "comment_line", "lines", "kept", "run_line",
                         "run_kept",     "quotes", "bom",     "dropped",  ""};
  SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
  SET_VECTOR_ELT(out, 0, Rf_mkString(scan_status_name(r.status)));
  SET_VECTOR_ELT(out, 1, Rf_ScalarReal(r.line));
  SET_VECTOR_ELT(out, 2, utf8_string(r.detail));
  if (r.has_header) SET_VECTOR_ELT(out, 3, utf8_string(r.header));
  SET_VECTOR_ELT(out, 4, Rf_ScalarReal(r.has_header ? r.header_line : NA_REAL));
  if (r.has_comment_header) SET_VECTOR_ELT(out, 5, utf8_string(r.comment_header));
  SET_VECTOR_ELT(out, 6, Rf_ScalarReal(r.comment_line));
  SET_VECTOR_ELT(out, 7, Rf_ScalarReal(r.lines));
  SET_VECTOR_ELT(out, 8, Rf_ScalarReal(r.kept));
  SET_VECTOR_ELT(out, 9, doubles(r.run_line));
  SET_VECTOR_ELT(out, 10, doubles(r.run_kept));
  SET_VECTOR_ELT(out, 11, Rf_ScalarLogical(r.quotes));
  SET_VECTOR_ELT(out, 12, Rf_ScalarLogical(r.bom));
  SET_VECTOR_ELT(out, 13, Rf_ScalarLogical(r.dropped));
  free_scan_call(holder);
  UNPROTECT(2);
  return out;
}
