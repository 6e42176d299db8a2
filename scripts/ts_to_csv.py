#!/usr/bin/env python3
"""Writes the translation table of each translations/<name>.ts as resources/trans_csv/<name>.csv.

A table is UTF-8 CSV: the row "Language name:" and the language's display name
(from <name>_lang.txt beside the .ts file), the header row, then one row per
message: context, comment, source text, translation. Every field is quoted and
an empty field is written as one blank, as the translation editor writes them.

    python3 scripts/ts_to_csv.py            # every translations/*.ts
"""
import csv
import pathlib
import sys
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent


def rows_of(ts_path):
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else ""
            if kind in ("obsolete", "vanished"):
                continue
            text = ""
            if translation is not None and kind != "unfinished":
                forms = translation.findall("numerusform")
                text = forms[0].text or "" if forms else translation.text or ""
            yield [name, message.findtext("comment", ""), message.findtext("source", ""), text]


def write_table(ts_path, csv_path):
    language = ts_path.with_name(ts_path.stem + "_lang.txt").read_text(encoding="utf-8").strip()
    csv_path.parent.mkdir(parents=True, exist_ok=True)
    with open(csv_path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\n")
        rows = [["Language name:", language], ["Context", "Comment", "Source", "Translation"]]
        rows += list(rows_of(ts_path))
        for row in rows:
            writer.writerow([field if field else " " for field in row])


def main():
    for ts_path in sorted((ROOT / "translations").glob("*.ts")):
        write_table(ts_path, ROOT / "resources" / "trans_csv" / (ts_path.stem + ".csv"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
