"""Prints the first worksheet of an .xlsx workbook as JSON, read by openpyxl.

Usage: read_workbook.py FILE
Output: {"rows": [[cell, ...], ...]} where each cell is null (empty) or
{"type": "text"|"number"|"date"|"bool", "value": ..., "format": number format}.
Dates are given as ISO text (yyyy-mm-ddThh:mm:ss).
"""
import datetime
import json
import sys

import openpyxl


def cell_json(cell):
    value = cell.value
    if value is None:
        return None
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
    return {"type": kind, "value": value, "format": cell.number_format}


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=False)
    sheet = book.worksheets[0]
    rows = [[cell_json(c) for c in row] for row in sheet.iter_rows()]
    json.dump({"sheets": len(book.worksheets), "rows": rows}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
