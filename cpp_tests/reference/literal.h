// literal.h: a straightforward transcription of the library's algorithms,
// kept in the test tree as the reference that the library's results are
// compared with bit for bit. It is written for obviousness, not speed:
// full zero-filled quotient-difference tables, every candidate evaluated at
// every grid point, the host grid re-assembling the record per point.
// Never used by the library itself.
#ifndef LUMARIS_LITERAL_H
#define LUMARIS_LITERAL_H

#include <vector>

namespace literal {

struct Fraction {
  std::vector<double> ps_coeffs, cf_coeffs, offset_coeffs;
  int diagonal = 0;
  unsigned long long degree = 0;
};

double power(double x, unsigned long long j);
std::vector<double> quotient_difference(const std::vector<double> &p);
std::vector<double> reciprocal(const std::vector<double> &c);
// Requires series.size() > |diagonal|.
Fraction construct(const std::vector<double> &series, int diagonal, unsigned long long degree);
double evaluate(const Fraction &f, double x);
Fraction truncate_degree(const Fraction &f, unsigned long long n);
// No guard: the caller passes a step that advances t.
std::vector<double> extrapolate(const Fraction &f, double max_value, double step);
bool check(const std::vector<double> &v);
Fraction search_histogram(int diagonal, unsigned long long max_degree, const std::vector<double> &h);
Fraction search_powerseries(int diagonal, unsigned long long max_degree, const std::vector<double> &c);
// The host grid without a leading zero, assembled afresh per point.
std::vector<double> host_extrapolate(const std::vector<double> &cf, const std::vector<double> &offset,
                                     int diagonal, int degree, double start, double step,
                                     double max_value);

}  // namespace literal

#endif  // LUMARIS_LITERAL_H
