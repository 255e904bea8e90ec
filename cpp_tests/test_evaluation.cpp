#include "common/strict_fp.h"

#include "kernels/recurrence.h"
#include "reference/literal.h"

#include "test_support.h"

namespace {

struct EvalCase {
  const char *name;
  std::vector<double> cf;
  std::vector<double> offset;
  int diagonal;
  unsigned long long degree;
  double x;
  double expected;
};

class EvaluationTable : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvaluationTable, GivesTheDefinedValue) {
  const EvalCase &c = GetParam();
  const ContinuedFraction v = assembled(c.cf, c.offset, c.diagonal, c.degree);
  EXPECT_TRUE(SameDouble(c.expected, v(c.x)));
}


INSTANTIATE_TEST_SUITE_P(
    Modes, EvaluationTable,
    ::testing::Values(
        // On the diagonal: c_0 / (1 + c_1 x).
        EvalCase{"two_terms", {2, 1}, {}, 0, 2, 1.0, 1.0},
        EvalCase{"degree_bounded_by_list", {3, 2}, {}, 0, 10, 0.5, 1.5},
        EvalCase{"one_term_in_use_is_nan", {3, 2}, {}, 0, 1, 0.5, kNaN},
        EvalCase{"one_element_list_is_nan", {5}, {}, 0, 10, 0.5, kNaN},
        EvalCase{"empty_list_is_nan", {}, {}, 0, 10, 0.5, kNaN},
        EvalCase{"degree_zero_is_nan", {3, 2}, {}, 0, 0, 0.5, kNaN},
        EvalCase{"x_zero_gives_c0", {7, 3, 9}, {}, 0, 3, 0.0, 7.0},
        EvalCase{"widened_negative_degree_uses_all", {2, 1}, {}, 0, ~0ull, 1.0, 1.0},
        // Above the diagonal: 1 + 2x + x^2 * 3 / (1 + 4x).
        EvalCase{"offset_two_terms", {3, 4}, {1, 2}, 2, 4, 0.5, 2.25},
        EvalCase{"offset_degree_p_plus_1_is_nan", {3, 4}, {1, 2}, 2, 3, 0.5, kNaN},
        EvalCase{"offset_degree_p_is_nan", {3, 4}, {1, 2}, 2, 2, 0.5, kNaN},
        EvalCase{"offset_degree_below_p_is_nan", {3, 4}, {1, 2}, 2, 1, 0.5, kNaN},
        EvalCase{"offset_x_zero_gives_o0", {3, 4}, {1.5, 2}, 2, 4, 0.0, 1.5},
        EvalCase{"positive_diagonal_empty_offset_is_plain", {2, 1}, {}, 1, 2, 1.0, 1.0},
        // Below the diagonal: the reciprocal of the same sum.
        EvalCase{"inverse_two_terms", {3, 4}, {1, 2}, -2, 4, 0.5, 1.0 / 2.25},
        EvalCase{"inverse_x_zero_gives_reciprocal_o0", {3, 4}, {4, 2}, -2, 4, 0.0, 0.25},
        EvalCase{"inverse_zero_sum_is_infinite", {2, 1}, {-1}, -1, 3, 1.0, kInf},
        EvalCase{"inverse_one_term_is_nan", {2, 1}, {-1}, -1, 2, 1.0, kNaN},
        // A step whose numerator and denominator both vanish: g = 1/0.
        EvalCase{"zero_step_sum_poisons", {0, -1, 5}, {}, 0, 3, 1.0, kNaN},
        // NaN at x flows through.
        EvalCase{"nan_point", {2, 1}, {}, 0, 2, kNaN, kNaN}),
    [](const ::testing::TestParamInfo<EvalCase> &info) { return std::string(info.param.name); });

// 1 / (1 + 1e10 / (1 + 1e10 / ...)): the running numerators and
// denominators grow like 1e10^(i/2) and would overflow to Inf / Inf (NaN)
// within about 60 steps without the rescale. Every prefix's value is
// finite and the reference's bits; the even ones settle near 1 / (n / 2).
TEST(Evaluation, RescaleKeepsLongFractionsFinite) {
  std::vector<double> cf(100, 1e10);
  cf[0] = 1.0;
  for (unsigned long long degree = 40; degree <= 100; ++degree) {
    literal::Fraction ref;
    ref.cf_coeffs = cf;
    ref.degree = degree;
    const double value = assembled(cf, {}, 0, degree)(1.0);
    ASSERT_TRUE(std::isfinite(value)) << degree;
    EXPECT_TRUE(SameDouble(literal::evaluate(ref, 1.0), value)) << degree;
  }
  EXPECT_NEAR(assembled(cf, {}, 0, 100)(1.0), 5e-9, 1e-9);
}

// Above and below the diagonal the value is the offset sum plus x^p times
// the fraction's value, and its reciprocal: the three sides agree with each
// other up to the few roundings by which their orders of operations differ.
TEST(Evaluation, SidesAgreeWithEachOther) {
  const std::vector<double> cf{1.5, -0.25, 0.75, 2.0}, off{0.5, -1.0};
  for (double x : {0.1, 1.0, 7.5}) {
    const double on = assembled(cf, {}, 0, 4)(x);
    const double sum = off[0] + x * off[1] + x * x * on;
    EXPECT_NEAR(assembled(cf, off, 2, 6)(x), sum, std::fabs(sum) * kFewRoundings) << x;
    EXPECT_NEAR(assembled(cf, off, -2, 6)(x), 1.0 / sum, std::fabs(1.0 / sum) * kFewRoundings)
        << x;
  }
}

struct PowerCase {
  double x;
  unsigned long long j;
  double expected;
};

TEST(Evaluation, IntegerPowerBySquareAndMultiply) {
  const PowerCase cases[] = {{2.0, 0, 1.0},  {kNaN, 0, 1.0},   {0.0, 0, 1.0},
                             {2.0, 10, 1024}, {-1.0, 3, -1.0}, {-1.0, 4, 1.0},
                             {0.5, 3, 0.125}, {0.0, 5, 0.0},   {kInf, 0, 1.0},
                             {3.0, 1, 3.0}};
  for (const PowerCase &c : cases) {
    EXPECT_TRUE(SameDouble(c.expected, lane_power<Lanes<1, 1>>(c.x, c.j))) << c.x << "^" << c.j;
  }
  // Square-and-multiply rounds differently from a running product: 1.1^7 is
  // r = 1.1 * (1.1^2) * (1.1^4) with the squares taken first.
  const double b2 = 1.1 * 1.1, b4 = b2 * b2;
  EXPECT_TRUE(SameDouble((1.1 * b2) * b4, lane_power<Lanes<1, 1>>(1.1, 7)));
}

}  // namespace
