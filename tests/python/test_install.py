"""The package installs into a fresh virtual environment without the network: from the build
tree it carries libgemimg and the module; from the source folder it finds the library through
GEMIMG_LIBRARY or the system."""

import ctypes.util
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

OPEN_A_SAMPLE = (
    "import sys, gemimg, gemimg.pillow; from PIL import Image; "
    "image = Image.open(sys.argv[1]); image.load(); "
    "print(image.format, image.mode, image.size, gemimg.__file__)"
)


def _clean_environment(**extra):
    # Nothing of the build tree's own: the installed package must find everything itself.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "GEMIMG_LIBRARY", "GEMIMG_MODULE")}
    environment.update(extra)
    return environment


def _venv_with(package, folder):
    """A virtual environment seeing the system's packages (Pillow), the package installed in it
    from a copy of package."""
    copy = folder / "package"
    shutil.copytree(package, copy, ignore=shutil.ignore_patterns("build", "*.egg-info"))
    venv = folder / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = venv / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    "--quiet", str(copy)], check=True, env=_clean_environment())
    return python


def _stage():
    stage = os.environ.get("GEMIMG_PYTHON_STAGE")
    if not stage:
        pytest.skip("GEMIMG_PYTHON_STAGE is not set (ctest sets it)")
    return Path(stage)


def test_an_install_from_the_build_tree_carries_the_library_and_module(tmp_path, samples):
    python = _venv_with(_stage(), tmp_path)
    opened = subprocess.run([str(python), "-c", OPEN_A_SAMPLE, str(samples / "planar16.img")],
                            capture_output=True, text=True, cwd=tmp_path,
                            env=_clean_environment())
    assert opened.returncode == 0, opened.stderr
    fmt, mode, *_, location = opened.stdout.split()
    assert (fmt, mode) == ("GEM", "P")
    assert Path(location).is_relative_to(tmp_path / "venv")
    described = subprocess.run([str(python), "-m", "gemimg", str(samples / "mono.img")],
                               capture_output=True, text=True, cwd=tmp_path,
                               env=_clean_environment())
    assert described.returncode == 0 and "GEM Bitmap (IMG)" in described.stdout


def test_an_install_from_the_source_finds_the_library_it_is_shown(tmp_path, samples):
    source = os.environ.get("GEMIMG_PYTHON_SOURCE")
    if not source:
        pytest.skip("GEMIMG_PYTHON_SOURCE is not set (ctest sets it)")
    python = _venv_with(Path(source), tmp_path)
    library = _stage() / "gemimg" / "libgemimg.so.1"
    command = [str(python), "-c", OPEN_A_SAMPLE, str(samples / "rgb24.img")]
    shown = subprocess.run(command, capture_output=True, text=True, cwd=tmp_path,
                           env=_clean_environment(GEMIMG_LIBRARY=str(library)))
    assert shown.returncode == 0, shown.stderr
    assert shown.stdout.startswith("GEM RGB (75, 50)")
    if ctypes.util.find_library("gemimg") is None:
        unshown = subprocess.run(command, capture_output=True, text=True, cwd=tmp_path,
                                 env=_clean_environment())
        assert "set GEMIMG_LIBRARY to the path of libgemimg.so.1" in unshown.stderr
