// Forced in front of each source of the device tests in the host build, which builds them as
// C++14: the device's tree builds them with its GoogleTest, an upstream snapshot between 1.7.0 and
// 1.8.0, which has none of what later releases added. This makes those names unavailable here,
// so that a use fails in the host build rather than in the device's tree, and holds the tests to
// 1.7.0's form of what they use, since the snapshot's date is all that is known of it.
#pragma once
// Poisoning a name that is a macro is a warning, and warnings are errors; not in a system header.
#pragma GCC system_header

#include <gtest/gtest.h>

// 1.7.0's name, which later releases keep only as a deprecated alias of the new one, and its
// three arguments: the name generator that 1.8.0 allows as a fourth came after 1.7.0.
#ifdef INSTANTIATE_TEST_SUITE_P
#undef INSTANTIATE_TEST_CASE_P
#define INSTANTIATE_TEST_CASE_P(prefix, test_case_name, generator) \
    INSTANTIATE_TEST_SUITE_P(prefix, test_case_name, generator)
#endif

#pragma GCC poison GTEST_SKIP GTEST_FAIL_AT GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST
#pragma GCC poison GTEST_FLAG_GET GTEST_FLAG_SET
#pragma GCC poison SetUpTestSuite TearDownTestSuite test_suite_name current_test_suite
#pragma GCC poison RegisterTest IsSkipped

// The 1.7.0 names above expand to these. Clang keeps a poisoned macro for the expansion of macros
// defined before, so it can refuse a direct use; GCC drops the macro, so the host lane also
// compiles these sources with clang (gtest_1_8_test).
#if defined(__clang__)
#pragma GCC poison INSTANTIATE_TEST_SUITE_P TYPED_TEST_SUITE TYPED_TEST_SUITE_P
#pragma GCC poison REGISTER_TYPED_TEST_SUITE_P INSTANTIATE_TYPED_TEST_SUITE_P
#endif
