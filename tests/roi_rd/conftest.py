"""Shared helpers of the roi_rd tests: where the program is, and a runner for it.

The program is run as a user runs it, through its own #! line; ROI_RD_PROGRAM
names it (CTest points it at the source tree's roi_rd/roi_rd, the install tests
at an installed copy). Its modules are imported from the source tree for the
tests of the computation itself.
"""

import os
import pathlib
import subprocess
import sys

import pytest

sys.dont_write_bytecode = True

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_ROOT = HERE.parent.parent
PROGRAM = os.environ.get("ROI_RD_PROGRAM", str(SOURCE_ROOT / "roi_rd" / "roi_rd"))

sys.path.insert(0, str(SOURCE_ROOT / "roi_rd"))
sys.path.insert(0, str(HERE))


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    def error_line(self):
        """The one line of a failed run's standard error, checked to be just that."""
        assert self.status == 1, (self.status, self.out, self.err)
        assert self.out == ""
        assert self.err.count("\n") == 1 and self.err.endswith("\n"), self.err
        assert self.err.startswith("roi_rd: error: "), self.err
        assert "Traceback" not in self.err
        return self.err[len("roi_rd: error: "):-1]


@pytest.fixture
def roi_rd(tmp_path):
    """Runs the program with the given arguments in tmp_path; returns a Run."""
    mpl = tmp_path / "mplconfig"
    mpl.mkdir(exist_ok=True)
    env = dict(os.environ, MPLCONFIGDIR=str(mpl), PYTHONDONTWRITEBYTECODE="1")

    def run(*args, cwd=None, env_extra=None):
        completed = subprocess.run([PROGRAM, *map(str, args)], capture_output=True, text=True,
                                   cwd=cwd or tmp_path, env=dict(env, **(env_extra or {})),
                                   timeout=120)
        return Run(completed)

    return run
