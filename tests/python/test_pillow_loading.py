"""Loading through the plugin: Image.open reads the header alone, load() the rows; draft() and
thumbnail() read a large scan once and never hold it whole; cut, broken and unreadable files
raise OSError with their message, or show the rows they hold where Pillow is told to."""

import io

import pytest
from PIL import Image, ImageFile

import gemimg
import gemimg.pillow
from conftest import broken_files
from gem_files import CountingFile, gem_file

pytestmark = pytest.mark.filterwarnings("ignore::gemimg.pillow.PictureWarning")


def _text_page(y, row_bytes):
    # Lines of "text" 40 rows high with blank lines between, like a scanned page.
    if (y // 40) % 2:
        return bytes(row_bytes)
    return bytes(((x * 7 + y * 3) % 251) & 0xF0 for x in range(row_bytes))


@pytest.fixture(scope="module")
def large_scan():
    """An A4 page at 600 dpi: 4960 x 7016 pixels of monochrome text."""
    return gem_file(4960, 7016, row=_text_page)


def test_open_reads_the_header_and_load_reads_the_rows_once(large_scan):
    file = CountingFile(large_scan)
    image = Image.open(file)
    assert image.size == (4960, 7016) and image.mode == "1"
    assert file.bytes_read < 16 * 1024
    image.load()
    assert file.bytes_read <= len(large_scan) + 16 * 1024


def test_thumbnail_of_a_large_scan_reads_it_once_and_never_whole(large_scan):
    file = CountingFile(large_scan)
    image = Image.open(file)
    image.thumbnail((256, 256))
    assert image.size == (181, 256) and image.mode == "1"
    assert file.bytes_read <= len(large_scan) + 16 * 1024

    # thumbnail() asks for twice its size: the draft made is reduced by 9, not the whole scan.
    drafted = Image.open(io.BytesIO(large_scan))
    assert drafted.draft(None, (512, 512)) == ("1", (0, 0, 4960 / 9, 7016 / 9))
    drafted.load()
    assert drafted.im.size == (552, 780)


def _sampled(full, scale):
    # The pixel in the middle of each block, or the last of a block cut short.
    w, h = full.size
    middle = scale // 2
    out = Image.new(full.mode, (-(-w // scale), -(-h // scale)))
    if full.mode == "P":
        out.putpalette(full.getpalette())
    for j in range(out.size[1]):
        for i in range(out.size[0]):
            x, y = min(i * scale + middle, w - 1), min(j * scale + middle, h - 1)
            out.putpixel((i, j), full.getpixel((x, y)))
    return out


@pytest.mark.parametrize(
    "made, mode, scale",
    [
        (gem_file(61, 37), "1", 4),  # widths and heights not multiples of the factor
        (gem_file(61, 37, planes=4), "P", 3),
        (gem_file(61, 37, planes=4), "L", 5),  # asked for grey
        (gem_file(61, 37, planes=4), "RGB", 2),  # asked for RGB
        (gem_file(64, 40), "1", 1),
    ],
    ids=["mono", "palette", "grey", "rgb", "whole"],
)
def test_draft_reduces_by_a_whole_factor(made, mode, scale):
    full = Image.open(io.BytesIO(made))
    full.load()
    image = Image.open(io.BytesIO(made))
    w, h = image.size
    asked = mode if mode in ("L", "RGB") else None
    assert image.draft(asked, (w // scale, h // scale)) == (mode, (0, 0, w / scale, h / scale))
    image.load()
    if mode in ("L", "RGB"):
        expected = full.convert(mode).reduce(scale)
    else:
        expected = _sampled(full, scale)
    assert image.size == expected.size
    assert image.convert("RGB").tobytes() == expected.convert("RGB").tobytes()


def test_draft_after_load_does_nothing(samples):
    image = Image.open(samples / "mono.img")
    image.load()
    assert image.draft(None, (10, 10)) is None
    assert image.size == (150, 96)


@pytest.mark.parametrize("name", ["mono.img", "planar16.img", "indexed8.img", "rgb24.img"])
def test_a_cut_file_raises_or_shows_the_rows_it_holds(name, samples, monkeypatch):
    whole = (samples / name).read_bytes()
    cut = whole[: len(whole) // 2]
    with gemimg.open(cut) as picture:
        list(picture.rows(allow_truncated=True))
        held, message = picture.rows_of_the_file, picture.message
    assert message.startswith("the file is cut short: its image data runs out in row")

    image = Image.open(io.BytesIO(cut))
    with pytest.raises(OSError, match=message):
        image.load()
    with pytest.raises(OSError, match=message):
        image.load()  # and again: the error stays

    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    shown = Image.open(io.BytesIO(cut))
    shown.load()
    full = Image.open(io.BytesIO(whole))
    full.load()
    width, height = full.size
    assert shown.crop((0, 0, width, held)).tobytes() == full.crop((0, 0, width, held)).tobytes()
    rest = shown.crop((0, held, width, height))
    assert rest.tobytes() == bytes(len(rest.tobytes()))


@pytest.mark.parametrize("path", broken_files())
def test_broken_files_raise_oserror_or_load(path):
    try:
        with Image.open(path) as image:
            image.load()
    except Image.DecompressionBombError:
        pass  # Pillow's own guard against pictures of 65535 x 65535
    except OSError as error:
        assert str(error)


class FailingFile(CountingFile):
    """Fails every read past the first 2000 bytes."""

    def readinto(self, buffer):
        if self.tell() >= 2000:
            raise OSError("the disk is gone")
        return super().readinto(buffer)


def test_a_file_that_fails_to_read_raises_oserror_saying_where():
    image = Image.open(FailingFile(gem_file(4000, 30)))
    with pytest.raises(OSError, match="reading at byte .* failed") as raised:
        image.load()
    assert str(raised.value.__cause__) == "the disk is gone"
