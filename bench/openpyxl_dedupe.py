#!/usr/bin/python3
"""The peer of nimbrel-dedupe --addresses on an .xlsx table: openpyxl in
read-only mode (rows streamed), printing each address of the first column
once, folded to lower case, in the order first met.

Usage: bench/openpyxl_dedupe.py LIST.xlsx
"""
import sys

import openpyxl


def main():
    book = openpyxl.load_workbook(sys.argv[1], read_only=True)
    sheet = book.worksheets[0]
    seen = set()
    out = []
    rows = sheet.iter_rows(values_only=True)
    next(rows, None)  # the header
    for row in rows:
        cell = row[0] if row else None
        if not isinstance(cell, str) or "@" not in cell:
            continue
        folded = cell.strip().lower()
        if folded not in seen:
            seen.add(folded)
            out.append(folded)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


main()
