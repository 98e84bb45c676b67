"""What the tests that run a program under strace share: whether strace can trace here, and the
environment a traced program needs. Imported by the test scripts of this folder and of its
subfolders, which put this folder on their path."""

import os
import subprocess
import sys
from typing import Optional


def strace_refusal(strace: str = "strace") -> Optional[str]:
    """Why strace cannot trace a program here, as in a container that refuses ptrace, or None when
    it can. Where the run must trace (RODEVIREVI_REQUIRE_TRACING=1, which tools/run-tests sets, so
    that CI fails rather than passes without the traced cases), a refusal ends the test instead, as
    does a strace that is missing or fails for another reason."""
    try:
        probe = subprocess.run([strace, "-qq", "-o", os.devnull, "true"], capture_output=True,
                               text=True, timeout=60)
    except FileNotFoundError:
        sys.exit(f"{strace} not found: install Debian's strace")
    if probe.returncode == 0:
        return None
    if "ptrace" not in probe.stderr and "Operation not permitted" not in probe.stderr:
        sys.exit(f"strace fails for another reason than ptrace: {probe.stderr.strip()}")
    reason = f"strace cannot trace programs here (ptrace refused): {probe.stderr.strip()}"
    if os.environ.get("RODEVIREVI_REQUIRE_TRACING") == "1":
        sys.exit(reason)
    return reason


def traced_environment() -> dict:
    """The environment for a program under strace: LeakSanitizer stops the world with ptrace,
    which a traced program cannot do, so it is turned off there."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return {**os.environ, "ASAN_OPTIONS": options + ":detect_leaks=0"}
