/*
 * Checks that a ContinuedFraction behaves as a plain value: empty by default, deeply copied, and
 * evaluable from its fields alone.
 */
#include "test_support.h"

TEST(Record, DefaultIsTheEmptyValueAndCopiesStayEmpty) {
  const ContinuedFraction empty;
  EXPECT_TRUE(is_empty_value(empty));
  const ContinuedFraction copy = empty;
  EXPECT_TRUE(is_empty_value(copy));
}

TEST(Record, CopiesAreDeepAndIndependent) {
  ContinuedFraction a({1.0, 2.0, 3.0, 4.0}, 1, 7);
  ContinuedFraction b = a;
  EXPECT_TRUE(SameValue(a, b));
  b.cf_coeffs[0] = 99.0;
  b.offset_coeffs[0] = 98.0;
  b.ps_coeffs[0] = 97.0;
  // Diagonal 1 sends the first series term, 1.0, to offset_coeffs, so cf_coeffs starts at 2.0.
  EXPECT_EQ(a.cf_coeffs[0], 2.0);
  EXPECT_EQ(a.offset_coeffs[0], 1.0);
  EXPECT_EQ(a.ps_coeffs[0], 1.0);
  ContinuedFraction c;
  c = a;
  EXPECT_TRUE(SameValue(a, c));
}

TEST(Record, AssembledValueEvaluatesLikeConstructedOne) {
  const ContinuedFraction built({2.0, 3.0, 5.0, 7.0, 11.0}, -2, 5);
  // assembled leaves ps_coeffs empty, so equal results show evaluation works without the series.
  const ContinuedFraction parts =
      assembled(built.cf_coeffs, built.offset_coeffs, built.diagonal, built.degree);
  for (double x : {0.0, 0.25, 1.0, 3.5, -2.0}) {
    EXPECT_TRUE(SameDouble(built(x), parts(x))) << "x = " << x;
  }
}
