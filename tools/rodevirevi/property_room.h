#pragma once

namespace rodevirevi_tool {

// A property value has at most 91 characters; the readers want room for its terminator as well.
constexpr int kPropertyRoom = 92;

}  // namespace rodevirevi_tool
