// The folders the tests read from and write to. They come from a file CMake
// writes into the build folder (TestPaths.cpp), not from compiler options:
// with no absolute path on the command line, a clone in another folder gets
// the test objects from the compiler cache.
#pragma once

namespace tembra::testpaths
{
const char* sourceDir() noexcept;  // the checkout
const char* testsDir() noexcept;   // its tests/ folder (golden files, test data)
const char* outputDir() noexcept;  // the build's tests/ folder (what a run writes)
const char* vst3Bundle() noexcept; // the built bundle the host test loads
} // namespace tembra::testpaths

#define TEMBRA_SOURCE_DIR (::tembra::testpaths::sourceDir())
#define TEMBRA_TEST_SOURCE_DIR (::tembra::testpaths::testsDir())
#define TEMBRA_TEST_DATA_DIR (::tembra::testpaths::testsDir())
#define TEMBRA_TEST_OUTPUT_DIR (::tembra::testpaths::outputDir())
#define TEMBRA_VST3_BUNDLE_PATH (::tembra::testpaths::vst3Bundle())
