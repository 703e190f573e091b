# The two build trees that scripts/test, scripts/fuzz and scripts/demo share; sourced, not run.
#   build       gcc, Release: the C++ tests, the tools, and the extension module that
#               `pip install` installs from this same tree (install_module).
#   build-asan  clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage:
#               the C++ tests again and the fuzz targets, from one compile of the libraries.
# Both build with warnings as errors (VESK_WERROR), so that a new warning fails the test command.

configure_plain_tree() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=ON -DVESK_WERROR=ON >/dev/null
}

configure_sanitizer_tree() {
  # -O1 and line tables only: readable sanitizer reports at a fraction of -O2 -g's compile time.
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DVESK_SANITIZE=ON -DVESK_LIBFUZZER=ON -DVESK_PYTHON_MODULE=OFF -DVESK_WERROR=ON >/dev/null
}

# Installs the extension module into .venv from the plain tree: scikit-build-core configures the
# same tree (same generator, build type and flags), so only the install step does any work.
install_module() {
  CMAKE_GENERATOR=Ninja .venv/bin/pip install -q --no-build-isolation \
    --config-settings=build-dir=build --config-settings=cmake.define.VESK_TESTS=ON .
}
