"""GEM raster (.IMG) pictures for Python, read through libgemimg and the gemimg filter module.

    import gemimg
    with gemimg.open("scan.img") as picture:
        print(picture.facts.width, picture.facts.height, picture.facts.kind)
        for row in picture.rows("rgb"):
            ...

`import gemimg.pillow` lets Pillow's Image.open read them; `python3 -m gemimg FILE...`
describes files as `gemimg info` does.
"""

from ._library import LibraryNotFound
from ._picture import Facts, GemimgError, NotGemImage, Picture, TruncatedImage, open

__version__ = "1.0.0"

__all__ = ["open", "Picture", "Facts", "GemimgError", "NotGemImage", "TruncatedImage",
           "LibraryNotFound"]
