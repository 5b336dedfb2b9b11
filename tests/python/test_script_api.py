"""gemimg.open for scripts without Pillow: a path, bytes or a file object give the same facts
and rows; files that are no pictures, missing and cut files raise what they are."""

import io

import pytest

import gemimg
from gem_files import gem_file


@pytest.mark.parametrize("kind", ["path", "bytes", "file"])
def test_every_source_gives_the_same_picture(kind, samples, converted):
    path = samples / "planar16.img"
    source = {"path": path, "bytes": path.read_bytes(),
              "file": io.BytesIO(path.read_bytes())}[kind]
    with gemimg.open(source) as picture:
        facts = picture.facts
        assert (facts.width, facts.height, facts.kind) == (100, 64, "palette4")
        assert (facts.planes, facts.header_words, facts.dpi) == (4, 8, (100, 100))
        assert facts.file_size == len(path.read_bytes())
        rows = list(picture.rows("indexes"))
        assert picture.state == 4 and picture.rows_read == 64
    assert len(rows) == 64 and all(len(row) == 100 for row in rows)
    rgb = b"".join(bytes(picture.palette[i]) for row in rows for i in row)
    assert rgb == converted(path).tobytes()


def test_rows_come_in_every_form(samples):
    with gemimg.open(samples / "mono.img") as picture:
        sizes = {form: picture.row_bytes(form) for form in gemimg._picture.FORMS}
        assert sizes == {"indexes": 150, "grey": 150, "rgb": 450, "rgba": 600, "packed": 19}
        first = picture.read(2, "packed")
        assert len(first) == 38
        rest = picture.read(1000, "grey")
        assert len(rest) == 94 * 150 and picture.read(1, "grey") == b""


@pytest.mark.parametrize(
    "source, error, message",
    [
        (b"just some text, not a picture at all", gemimg.NotGemImage, "not a GEM raster image: "),
        ("/nonexistent/file.img", gemimg.GemimgError,
         "cannot read '/nonexistent/file.img': No such file or directory"),
    ],
    ids=["text", "missing"],
)
def test_files_that_cannot_be_read_say_why(source, error, message):
    with pytest.raises(error) as raised:
        gemimg.open(source)
    assert str(raised.value).startswith(message)


def test_a_source_of_another_kind_is_a_type_error():
    with pytest.raises(TypeError):
        gemimg.open(42)


def test_a_cut_file_raises_after_its_rows_unless_allowed():
    cut = gem_file(64, 20)[:200]
    with gemimg.open(cut) as picture:
        rows = []
        with pytest.raises(gemimg.TruncatedImage, match="runs out in row") as raised:
            rows.extend(picture.rows("grey"))
        assert len(rows) == 20
        assert raised.value.data_end_row == picture.data_end_row > 1
    with gemimg.open(cut) as picture:
        assert len(list(picture.rows("grey", allow_truncated=True))) == 20


def test_describe_and_a_closed_picture(samples):
    picture = gemimg.open(samples / "mono.img")
    assert picture.describe().startswith("  format         GEM Bitmap (IMG)\n")
    picture.close()
    with pytest.raises(ValueError, match="closed"):
        picture.read(1)
