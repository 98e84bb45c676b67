// The project's version, which the build takes from the one place it lives: the version of
// project() in the top CMakeLists.txt (and, for Soong, the same value in Android.bp's cflags,
// which android_bp_test holds to it).
#pragma once

#ifndef RODEVIREVI_VERSION
#error "the build defines RODEVIREVI_VERSION as the project's version, for example 1.0.0"
#endif

#define RODEVIREVI_TEXT_OF(x) #x
#define RODEVIREVI_TEXT(x) RODEVIREVI_TEXT_OF(x)

namespace rodevirevi_tool {

// A version of numbers and dots is one preprocessing number, so it spells itself as text.
constexpr const char kVersion[] = RODEVIREVI_TEXT(RODEVIREVI_VERSION);

}  // namespace rodevirevi_tool
