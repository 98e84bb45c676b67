# Warnings are errors only where this project builds itself: every preset turns this on, and so
# every lane and CI. A packager's or a user's plain build leaves it off, so that a warning that a
# newer compiler adds is shown and does not stop the build.
option(RODEVIREVI_WERROR "Treat compiler warnings as errors (on in every preset)" OFF)

# What each target's warning options end with; empty when warnings stay warnings.
set(RODEVIREVI_WERROR_FLAGS "")
if(RODEVIREVI_WERROR)
    set(RODEVIREVI_WERROR_FLAGS -Werror)
endif()
