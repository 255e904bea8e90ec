/*
 * Streams small continued fractions through operator<< and compares the complete text, which pins
 * the headings, tab, column width and two decimals at once. The values come from assembled(),
 * which leaves the power series empty, so a test that wants numbers in that column fills ps_coeffs
 * by hand. Other tests check what state the stream is left in.
 */
#include <sstream>

#include "test_support.h"

namespace {

ContinuedFraction worked_example() {
  ContinuedFraction v = assembled({-0.5, 0.4}, {2.0}, 1, 3);
  // The first entry belongs beside the single offset 2.0; the remaining two pair with the fraction
  // terms, so 0.2 is printed next to 0.4.
  v.ps_coeffs = {2.0, -0.5, 0.2};
  return v;
}

TEST(Listing, WorkedExampleByteForByte) {
  std::ostringstream out;
  out << worked_example();
  EXPECT_EQ(out.str(),
            "OFFSET_COEFFS\tPS_COEFFS\n"
            "        2.00\t        2.00\n"
            "CF_COEFFS\n"
            "       -0.50\t       -0.50\n"
            "        0.40\t        0.20\n");
}

TEST(Listing, DiagonalZeroAndEmptyValue) {
  ContinuedFraction plain = assembled({1.0, -1.0}, {}, 0, 2);
  plain.ps_coeffs = {1.0, 1.0};
  std::ostringstream a, b;
  a << plain;
  b << ContinuedFraction();
  EXPECT_EQ(a.str(), "OFFSET_COEFFS\tPS_COEFFS\nCF_COEFFS\n        1.00\t        1.00\n"
                     "       -1.00\t        1.00\n");
  EXPECT_EQ(b.str(), "OFFSET_COEFFS\tPS_COEFFS\nCF_COEFFS\n");
}

TEST(Listing, RestoresFlagsButLeavesPrecisionTwo) {
  std::ostringstream sci;
  sci.setf(std::ios_base::scientific, std::ios_base::floatfield);
  sci.precision(9);
  sci << worked_example();
  EXPECT_EQ(sci.flags() & std::ios_base::floatfield, std::ios_base::scientific);
  // The 9 set above is gone after printing, unlike the scientific flag, which survives.
  EXPECT_EQ(sci.precision(), 2);
  EXPECT_EQ(sci.width(), 0);

  std::ostringstream plain;
  plain << worked_example();
  EXPECT_EQ(plain.flags() & std::ios_base::floatfield, std::ios_base::fmtflags{});
  EXPECT_EQ(plain.precision(), 2);
}

TEST(Listing, HonoursFillAndAdjustmentAndWideNumbers) {
  std::ostringstream out;
  out.fill('*');
  out.setf(std::ios_base::left, std::ios_base::adjustfield);
  ContinuedFraction v = assembled({123456789012.0}, {}, 0, 1);
  v.ps_coeffs = {1.5};
  out << v;
  // The first number takes 15 characters, more than the 12 of the column, and is neither cut nor
  // padded; 1.50 is filled to 12 with eight stars on its right.
  EXPECT_EQ(out.str(), "OFFSET_COEFFS\tPS_COEFFS\nCF_COEFFS\n123456789012.00\t1.50********\n");
  EXPECT_EQ(out.fill(), '*');
}

TEST(Listing, MissingPowerSeriesColumnShowsNotAvailable) {
  // Assembled: no power-series coefficients at all.
  std::ostringstream a;
  a << assembled({1.0, 2.0}, {3.0}, 1, 3);
  EXPECT_EQ(a.str(), "OFFSET_COEFFS\tPS_COEFFS\n        3.00\t         n/a\nCF_COEFFS\n"
                     "        1.00\t         n/a\n        2.00\t         n/a\n");
  // Cut below its offset count: two offsets, one power-series coefficient.
  const ContinuedFraction full(std::vector<double>{1, 2, 3, 4}, 2, 4);
  std::ostringstream b;
  // Degree 1 leaves no fraction terms, so the second heading has no rows under it.
  b << ContinuedFraction::truncate_degree(full, 1);
  EXPECT_EQ(b.str(), "OFFSET_COEFFS\tPS_COEFFS\n        1.00\t        1.00\n"
                     "        2.00\t         n/a\nCF_COEFFS\n");
}

}  // namespace
