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


OPEN_THROUGH_THE_LIBRARY = (
    "import sys, gemimg\n"
    "try:\n"
    "    gemimg.open(sys.argv[1]).close()\n"
    "    print('opened')\n"
    "except gemimg.GemimgError as error:\n"
    "    print(error)\n"
)


@pytest.mark.parametrize(
    "placed, says",
    [
        ({}, "not found"),
        ({"gemimg/gemfilter.so": "module"}, "opened"),
        ({"gemfilter.so": "module", "gemimg/gemfilter.so": "broken"}, "opened"),
        ({"gemfilter.so": "broken", "gemimg/gemfilter.so": "module"}, "cannot load beside"),
    ],
    ids=["nowhere", "installed", "beside_first", "beside_broken"],
)
def test_the_library_finds_the_module_beside_itself_then_in_gemimg_beside_it(
        tmp_path, samples, placed, says):
    """A copy of libgemimg alone in a folder, the module placed around it as a build tree
    (beside it) or an install (gemimg/ beside it) has it; GEMIMG_MODULE unset."""
    staged = _stage() / "gemimg"
    folder = (tmp_path / "lib").resolve()
    folder.mkdir()
    shutil.copy(staged / "libgemimg.so.1", folder)
    for name, what in placed.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        if what == "module":
            shutil.copy(staged / "gemfilter.so", folder / name)
        else:
            (folder / name).write_text("not a module")
    environment = {k: v for k, v in os.environ.items() if k != "GEMIMG_MODULE"}
    environment.update(PYTHONPATH=str(_stage()), GEMIMG_LIBRARY=str(folder / "libgemimg.so.1"))
    run = subprocess.run([sys.executable, "-c", OPEN_THROUGH_THE_LIBRARY,
                          str(samples / "mono.img")],
                         capture_output=True, text=True, cwd=tmp_path, env=environment)
    assert run.returncode == 0, run.stderr
    said = run.stdout.strip()
    if says == "not found":
        if said == "opened":
            pytest.skip("a module is installed in the module folder of the configured prefix")
        # The configured prefix's module folder is the last place named.
        assert said.startswith(
            f"the GEM filter module was not found: neither '{folder}/gemfilter.so' "
            f"nor '{folder}/gemimg/gemfilter.so' nor '"), said
        assert said.endswith("/gemfilter.so' exists (name it with GEMIMG_MODULE)"), said
    elif says == "cannot load beside":
        assert said.startswith(f"cannot load module '{folder}/gemfilter.so': "), said
    else:
        assert said == says
