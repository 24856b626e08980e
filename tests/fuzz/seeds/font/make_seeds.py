#!/usr/bin/python3
# Small, whole TrueType fonts as the font fuzzer's first inputs (the fuzzer reads 64 KB at
# most, and the fonts the report embeds are larger), also read by the font reader's tests: a
# few glyphs of DejaVu Sans and Droid Sans Fallback, with the character map in both forms the
# reader takes, composite glyphs (Cyrillic short I, the CJK ideographs) and a collection.
# The glyph numbers and widths the tests expect were read from these files with fontTools.
# Run with Debian's python3-fonttools: /usr/bin/python3 make_seeds.py
from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.ttCollection import TTCollection

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"


def cut(path, text):
    options = subset.Options()
    options.drop_tables += ["name", "GSUB", "GPOS", "GDEF", "MATH", "FFTM"]
    options.name_IDs = []
    options.notdef_outline = True
    font = TTFont(path)
    s = subset.Subsetter(options)
    s.populate(text=text)
    s.subset(font)
    return font


dejavu = cut(DEJAVU, "A\u0419\u0416\u0645\ufee3\ufefb")
dejavu.save("dejavu_format4.ttf")
# the same font with its map as format 12 (the whole of Unicode)
mapping = dejavu.getBestCmap()
table = CmapSubtable.newSubtable(12)
table.platformID, table.platEncID, table.language, table.cmap = 3, 10, 0, dict(mapping)
dejavu["cmap"].tables = [table]
dejavu.save("dejavu_format12.ttf")

droid = cut(DROID, "\u5bf9\u7167\u7ec4")
droid.save("droid.ttf")

collection = TTCollection()
collection.fonts = [TTFont("droid.ttf"), TTFont("dejavu_format4.ttf")]
collection.save("collection.ttc")
