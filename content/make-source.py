#!/usr/bin/env python3
"""Writes the bonbrix-pack source (CSV) of the sample question set.

Reads the question list (sample-set.txt), looks each English emoji name up in the emojibase
data (its picture code, its group and subgroup) and points each question at the matching
Twemoji SVG. Chapter names come from the Traditional Chinese ("zh-hant") group names (a chapter line may
spell the name itself, where the data holds simplified characters), question
categories from the English subgroup names. Every chapter's closed box is the chocolate bar.

usage: make-source.py NODE_MODULES LIST OUTPUT_CSV
"""

import csv
import json
import os
import sys

BOX_EMOJI = "chocolate bar"
POOL = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
ROW_PLACES = 9  # places in one slot row with the default slot picture


def fail(message):
    sys.stderr.write("make-source: " + message + "\n")
    sys.exit(1)


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        fail("cannot read %s: %s" % (path, error))


def spelt(name):
    words = name.upper().split()
    if len(" ".join(words)) <= ROW_PLACES:
        return "_".join(words)
    if len(words) == 2:
        return "=".join(words)
    fail("%r does not fit the board; give its answer after a '|'" % name)


def main():
    if len(sys.argv) != 4:
        fail("usage: make-source.py NODE_MODULES LIST OUTPUT_CSV")
    modules, list_path, output = sys.argv[1:]
    data = os.path.join(modules, "emojibase-data")
    svgs = os.path.join(modules, "@twemoji", "svg")
    emojis = load(os.path.join(data, "en", "data.json"))
    english = load(os.path.join(data, "en", "messages.json"))
    chinese = load(os.path.join(data, "zh-hant", "messages.json"))

    by_name = {e["label"]: e for e in emojis if "group" in e}
    group_keys = {g["key"]: g["order"] for g in english["groups"]}
    chinese_groups = {g["order"]: g["message"] for g in chinese["groups"]}
    subgroups = {s["order"]: s["message"] for s in english["subgroups"]}
    out_folder = os.path.dirname(os.path.abspath(output))

    def picture(name, where):
        emoji = by_name.get(name)
        if emoji is None:
            fail("%s: no emoji is called %r" % (where, name))
        code = emoji["hexcode"].lower()
        for candidate in (code, code.replace("-fe0f", "")):
            path = os.path.join(svgs, candidate + ".svg")
            if os.path.isfile(path):
                return emoji, os.path.relpath(path, out_folder)
        fail("%s: no picture for %r (%s)" % (where, name, code))

    rows = [["pool", POOL]]
    chapters = 0
    counts = []
    with open(list_path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            where = "%s:%d" % (list_path, number)
            parts = [part.strip() for part in line.split("|")]
            name, answer = parts[0], (parts[1] if len(parts) > 1 else "")
            if name.startswith("chapter "):
                key = name[len("chapter "):].strip()
                if key not in group_keys:
                    fail("%s: unknown emoji group %r" % (where, key))
                _, box = picture(BOX_EMOJI, where)
                _, chapter_picture = picture(answer, where)
                title = parts[2] if len(parts) > 2 and parts[2] else chinese_groups[group_keys[key]]
                rows.append(["chapter", title, box, chapter_picture])
                chapters += 1
                counts.append(0)
                continue
            if not chapters:
                fail("%s: a question before the first chapter line" % where)
            emoji, path = picture(name, where)
            category = subgroups[emoji["subgroup"]]
            rows.append(["question", path, answer or spelt(name), category[:1].upper() + category[1:]])
            counts[-1] += 1

    for index, count in enumerate(counts, 1):
        if count != 40:
            fail("chapter %d has %d questions, a chapter has 40" % (index, count))
    os.makedirs(out_folder, exist_ok=True)
    with open(output, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)
    print("wrote %s: %d chapters, %d questions" % (output, chapters, sum(counts)))


if __name__ == "__main__":
    main()
