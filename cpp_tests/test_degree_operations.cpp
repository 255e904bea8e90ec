/*
 * Checks truncate_degree and decrease_degree, which derive a shorter or zero-extended
 * ContinuedFraction from an existing one. Some sources come from the constructor, others are put
 * together field by field through source_with, so that the degree and the array lengths can
 * disagree. The tests pin down which of the two each operation goes by, and that cutting twice
 * equals cutting once.
 */
#include <stdexcept>

#include "test_support.h"

namespace {

ContinuedFraction source_with(std::vector<double> ps, std::vector<double> cf,
                              std::vector<double> off, int diagonal, unsigned long long degree) {
  ContinuedFraction v = assembled(std::move(cf), std::move(off), diagonal, degree);
  v.ps_coeffs = std::move(ps);
  return v;
}

TEST(TruncateDegree, ExtendsWithZerosUpToTheDegree) {
  const ContinuedFraction s = source_with({1, 2}, {1, -2}, {}, 0, 4);
  const ContinuedFraction t = ContinuedFraction::truncate_degree(s, 4);
  EXPECT_TRUE(SameValue(source_with({1, 2, 0, 0}, {1, -2, 0, 0}, {}, 0, 4), t));
}

TEST(TruncateDegree, AboveTheSourceDegreeGivesTheEmptyValue) {
  // Five coefficients are stored, yet a cut to 4 gives the empty value, because the request is
  // compared with the degree 3 and not with the lengths.
  const ContinuedFraction s = source_with({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {}, 0, 3);
  EXPECT_TRUE(is_empty_value(ContinuedFraction::truncate_degree(s, 4)));
  EXPECT_TRUE(is_empty_value(ContinuedFraction::truncate_degree(s, ~0ull)));
}

TEST(TruncateDegree, OffsetIsNeverCut) {
  const ContinuedFraction s(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 9);
  struct Row {
    unsigned long long n;
    std::size_t cf;
  };
  // The fraction keeps n minus the two offset terms, so n = 5 leaves 3. For n = 1 that difference
  // would be negative, and the count must stop at 0 instead of wrapping.
  for (const Row r : {Row{9, 7}, Row{5, 3}, Row{2, 0}, Row{1, 0}, Row{0, 0}}) {
    const ContinuedFraction t = ContinuedFraction::truncate_degree(s, r.n);
    EXPECT_EQ(t.cf_coeffs.size(), r.cf) << "n = " << r.n;
    EXPECT_EQ(t.ps_coeffs.size(), r.n) << "n = " << r.n;
    EXPECT_TRUE(SameDoubles(s.offset_coeffs, t.offset_coeffs)) << "n = " << r.n;
    EXPECT_EQ(t.diagonal, 2);
    EXPECT_EQ(t.degree, r.n);
    for (std::size_t i = 0; i < r.cf; ++i) EXPECT_TRUE(SameDouble(s.cf_coeffs[i], t.cf_coeffs[i]));
  }
}

TEST(TruncateDegree, LeavesTheSourceUnchanged) {
  const ContinuedFraction s(std::vector<double>{1, 2, 3, 4}, -1, 4);
  const ContinuedFraction copy = s;
  (void)ContinuedFraction::truncate_degree(s, 2);
  EXPECT_TRUE(SameValue(copy, s));
}

TEST(DecreaseDegree, ByZeroIsACopy) {
  const ContinuedFraction s(std::vector<double>{1, 2, 3, 4}, 1, 4);
  EXPECT_TRUE(SameValue(s, ContinuedFraction::decrease_degree(s, 0)));
}

TEST(DecreaseDegree, SubtractsFromTheDegreeNotTheLengths) {
  const ContinuedFraction s = source_with({1, 2, 3}, {4, 5, 6}, {}, 0, 10);
  const ContinuedFraction d = ContinuedFraction::decrease_degree(s, 2);
  EXPECT_TRUE(SameValue(source_with({1}, {4}, {}, 0, 8), d));
}

TEST(DecreaseDegree, OfATruncationEqualsAShorterTruncation) {
  const std::vector<double> series{0.9, -0.4, 0.3, -0.2, 0.15, -0.1, 0.08, -0.05, 0.04, -0.03};
  for (int diagonal : {0, 1, 3, -1, -2}) {
    const ContinuedFraction s(series, diagonal, 10);
    const unsigned long long p = s.offset_coeffs.size();
    for (unsigned long long n = p; n <= 10; ++n) {
      // A truncation to n leaves n - p fraction coefficients, and k may not exceed them. With
      // diagonal 3 and n = 7, k runs up to 4, where the fraction part is empty on both sides.
      for (unsigned long long k = 0; k <= n - p; ++k) {
        EXPECT_TRUE(SameValue(ContinuedFraction::truncate_degree(s, n - k),
                              ContinuedFraction::decrease_degree(
                                  ContinuedFraction::truncate_degree(s, n), k)))
            << "diagonal " << diagonal << " n " << n << " k " << k;
      }
    }
  }
}

TEST(DecreaseDegree, OutsideItsPreconditionIsRefused) {
  // The series has three terms but the fraction only two, so lowering by 3 must fail on the
  // fraction's length although the degree 10 would allow it.
  const ContinuedFraction s = source_with({1, 2, 3}, {4, 5}, {}, 0, 10);
  const ContinuedFraction low_degree = source_with({1, 2, 3}, {4, 5, 6}, {}, 0, 1);
  EXPECT_THROW(ContinuedFraction::decrease_degree(s, 3), std::invalid_argument);  // cf too short
  EXPECT_THROW(ContinuedFraction::decrease_degree(low_degree, 2), std::invalid_argument);
  EXPECT_THROW(ContinuedFraction::decrease_degree(ContinuedFraction(), 1), std::invalid_argument);
}

}  // namespace
