"""The one Python harness of the host's Python tests (tests/src), the
end-to-end runs (tests/e2e) and the benchmarks (bench): a private X server
(xserver), a fresh user (fresh_user), the real program started and stopped
(program, processes, run_context), the account-service stand-in (standin),
WebKit's WebDriver (webdriver, pages), X windows and keys (xwindows, xlib,
xgrab, keyboard, desktop) and the database files (app). Standard library
only."""
