"""Image.open through the plugin: every sample and real file gives gemimg convert's pixels, in
the mode, palette and resolution of its picture; other files go to their own plugins or are
not identified."""

import io
import random
import warnings

import pytest
from PIL import Image, UnidentifiedImageError

import gemimg
import gemimg.pillow
from conftest import picture_files
from gem_files import gem_file, ximg_palette

pytestmark = pytest.mark.filterwarnings("ignore::gemimg.pillow.PictureWarning")


@pytest.mark.parametrize("path", picture_files())
def test_every_file_gives_the_pixels_gemimg_convert_writes(path, converted):
    expected = converted(path)
    with Image.open(path) as image:
        assert image.format == "GEM"
        assert image.size == expected.size
        assert image.convert("RGB").tobytes() == expected.tobytes()
    with gemimg.open(path) as picture:
        assert Image.open(path).info.get("dpi") == picture.facts.dpi


WHITE, BLACK, RED, BLUE = (1000, 1000, 1000), (0, 0, 0), (1000, 0, 0), (0, 0, 1000)
GREYS = [(v, v, v) for v in range(0, 1000, 66)][:16]


@pytest.mark.parametrize(
    "made, mode, colours",
    [
        # Monochrome in the module's colours, and in the file's own white and black either way
        # round, is black and white; in two other colours it has those colours.
        (gem_file(20, 3), "1", None),
        (gem_file(20, 3, extra=ximg_palette([WHITE, BLACK])), "1", None),
        (gem_file(20, 3, extra=ximg_palette([BLACK, WHITE])), "1", None),
        (gem_file(20, 3, extra=ximg_palette([RED, BLUE])), "P", [(0, 0, 255), (255, 0, 0)]),
        # 16 colours, and 16 greys: a grey picture.
        (gem_file(20, 3, planes=4), "P", "module"),
        (gem_file(20, 3, planes=4, extra=ximg_palette(GREYS)), "L", None),
    ],
    ids=["mono", "mono-white-black", "mono-black-white", "mono-red-blue", "planar", "grey"],
)
def test_the_mode_is_the_pictures(made, mode, colours, tmp_path, converted):
    path = tmp_path / "made.img"
    path.write_bytes(made)
    with Image.open(path) as image:
        assert image.mode == mode
        if mode == "P":
            with gemimg.open(made) as picture:
                palette = picture.palette
            if colours != "module":
                assert palette == colours
            assert image.getpalette()[: 3 * len(palette)] == [v for c in palette for v in c]
        assert image.convert("RGB").tobytes() == converted(path).tobytes()


def test_palette_samples_keep_their_colours(samples):
    for name, entries in [("planar16.img", 16), ("indexed8.img", 256)]:
        with Image.open(samples / name) as image, gemimg.open(samples / name) as picture:
            assert image.mode == "P"
            assert len(picture.palette) == entries
            assert image.getpalette()[: 3 * entries] == [v for c in picture.palette for v in c]
    with Image.open(samples / "rgb24.img") as image:
        assert image.mode == "RGB"


def test_dpi_comes_from_the_pixel_size():
    # 254 micrometres a pixel is 100 dpi; a pixel size of 0 says nothing.
    assert Image.open(io.BytesIO(gem_file(8, 2, pixel_size=254))).info["dpi"] == (100, 100)
    assert "dpi" not in Image.open(io.BytesIO(gem_file(8, 2, pixel_size=0))).info


def _png():
    out = io.BytesIO()
    Image.new("RGB", (3, 2), (10, 20, 30)).save(out, "PNG")
    return out.getvalue()


FAT_BOOT_SECTOR = b"\xeb\x3c\x90MSDOS5.0\x00\x02\x01\x01\x00\x02\xe0\x00\x40\x0b\xf0\x09\x00"


@pytest.mark.parametrize(
    "data, format",
    [
        (FAT_BOOT_SECTOR + bytes(1474560 - len(FAT_BOOT_SECTOR)), None),  # a floppy disk image
        (bytes(65536), None),  # a disk image of zeros
        (random.Random(21).randbytes(5000), None),
        (_png(), "PNG"),
        # Header words that pass the first look but a header longer than the file.
        (b"\x00\x01\x01\x00\x00\x01\x00\x02\x00\x55\x00\x55\x00\x08\x00\x02", None),
    ],
    ids=["floppy", "zeros", "random", "png", "header-past-the-end"],
)
def test_other_files_go_to_their_own_plugin_or_none(data, format):
    if format is None:
        with pytest.raises(UnidentifiedImageError):
            Image.open(io.BytesIO(data))
    else:
        assert Image.open(io.BytesIO(data)).format == format


def test_gem_files_are_found_after_every_other_plugin_is_loaded(samples):
    Image.init()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for name in ["mono.img", "planar16.img", "rgb24.img"]:
            assert Image.open(samples / name).format == "GEM"
    assert Image.registered_extensions()[".img"] == "GEM"
    assert Image.MIME["GEM"] == "image/x-gem"


def test_warnings_say_what_the_picture_lacks(tmp_path):
    # A palette of another colour model than RGB is not used, and the picture says so.
    path = tmp_path / "other-model.img"
    path.write_bytes(gem_file(8, 2, extra=b"XIMG" + bytes([0, 1]) + bytes(12)))
    with gemimg.open(path) as picture:
        lacks = picture.warnings
    assert lacks
    with pytest.warns(gemimg.pillow.PictureWarning) as caught:
        Image.open(path)
    assert [str(w.message) for w in caught] == [f"{path}: {text}" for text in lacks]
