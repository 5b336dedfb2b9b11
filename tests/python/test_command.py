"""python3 -m gemimg prints what gemimg info prints, says what it says and ends as it ends."""

import os
import subprocess
import sys

import pytest

from conftest import command_environment, picture_files


def _run(command, environment=None):
    done = subprocess.run(command, capture_output=True, env=environment)
    return done.stdout, done.stderr, done.returncode


def _both(gemimg_command, arguments):
    python = _run([sys.executable, "-m", "gemimg", *arguments])
    command = _run([str(gemimg_command), "info", *arguments], command_environment())
    return python, command


@pytest.mark.parametrize("path", picture_files())
def test_each_file_is_described_as_gemimg_info_does(path, gemimg_command):
    for options in ([], ["--palette", "module", "--planes", "module"]):
        python, command = _both(gemimg_command, [*options, str(path)])
        assert python == command


def test_files_that_fail_are_reported_and_the_worst_status_returned(
        samples, gemimg_command, tmp_path):
    not_gem = tmp_path / "text.img"
    not_gem.write_bytes(b"x" * 20)
    for files in ([samples / "mono.img", not_gem, samples / "rgb24.img"],
                  [tmp_path / "none.img", samples / "planar16.img"]):
        python, command = _both(gemimg_command, [str(f) for f in files])
        assert python == command
        assert python[2] in (1, 2)


def test_without_the_library_it_says_where_to_point(tmp_path, samples):
    environment = dict(os.environ, GEMIMG_LIBRARY=str(tmp_path / "libgemimg.so.1"))
    out, err, status = _run([sys.executable, "-m", "gemimg", str(samples / "mono.img")],
                            environment)
    assert status == 2 and out == b""
    assert b"set GEMIMG_LIBRARY to the path of libgemimg.so.1" in err

