#!/usr/bin/env python3
"""Reads a JSON or CSV report of roi_quality with Python's own parsers and
prints what they read, one value per line, so that a test can compare it.

    report_reader.py json FILE   every value as "path<TAB>value", in the
                                 order of the file: objects' keys and list
                                 indexes joined by dots; numbers as Python
                                 reads them (repr), null, strings quoted
    report_reader.py csv FILE    every row, its fields joined by tabs

FILE "-" is the standard input. Exits 1 with a message on anything the
parsers refuse, a key given twice in one object, NaN or Infinity in the JSON,
or CSV rows of differing lengths.
"""
import csv
import json
import sys


def unique_keys(pairs):
    keys = [key for key, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError("a key given twice: %r" % keys)
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: %s" % name)


def flatten(prefix, value, lines):
    if isinstance(value, dict):
        if not value:
            lines.append("%s\t{}" % prefix)
        for key, item in value.items():
            flatten(prefix + "." + key if prefix else key, item, lines)
    elif isinstance(value, list):
        if not value:
            lines.append("%s\t[]" % prefix)
        for index, item in enumerate(value):
            flatten("%s.%d" % (prefix, index), item, lines)
    elif value is None:
        lines.append("%s\tnull" % prefix)
    elif isinstance(value, bool):
        lines.append("%s\t%s" % (prefix, "true" if value else "false"))
    elif isinstance(value, (int, float)):
        lines.append("%s\t%r" % (prefix, value))
    else:
        lines.append("%s\t%s" % (prefix, json.dumps(value)))


def main():
    kind, path = sys.argv[1], sys.argv[2]
    stream = sys.stdin if path == "-" else open(path, encoding="utf-8", newline="")
    try:
        if kind == "json":
            report = json.load(stream, object_pairs_hook=unique_keys,
                               parse_constant=refuse_constant)
            lines = []
            flatten("", report, lines)
            print("\n".join(lines))
        else:
            rows = list(csv.reader(stream, strict=True))
            if any(len(row) != len(rows[0]) for row in rows):
                raise ValueError("rows of differing lengths")
            for row in rows:
                print("\t".join(row))
    except (ValueError, csv.Error) as error:
        print("report_reader: %s" % error, file=sys.stderr)
        sys.exit(1)


main()
