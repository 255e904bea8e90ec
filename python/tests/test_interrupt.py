"""Ctrl-C during a long native call: a real SIGINT to a child interpreter in
the middle of a fit that cannot finish on any CPU, which must end with
KeyboardInterrupt raised from the native call, and a usable interpreter."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

# The child: a fit of 20 million band resamples (minutes of work; its state
# fits the memory limit, and the address space is capped in case the call
# did not stop). A helper thread says "started" once it has seen the main
# thread inside the native call for a while: it can only run then because
# the call released the GIL.
CHILD = textwrap.dedent("""
    import resource, signal, sys, threading, time, traceback
    # Python's own Ctrl-C handler, also where SIGINT came in ignored (a
    # background job of a shell without job control)
    signal.signal(signal.SIGINT, signal.default_int_handler)
    resource.setrlimit(resource.RLIMIT_AS, (6 * 2**30, 6 * 2**30))
    import lumaris
    from lumaris import _fit

    main = threading.main_thread().ident

    def in_native_call():
        frame = sys._current_frames().get(main)
        return frame is not None and frame.f_code.co_name == "_fit_native"

    def watch():
        seen = 0
        while seen < 20:
            seen = seen + 1 if in_native_call() else 0
            time.sleep(0.01)
        print("started", flush=True)

    threading.Thread(target=watch, daemon=True).start()
    try:
        lumaris.fit([5, 3, 2, 1], type="histogram", max_degree=3, bootstrap=20_000_000)
        print("finished", flush=True)
    except KeyboardInterrupt:
        where = traceback.extract_tb(sys.exc_info()[2])[-1].name
        print("interrupted in", where, flush=True)
    # the interpreter goes on: a small fit runs to its answer
    f = lumaris.fit({"a": 3, "b": 1, "c": 1, "d": 2, "e": 1}, bootstrap=0)
    print("after", f.status, flush=True)
""")

# Generous: only a call that ignores the signal gets near it.
BOUND_SECONDS = 120


@pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals")
def test_sigint_stops_a_long_fit_with_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        first = child.stdout.readline().strip()
        assert first == "started", first + child.stderr.read()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=BOUND_SECONDS)
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    lines = out.splitlines()
    assert lines[:2] == ["interrupted in _fit_native", "after combined"], out + err
    assert child.returncode == 0, err
