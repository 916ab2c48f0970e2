#!/usr/bin/env python3
"""Writes README.txt for the package: the part of README.md written for users (from
the top to the first heading for developers), as plain text that Notepad shows well:
headings underlined, tables as aligned columns, no Markdown marks, CRLF line ends.

Usage: user_readme.py README.md OUT"""
import re
import sys

# Where the user part of README.md ends.
DEVELOPER_HEADING = '## Two commands'


def plain(text):
    text = re.sub(r'\*\*(.+?)\*\*', r'\1', text)
    return text.replace('`', '')


def table(rows):
    cells = [[plain(c.strip()) for c in row.strip().strip('|').split('|')] for row in rows]
    cells = [r for r in cells if not all(re.fullmatch(r':?-+:?', c) for c in r)]
    widths = [max(len(r[i]) for r in cells if i < len(r)) for i in range(len(cells[0]))]
    lines = []
    for n, r in enumerate(cells):
        lines.append('  ' + '  '.join(c.ljust(widths[i]) for i, c in enumerate(r)).rstrip())
        if n == 0:
            lines.append('  ' + '  '.join('-' * w for w in widths))
    return lines


def convert(markdown):
    source = markdown.split(DEVELOPER_HEADING, 1)[0].rstrip('\n').split('\n')
    out = []
    rows = []
    for line in source + ['']:
        if line.startswith('|'):
            rows.append(line)
            continue
        if rows:
            out.extend(table(rows))
            rows = []
        heading = re.match(r'(#+) (.*)', line)
        if heading:
            title = plain(heading.group(2))
            out.extend([title, ('=' if len(heading.group(1)) == 1 else '-') * len(title)])
        else:
            out.append(plain(line))
    while out and not out[-1]:
        out.pop()
    return '\r\n'.join(out) + '\r\n'


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        text = convert(f.read())
    # With a byte order mark, Notepad of every Windows 10 reads the file as UTF-8.
    with open(sys.argv[2], 'w', encoding='utf-8-sig', newline='') as f:
        f.write(text)


if __name__ == '__main__':
    main()
