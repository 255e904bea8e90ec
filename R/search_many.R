# Many histogram searches in one native call: each column of `h0` (a
# histogram with the unused entry 0 in front, as run_core() passes it) is
# searched with the settings `diagonals`, `max_degrees` in order until one
# gives an approximant, at most `tries[b]` of them for column b. Every
# search is the one c_continued_fraction_estimate() makes for that column
# and setting, so the results are those of run_core() called setting by
# setting, bit for bit.
#
# Returns list(accepted, ps, ps_sizes, ps_start, cf, cf_sizes, cf_start,
# offsets, offsets_start, diagonal, degree): accepted[b] is the position of
# the setting that gave column b's approximant (0: none); ps, cf and
# offsets hold the accepted approximants' coefficients one after another,
# column b's ps_sizes[b], cf_sizes[b] and |diagonal[b]| of them after the
# first *_start[b]. `keep_ps = FALSE` leaves out the power series (ps is
# then NULL), which a resample does not keep.
search_columns <- function(h0, diagonals, max_degrees, tries, keep_ps = TRUE) {
  n <- ncol(h0)
  size <- nrow(h0)
  # Outputs sized as run_core() sizes them, for the largest setting.
  coeffs <- max(0L, pmin(max_degrees, size))
  offsets <- max(0L, pmin(abs(diagonals), pmin(max_degrees, size)))
  out <- .C(C_c_continued_fraction_estimates,
            n, h0, rep.int(size, n), as.integer(tries),
            rep.int(as.integer(diagonals), n)[tried_mask(tries, length(diagonals))],
            rep.int(as.integer(max_degrees), n)[tried_mask(tries, length(diagonals))],
            coeffs, offsets, as.integer(keep_ps),
            ps = double(if (keep_ps) n * coeffs else 0), ps_sizes = integer(n),
            cf = double(n * coeffs), cf_sizes = integer(n),
            offsets = double(n * offsets), diagonal = integer(n), degree = integer(n),
            accepted = integer(n), is_valid = integer(1), NAOK = TRUE)
  if (out$is_valid != 1L) {
    lumaris_abort("the library could not run the searches.", "lumaris_error_native")
  }
  starts <- function(sizes) c(0L, cumsum(sizes))[seq_len(n)]
  p <- abs(out$diagonal)
  list(accepted = out$accepted,
       ps = if (keep_ps) out$ps[seq_len(sum(out$ps_sizes))], ps_sizes = out$ps_sizes,
       ps_start = starts(out$ps_sizes),
       cf = out$cf[seq_len(sum(out$cf_sizes))], cf_sizes = out$cf_sizes,
       cf_start = starts(out$cf_sizes),
       offsets = out$offsets[seq_len(sum(p))], offsets_start = starts(p),
       diagonal = out$diagonal, degree = out$degree)
}

# Which of the K settings repeated n times are tried: the first tries[b]
# of column b's copy.
tried_mask <- function(tries, K) {
  if (all(tries == K)) return(TRUE)
  rep.int(seq_len(K), length(tries)) <= rep(tries, each = K)
}
