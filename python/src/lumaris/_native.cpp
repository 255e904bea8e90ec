// _native.cpp: the library's typed result, lumaris::Estimate, for Python.
//
// Estimate is fitted from a histogram's classes and keyword settings (the
// data kind, abundance or incidence with its units, among them), and
// answers predict (at an order 0, 1 or 2), describe, chao1, asymptote and
// size_at_coverage; the module
// functions give the library's constants, the band's data seed, a batch's
// per-sample keys and the rarefaction of a bare histogram. Every number is
// the library's: this file converts arrays and names, and computes none.
//
// A refused argument (lumaris::ArgumentError) is raised as the class of
// lumaris._errors that matches its kind ("type", "value", "memory"), with
// the argument's name in the message and in the exception's `arg`.
//
// Each long call (the fit, a prediction) releases the GIL while the library
// works, so other Python threads run meanwhile. A call made on the main
// thread installs a cancellation hook: about every PYTHON_POLL_MS the hook
// takes the GIL for a moment and lets Python run its pending signal
// handlers (PyErr_CheckSignals). When one raises (Ctrl-C raises
// KeyboardInterrupt), the hook keeps that exception and stops the call; the
// library unwinds with Cancelled, and the exception is raised once the GIL
// is held again. The hook never lets a Python exception cross the
// library's frames.
#include "common/strict_fp.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "estimator/estimate.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Milliseconds between two looks at Python's signals: short enough that an
// interrupt arrives at once, long enough that the GIL is not taken from
// other threads at every question of the library (about one a millisecond).
constexpr long PYTHON_POLL_MS = 20;

class PythonSignalScope {
 public:
  // Python delivers signals to the main thread only: elsewhere there is
  // nothing to look at, and no hook is installed.
  explicit PythonSignalScope(bool main_thread) noexcept
      : hook_{&PythonSignalScope::signal_raised, this},
        scope_(main_thread ? &hook_ : nullptr),
        last_(std::chrono::steady_clock::now()) {}

  PythonSignalScope(const PythonSignalScope &) = delete;
  PythonSignalScope &operator=(const PythonSignalScope &) = delete;

  ~PythonSignalScope() {
    // A handler's exception that was never raised: dropped with the GIL held.
    if (type_ || value_ || trace_) {
      PyGILState_STATE g = PyGILState_Ensure();
      Py_XDECREF(type_);
      Py_XDECREF(value_);
      Py_XDECREF(trace_);
      PyGILState_Release(g);
    }
  }

  // Call with the GIL held: raises the handler's exception, if there was one.
  void raise_if_interrupted() {
    if (!type_) return;
    PyErr_Restore(type_, value_, trace_);
    type_ = value_ = trace_ = nullptr;
    throw py::error_already_set();
  }

 private:
  static bool signal_raised(void *context) {
    auto *self = static_cast<PythonSignalScope *>(context);
    if (self->type_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - self->last_ < std::chrono::milliseconds(PYTHON_POLL_MS)) return false;
    self->last_ = now;
    PyGILState_STATE g = PyGILState_Ensure();
    if (PyErr_CheckSignals() != 0) PyErr_Fetch(&self->type_, &self->value_, &self->trace_);
    PyGILState_Release(g);
    return self->type_ != nullptr;
  }

  PyObject *type_ = nullptr, *value_ = nullptr, *trace_ = nullptr;
  const CancellationHook hook_;
  const CancellationScope scope_;  // after the hook: installed once it is whole
  std::chrono::steady_clock::time_point last_;
};

bool on_main_thread() {
  return PyThread_get_thread_ident() == py::module_::import("threading")
                                            .attr("main_thread")()
                                            .attr("ident")
                                            .cast<unsigned long>();
}

// Runs `work` without the GIL, stoppable by Ctrl-C on the main thread; a
// stop is raised as the signal handler's exception.
template <class Work>
auto interruptible(Work &&work) -> decltype(work()) {
  PythonSignalScope signals(on_main_thread());
  try {
    py::gil_scoped_release release;
    return work();
  } catch (const Cancelled &) {
    signals.raise_if_interrupted();
    throw;  // stopped by a hook other than Python's signals
  }
}

// A 1-D array of doubles as a vector, at most `limit` long (checked before
// anything is copied).
std::vector<double> doubles(const py::handle &x, const char *argument,
                            double limit = lumaris::limits::max_sizes) {
  Doubles a;
  try {
    a = Doubles::ensure(x);
  } catch (const py::error_already_set &) {
    a = Doubles();
  }
  if (!a || a.ndim() > 1) {
    throw lumaris::ArgumentError(argument, "type",
                                 std::string(argument) + " must be a vector of numbers");
  }
  if (static_cast<double>(a.size()) > limit) {
    throw lumaris::ArgumentError(argument, "memory",
                                 std::string(argument) + " holds more values than one call takes");
  }
  return std::vector<double>(a.data(), a.data() + a.size());
}

