"""Prints what a standard reader (openpyxl, and the package's drawing parts) sees in a workbook,
one fact a line, for the workbook writer's tests.

Usage: dump_xlsx.py BOOK.xlsx [--values-only]
"""
import re
import sys
import zipfile

import openpyxl


def colour(c):
    return c.rgb if c is not None and c.type == "rgb" else None


def dump_cells(ws):
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("cell", ws.title, c.coordinate, type(c.value).__name__, repr(c.value))
            look = []
            if c.fill is not None and c.fill.fill_type == "solid":
                look.append("fill=" + str(colour(c.fill.fgColor)))
            f = c.font
            if f is not None and (f.name != "Calibri" or f.b or f.i or colour(f.color)):
                look.append("font=%s/%s/%s/%s/%s" % (f.name, f.sz, int(bool(f.b)), int(bool(f.i)),
                                                     colour(f.color)))
            b = c.border
            for side in ("left", "right", "top", "bottom"):
                s = getattr(b, side)
                if s is not None and s.style:
                    look.append("%s=%s/%s" % (side, s.style, colour(s.color)))
            if b is not None and b.diagonalUp and b.diagonal is not None and b.diagonal.style:
                look.append("diagup=" + b.diagonal.style)
            a = c.alignment
            if a is not None and (a.horizontal or a.vertical):
                look.append("align=%s/%s" % (a.horizontal, a.vertical))
            if c.number_format != "General":
                look.append("numfmt=" + c.number_format)
            if look:
                print("look", ws.title, c.coordinate, " ".join(look))


def dump_drawings(path):
    with zipfile.ZipFile(path) as z:
        for name in sorted(z.namelist()):
            if re.match(r"xl/drawings/drawing\d+\.xml$", name):
                xml = z.read(name).decode("utf-8")
                for anchor in re.findall(r"<xdr:from>(.*?)</xdr:from>", xml, re.S):
                    nums = [re.search(r"<xdr:%s>(\d+)</xdr:%s>" % (t, t), anchor).group(1)
                            for t in ("col", "colOff", "row", "rowOff")]
                    print("anchor", name, " ".join(nums))
            if re.match(r"xl/charts/chart\d+\.xml$", name):
                xml = z.read(name).decode("utf-8")
                print("chart", name, "series=%d" % xml.count("<c:ser>"),
                      "scatter=%d" % ("<c:scatterChart>" in xml))


def main():
    path = sys.argv[1]
    values_only = "--values-only" in sys.argv
    wb = openpyxl.load_workbook(path, read_only=values_only)
    print("sheets", "|".join(wb.sheetnames))
    if values_only:
        for ws in wb.worksheets:
            print("dim", ws.title, ws.max_row, ws.max_column)
        return
    print("active", wb.active.title)
    for ws in wb.worksheets:
        print("freeze", ws.title, ws.freeze_panes)
        dump_cells(ws)
        for r in sorted(str(r) for r in ws.merged_cells.ranges):
            print("merge", ws.title, r)
        for k, d in sorted(ws.column_dimensions.items()):
            if d.customWidth:
                print("width", ws.title, k, round(d.width, 2))
        for k, d in sorted(ws.row_dimensions.items()):
            if d.customHeight:
                print("height", ws.title, k, d.ht)
    dump_drawings(path)


main()
