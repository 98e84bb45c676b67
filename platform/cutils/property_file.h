#pragma once

namespace cutils_stand_in {

// Adds every property of the build.prop-style file at `path` to the table.
void load_property_file(const char *path);

}  // namespace cutils_stand_in