CountHistogram histogram_of(const py::handle &j, const py::handle &n) {
  const double limit = lumaris::limits::max_count;
  CountHistogram h{doubles(j, "x", limit), doubles(n, "x", limit)};
  lumaris::validate_histogram(h);
  return h;
}

template <class T>
T choice(const std::string &x, const char *argument,
         std::initializer_list<std::pair<const char *, T>> choices) {
  std::string shown;
  for (const auto &c : choices) {
    if (x == c.first) return c.second;
    shown += (shown.empty() ? "'" : ", '") + std::string(c.first) + "'";
  }
  throw lumaris::ArgumentError(argument, "value",
                               std::string(argument) + " must be one of " + shown + ", not '" +
                                   x + "'");
}

// A seed as Python gives it: a whole number in [0, 2^64), or a negative
// one from R's 32-bit integers (-2^31 <= seed < 0), read as its 32-bit
// pattern as R's integer seeds are.
std::uint64_t seed_of(const py::int_ &seed) {
  const py::int_ zero(0);
  if (seed.attr("__lt__")(zero).cast<bool>()) {
    const long long s = seed.cast<long long>();
    if (s < -2147483648LL) {
      throw lumaris::ArgumentError("seed", "value",
                                   "seed must be a whole number from -2^31 to 2^64 - 1");
    }
    return static_cast<std::uint64_t>(s + 4294967296LL);
  }
  try {
    return seed.cast<std::uint64_t>();
  } catch (const py::cast_error &) {
    throw lumaris::ArgumentError("seed", "value",
                                 "seed must be a whole number from -2^31 to 2^64 - 1");
  }
}

// A Python int as the setting's C++ type; one out of its range is refused
// naming the argument (the library checks the range it accepts).
template <class T>
T whole(const py::int_ &x, const char *argument) {
  try {
    return x.cast<T>();
  } catch (const py::cast_error &) {
    throw lumaris::ArgumentError(argument, "value",
                                 std::string(argument) + " is out of range: " +
                                     py::str(py::handle(x)).cast<std::string>());
  }
}

std::unique_ptr<lumaris::Estimate> make_estimate(const py::handle &j, const py::handle &n,
                                                 const py::int_ &diagonal,
                                                 const py::object &max_degree,
                                                 const std::string &method, bool fallback,
                                                 bool odd_degrees, const py::int_ &bootstrap,
                                                 const py::object &seed, double level,
                                                 double max_bytes, const std::string &data,
                                                 double units) {
  CountHistogram h = histogram_of(j, n);
  lumaris::Settings s;
  s.data = choice<lumaris::DataKind>(data, "data", {{"abundance", lumaris::DataKind::abundance},
                                                    {"incidence", lumaris::DataKind::incidence}});
  s.units = units;
  s.diagonal = whole<int>(diagonal, "diagonal");
  // None: the library's default (Settings' 0), which a user's 0 must not
  // reach as such.
  if (!max_degree.is_none()) {
    s.max_degree = whole<unsigned long long>(max_degree.cast<py::int_>(), "max_degree");
    if (s.max_degree < lumaris::limits::min_max_degree) {
      throw lumaris::ArgumentError(
          "max_degree", "value",
          "max_degree must be at least " + std::to_string(lumaris::limits::min_max_degree) +
              "; smaller degrees give no approximant");
    }
  }
  s.method = choice<SearchMethod>(method, "method", {{"histogram", SearchMethod::histogram},
                                                     {"powerseries", SearchMethod::powerseries}});
  s.fallback = fallback;
  s.odd_degrees = odd_degrees;
  s.bootstrap = whole<long long>(bootstrap, "bootstrap");
  s.has_seed = !seed.is_none();
  if (s.has_seed) s.seed = seed_of(seed.cast<py::int_>());
  s.level = level;
  s.max_bytes = max_bytes;
  return interruptible(
      [&] { return std::make_unique<lumaris::Estimate>(std::move(h), s); });
}

