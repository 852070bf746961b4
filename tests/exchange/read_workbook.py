"""Prints the first worksheet of an .xlsx workbook as JSON, read by openpyxl.

Usage: read_workbook.py FILE
Output: {"sheets": n, "rows": [[cell, ...], ...]} where each cell is null (empty) or
{"type": "text"|"number"|"date"|"bool", "value": ..., "format": number format, "fill": the
cell's fill colour as ARGB text, or "" when it has none}, and for text cells also "decoded":
the cell's text as a spreadsheet program shows it.
Dates are given as ISO text (yyyy-mm-ddThh:mm:ss).

openpyxl 3.0 hands texts over without decoding the _xHHHH_ escapes in which a workbook writes
characters that XML cannot hold (and drops every "x005F_" of a shared string), so "decoded" is
taken from the sheet's XML and decoded in one pass, as spreadsheet programs read it.
"""
import datetime
import json
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def unescape(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def xml_texts(path):
    """The text of every text cell of the first sheet by its reference (A1), from the XML."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        shared = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(MAIN + "si"):
                shared.append("".join(t.text or "" for t in si.iter(MAIN + "t")))
        texts = {}
        for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(MAIN + "c"):
            kind = c.get("t")
            if kind == "s":
                texts[c.get("r")] = shared[int(c.find(MAIN + "v").text)]
            elif kind == "inlineStr":
                texts[c.get("r")] = "".join(t.text or "" for t in c.iter(MAIN + "t"))
        return texts


def cell_json(cell, texts):
    value = cell.value
    if value is None:
        return None
    decoded = None
    if isinstance(value, bool):
        kind = "bool"
    elif isinstance(value, (int, float)):
        kind = "number"
    elif isinstance(value, datetime.datetime):
        kind, value = "date", value.isoformat()
    elif isinstance(value, datetime.date):
        kind, value = "date", datetime.datetime(value.year, value.month, value.day).isoformat()
    else:
        kind, value = "text", str(value)
        decoded = unescape(texts.get(get_column_letter(cell.column) + str(cell.row), ""))
    fill = ""
    if cell.fill is not None and cell.fill.fill_type == "solid":
        fill = cell.fill.fgColor.rgb or ""
    result = {"type": kind, "value": value, "format": cell.number_format, "fill": fill}
    if decoded is not None:
        result["decoded"] = decoded
    return result


def main():
    path = sys.argv[1]
    book = openpyxl.load_workbook(path, read_only=False)
    sheet = book.worksheets[0]
    texts = xml_texts(path)
    rows = [[cell_json(c, texts) for c in row] for row in sheet.iter_rows()]
    json.dump({"sheets": len(book.worksheets), "rows": rows}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
