"""What the Python package's tests share: the files to read, gemimg convert's pixels of them, and
small GEM files made here. ctest sets the paths (tests/python/CMakeLists.txt); run by hand,
give them the same way."""

import os
import subprocess
from pathlib import Path

import pytest
from PIL import Image


def _path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (ctest sets it)")
    return Path(value)


def command_environment():
    """The environment for the gemimg command: a sanitizer build's Python preloads the sanitizer
    runtime, which the command, linked with its own, must not get."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def picture_files():
    """Every sample and real file, as pytest parameters named by the file."""
    files = []
    for variable in ("GEMIMG_SAMPLES_DIR", "GEMIMG_WILD_DIR"):
        folder = os.environ.get(variable)
        if folder and Path(folder).is_dir():
            files += sorted(Path(folder).glob("*.img"))
    return [pytest.param(f, id=f.name) for f in files]


def broken_files():
    folder = os.environ.get("GEMIMG_BROKEN_INPUTS_DIR")
    files = sorted(Path(folder).glob("*.img")) if folder else []
    return [pytest.param(f, id=f.name) for f in files]


@pytest.fixture(scope="session")
def gemimg_command():
    return _path("GEMIMG_COMMAND")


@pytest.fixture(scope="session")
def samples():
    return _path("GEMIMG_SAMPLES_DIR")


@pytest.fixture(scope="session")
def converted(gemimg_command, tmp_path_factory):
    """gemimg convert's picture of a file, as an RGB image."""
    folder = tmp_path_factory.mktemp("converted")

    def convert(path):
        out = folder / (Path(path).stem + ".png")
        subprocess.run([str(gemimg_command), "convert", str(path), str(out)], check=True,
                       stderr=subprocess.DEVNULL, env=command_environment())
        with Image.open(out) as image:
            return image.convert("RGB")

    return convert