py::array_t<double> array_of(const std::vector<double> &v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

// Columns of the answers: multiple, size, estimate, coverage, resampled,
// model, model_weight (one value a size), lower and upper (levels x
// sizes), spread (sizes x 4: resamples, candidates, observed, unanswered).
py::dict predict(const lumaris::Estimate &e, const py::handle &at, const std::string &scale,
                 const py::handle &levels, const std::string &interval, int order) {
  const char *argument = scale == "sizes" ? "sizes" : "multiples";
  const auto sc = choice<lumaris::SizeScale>(
      scale, "scale", {{"multiples", lumaris::SizeScale::multiples},
                       {"sizes", lumaris::SizeScale::sizes}});
  const auto in = choice<lumaris::Interval>(interval, "interval",
                                            {{"none", lumaris::Interval::none},
                                             {"confidence", lumaris::Interval::confidence},
                                             {"prediction", lumaris::Interval::prediction}});
  const std::vector<double> x = doubles(at, argument);
  const std::vector<double> l = doubles(levels, "levels");
  const std::vector<lumaris::Answer> answers =
      interruptible([&] { return e.predict(x, sc, l, in, order); });
  const py::ssize_t k = static_cast<py::ssize_t>(answers.size());
  const py::ssize_t L = in == lumaris::Interval::none ? 0 : static_cast<py::ssize_t>(l.size());
  py::array_t<double> multiple(k), size(k), estimate(k), coverage(k), resampled(k), model(k),
      weight(k);
  py::array_t<double> lower({L, k}), upper({L, k}), spread({k, py::ssize_t(4)});
  auto lo = lower.mutable_unchecked<2>(), hi = upper.mutable_unchecked<2>();
  auto sp = spread.mutable_unchecked<2>();
  for (py::ssize_t i = 0; i < k; ++i) {
    const lumaris::Answer &a = answers[static_cast<std::size_t>(i)];
    multiple.mutable_at(i) = a.multiple;
    size.mutable_at(i) = a.size;
    estimate.mutable_at(i) = a.estimate;
    coverage.mutable_at(i) = a.coverage;
    resampled.mutable_at(i) = a.resampled;
    model.mutable_at(i) = a.model;
    weight.mutable_at(i) = a.model_weight;
    for (py::ssize_t q = 0; q < L; ++q) {
      lo(q, i) = a.lower.at(static_cast<std::size_t>(q));
      hi(q, i) = a.upper.at(static_cast<std::size_t>(q));
    }
    sp(i, 0) = a.spread.resamples;
    sp(i, 1) = a.spread.candidates;
    sp(i, 2) = a.spread.observed;
    sp(i, 3) = a.spread.unanswered;
  }
  py::dict out;
  out["multiple"] = multiple;
  out["size"] = size;
  out["estimate"] = estimate;
  out["coverage"] = coverage;
  out["resampled"] = resampled;
  out["model"] = model;
  out["model_weight"] = weight;
  out["lower"] = lower;
  out["upper"] = upper;
  out["spread"] = spread;
  return out;
}

// Description::numbers() as a dict, with its strings, the exact seed and
// the ladder (one list a column: name, diagonal, max_degree, degree).
py::dict describe(const lumaris::Estimate &e) {
  const lumaris::Description d = e.describe();
  py::dict out;
  for (const auto &[name, value] : d.numbers()) out[py::str(name)] = value;
  out["status"] = d.status;
  out["reason"] = d.reason;
  out["method"] = d.method;
  out["data"] = d.data;
  out["seed"] = d.seed;  // a 64-bit key: exact here, not through a double
  out["seed_from_data"] = d.seed_from_data;
  out["used_max_degree"] = d.used_max_degree;
  py::list names, diagonals, max_degrees, degrees;
  for (const lumaris::LadderStep &s : d.ladder) {
    names.append(s.name);
    diagonals.append(s.diagonal);
    max_degrees.append(s.max_degree);
    degrees.append(s.degree);
  }
  py::dict ladder;
  ladder["name"] = names;
  ladder["diagonal"] = diagonals;
  ladder["max_degree"] = max_degrees;
  ladder["degree"] = degrees;
  out["ladder"] = ladder;
  return out;
}

py::dict chao1(const lumaris::Estimate &e, double level) {
  const lumaris::Chao1 c = e.chao1(level);
  py::dict out;
  out["estimate"] = c.estimate;
  out["se"] = c.se;
  out["lower"] = c.lower;
  out["upper"] = c.upper;
  out["level"] = c.level;
  return out;
}

py::dict asymptote(const lumaris::Estimate &e, int order, double level) {
  const lumaris::Asymptote a = interruptible([&] { return e.asymptote(order, level); });
  py::dict out;
  out["order"] = a.order;
  out["estimator"] = a.estimator;
  out["estimate"] = a.estimate;
  out["lower"] = a.lower;
  out["upper"] = a.upper;
  out["level"] = a.level;
  return out;
}

// The pickled form: the histogram's classes and the fit's state.
py::tuple state_of(const lumaris::Estimate &e) {
  return py::make_tuple(array_of(e.histogram().j), array_of(e.histogram().n),
                        array_of(e.serialize()));
}

std::unique_ptr<lumaris::Estimate> from_state(const py::handle &j, const py::handle &n,
                                              const py::handle &state) {
  CountHistogram h = histogram_of(j, n);
  const std::vector<double> s = doubles(state, "state", lumaris::limits::max_fit_bytes / 8);
  return std::make_unique<lumaris::Estimate>(
      lumaris::Estimate::deserialize(s.data(), s.size(), std::move(h)));
}

// ArgumentError as the lumaris._errors class of its kind; the message
// always names the argument.
void raise_argument_error(const lumaris::ArgumentError &e) {
  static const char *const classes[][2] = {
      {"type", "InvalidTypeError"}, {"value", "InvalidValueError"},
      {"memory", "MemoryLimitError"}};
  const char *name = "InvalidValueError";
  for (const auto &c : classes) {
    if (e.kind() == c[0]) name = c[1];
  }
  std::string message = e.what();
  if (message.find(e.argument()) == std::string::npos) message = e.argument() + ": " + message;
  py::object cls = py::module_::import("lumaris._errors").attr(name);
  PyErr_SetObject(cls.ptr(), cls(message, e.argument()).ptr());
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The lumaris library's typed result (internal; use lumaris.fit).";

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const lumaris::ArgumentError &e) {
      raise_argument_error(e);
    } catch (const std::bad_alloc &) {
      py::object cls = py::module_::import("lumaris._errors").attr("MemoryLimitError");
      PyErr_SetObject(cls.ptr(),
                      cls("the library ran out of memory; fewer bootstrap resamples or a "
                          "lower max_degree need less",
                          "bootstrap")
                          .ptr());
    }
  });

  namespace d = lumaris::defaults;
  py::class_<lumaris::Estimate>(m, "Estimate",
                                "One sample's fit: the library's answer at every size.")
      .def(py::init(&make_estimate), py::arg("j"), py::arg("n"), py::kw_only(),
           py::arg("diagonal") = d::diagonal, py::arg("max_degree") = py::none(),
           py::arg("method") = "histogram", py::arg("fallback") = true,
           py::arg("odd_degrees") = false, py::arg("bootstrap") = d::bootstrap,
           py::arg("seed") = py::none(), py::arg("level") = d::level,
           py::arg("max_bytes") = lumaris::limits::max_fit_bytes,
           py::arg("data") = "abundance", py::arg("units") = 0.0)
      .def_static("from_state", &from_state, py::arg("j"), py::arg("n"), py::arg("state"),
                  "A fit saved by serialize() read back for its histogram (j, n).")
      .def_property_readonly("sample_size", &lumaris::Estimate::sample_size)
      .def_property_readonly("distinct", &lumaris::Estimate::distinct)
      .def_property_readonly("j",
                             [](const lumaris::Estimate &e) { return array_of(e.histogram().j); })
      .def_property_readonly("n",
                             [](const lumaris::Estimate &e) { return array_of(e.histogram().n); })
      .def("predict", &predict, py::arg("at"), py::arg("scale") = "multiples",
           py::arg("levels") = std::vector<double>{}, py::arg("interval") = "none",
           py::arg("order") = 0)
      .def("describe", &describe)
      .def("chao1", &chao1, py::arg("level") = d::level)
      .def("asymptote", &asymptote, py::arg("order"), py::arg("level") = d::level)
      .def_property_readonly("weight", &lumaris::Estimate::weight)
      .def_property_readonly("data", [](const lumaris::Estimate &e) {
        return e.data_kind() == lumaris::DataKind::incidence ? "incidence" : "abundance";
      })
      .def("size_at_coverage",
           [](const lumaris::Estimate &e, double target) {
             return interruptible([&] { return e.size_at_coverage(target); });
           },
           py::arg("target"))
      .def("serialize", [](const lumaris::Estimate &e) { return array_of(e.serialize()); })
      .def(py::pickle(&state_of, [](const py::tuple &t) {
        if (t.size() != 3) {
          throw lumaris::ArgumentError("state", "value", "state is not a saved fit");
        }
        return from_state(t[0], t[1], t[2]);
      }));

  m.def("constants", [] {
    py::dict out;
    for (const auto &[name, value] : lumaris::constants()) out[py::str(name)] = value;
    return out;
  });
  m.def("data_seed", [](const py::handle &j, const py::handle &n) {
    return lumaris::data_seed(histogram_of(j, n));
  }, py::arg("j"), py::arg("n"));
  m.def("spawn_seed", [](const py::int_ &batch_seed, std::uint64_t position) {
    return lumaris::spawn_seed(seed_of(batch_seed), position);
  }, py::arg("batch_seed"), py::arg("position"));
  m.def("rarefied_distinct", [](const py::handle &j, const py::handle &n, const py::handle &sizes) {
    return array_of(lumaris::rarefied_distinct(histogram_of(j, n), doubles(sizes, "sizes")));
  }, py::arg("j"), py::arg("n"), py::arg("sizes"));
  m.def("rarefied_coverage", [](const py::handle &j, const py::handle &n, const py::handle &sizes) {
    return array_of(lumaris::rarefied_coverage(histogram_of(j, n), doubles(sizes, "sizes")));
  }, py::arg("j"), py::arg("n"), py::arg("sizes"));
}
