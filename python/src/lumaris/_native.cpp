// _native.cpp: the estimator's C entry points (host_interface/lumaris.h)
// for Python. Python keeps a fit as the library's state array, exactly as
// R does, and hands it back to predict and describe; everything the user
// can get wrong is checked in Python before a call reaches this file.
//
// Each call releases the GIL while the library works, so other Python
// threads run meanwhile. A call made on the main thread installs a
// cancellation hook: about every PYTHON_POLL_MS the hook takes the GIL for
// a moment and lets Python run its pending signal handlers
// (PyErr_CheckSignals). When one raises (Ctrl-C raises KeyboardInterrupt),
// the hook keeps that exception and stops the call; the library unwinds
// through its exception funnel, and the exception is raised once the GIL is
// held again. The hook never lets a Python exception cross the library's
// frames.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/cancellation.h"
#include "host_interface/lumaris.h"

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

  bool interrupted() const noexcept { return type_ != nullptr; }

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

double state_capacity(int max_degree, int diagonal, int bootstrap) {
  double capacity = 0;
  c_estimator_state_capacity(&max_degree, &diagonal, &bootstrap, &capacity);
  return capacity;
}

// The state and the library's status (0 fitted, 2 out of memory, 4 failed);
// an interrupt is raised as the handler's exception.
py::tuple fit(const Doubles &j, const Doubles &n, int diagonal, int max_degree, int method,
              bool fallback, bool odd_degrees, int bootstrap, int seed) {
  if (j.ndim() != 1 || n.ndim() != 1 || j.shape(0) != n.shape(0)) {
    throw py::value_error("the classes j and n must be two vectors of one length");
  }
  const double capacity = state_capacity(max_degree, diagonal, bootstrap);
  // Python has checked the capacity against its memory limit already. Not
  // zero-filled: the library writes the values it uses, so the pages of a
  // capacity far above the fit's own size are never touched.
  std::unique_ptr<double[]> state(new double[static_cast<std::size_t>(capacity)]);
  const int classes = static_cast<int>(j.shape(0));
  const int fallback_flag = fallback, odd_flag = odd_degrees, method_code = method;
  // The key's low word is the seed, its high word 0, as R passes it (a
  // negative seed is its 32-bit pattern).
  const int seed_words[2] = {seed, 0};
  double state_size = 0;
  int status = 4;
  const bool main_thread = on_main_thread();
  {
    PythonSignalScope signals(main_thread);
    {
      py::gil_scoped_release release;
      c_estimator_fit(j.data(), n.data(), &classes, &diagonal, &max_degree, &method_code,
                      &fallback_flag, &odd_flag, &bootstrap, seed_words, state.get(),
                      &capacity, &state_size, &status);
    }
    signals.raise_if_interrupted();
  }
  py::array_t<double> out(static_cast<py::ssize_t>(state_size));
  std::copy(state.get(), state.get() + static_cast<std::ptrdiff_t>(state_size),
            out.mutable_data());
  return py::make_tuple(out, status);
}

// estimate, lower, upper (levels x multiples), coverage, resampled, model,
// model_weight, band_parts (multiples x 4); None when the state is not one.
py::object predict(const Doubles &state, const Doubles &multiples, const Doubles &levels) {
  const double size = static_cast<double>(state.size());
  const int k = static_cast<int>(multiples.size());
  const int L = static_cast<int>(levels.size());
  py::array_t<double> estimate(k), coverage(k), resampled(k), model(k), weight(k);
  py::array_t<double> lower({L, k}), upper({L, k});
  py::array_t<double> band_parts({k, 4});
  int valid = 0;
  const bool main_thread = on_main_thread();
  {
    PythonSignalScope signals(main_thread);
    {
      py::gil_scoped_release release;
      c_estimator_predict(state.data(), &size, multiples.data(), &k, levels.data(), &L,
                          estimate.mutable_data(), lower.mutable_data(), upper.mutable_data(),
                          coverage.mutable_data(), resampled.mutable_data(),
                          model.mutable_data(), weight.mutable_data(),
                          band_parts.mutable_data(), &valid);
    }
    signals.raise_if_interrupted();
  }
  if (valid != 1) return py::none();
  py::dict out;
  out["estimate"] = estimate;
  out["lower"] = lower;
  out["upper"] = upper;
  out["coverage"] = coverage;
  out["resampled"] = resampled;
  out["model"] = model;
  out["model_weight"] = weight;
  out["band_parts"] = band_parts;
  return out;
}

// (summary, ladder rows of (diagonal, largest degree, degree)); None when
// the state is not one.
py::object describe(const Doubles &state) {
  const double size = static_cast<double>(state.size());
  py::array_t<double> summary(ESTIMATOR_SUMMARY_SIZE);
  std::vector<int> ladder(3 * 8, 0);
  int valid = 0;
  c_estimator_describe(state.data(), &size, summary.mutable_data(), ladder.data(), &valid);
  if (valid != 1) return py::none();
  const int rows = static_cast<int>(summary.at(ESTIMATOR_SUMMARY_SIZE - 1));
  py::array_t<int> steps({rows, 3});
  std::copy(ladder.begin(), ladder.begin() + 3 * rows, steps.mutable_data());
  return py::make_tuple(summary, steps);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The lumaris library's estimator entry points (internal; use lumaris.fit).";
  m.attr("SUMMARY_SIZE") = ESTIMATOR_SUMMARY_SIZE;
  m.def("state_capacity", &state_capacity, py::arg("max_degree"), py::arg("diagonal"),
        py::arg("bootstrap"));
  m.def("fit", &fit, py::arg("j"), py::arg("n"), py::arg("diagonal"), py::arg("max_degree"),
        py::arg("method"), py::arg("fallback"), py::arg("odd_degrees"), py::arg("bootstrap"),
        py::arg("seed"));
  m.def("predict", &predict, py::arg("state"), py::arg("multiples"), py::arg("levels"));
  m.def("describe", &describe, py::arg("state"));
}
