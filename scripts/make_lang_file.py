#!/usr/bin/env python3
"""Writes the language file language/VYKLang.xml from tables of English texts.

Each input table has one line per text: id<TAB>key<TAB>english, where the English text may hold
the C escapes \\r, \\n, \\t and \\\\ (a line break, a tab, a backslash). The file gets one "En"
language with one Item per key, in id order; a key that appears twice (some keys name their id
twice) is written once. Ids that no table has yet are left out, so the program keeps their
built-in texts.

The loader reads the file in TinyXML's legacy encoding (bytes as written, entities decoded) after
turning every CR LF and CR into LF, so line breaks and tabs are written as character references,
which it decodes after that step, and & < > " as entities.

Usage: make_lang_file.py OUTPUT TABLE [TABLE ...]
"""

import sys

HEADER = '<?xml version="1.0" encoding="gb2312" ?>\n<root>\n\t<MultiLang>\n'
LANG_OPEN = '\t\t<Lang LangType="En" LangTypeStr="English" IsEnable="1" ItemsCount="{count}">\n'
LANG_CLOSE = '\t\t</Lang>\n'
FOOTER = '\t</MultiLang>\n</root>\n'

ESCAPES = {'r': '\r', 'n': '\n', 't': '\t', '\\': '\\'}
ATTRIBUTE_REFS = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;',
                  '\r': '&#13;', '\n': '&#10;', '\t': '&#9;'}


class TableError(Exception):
    pass


def unescape(text, where):
    """The text with its C escapes resolved."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
            raise TableError(f'{where}: unknown escape in {text!r}')
        out.append(ESCAPES[text[i + 1]])
        i += 2
    return ''.join(out)


def attribute_value(text):
    return ''.join(ATTRIBUTE_REFS.get(c, c) for c in text)


def read_table(path):
    """The rows (id, key, text) of one table."""
    rows = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n').rstrip('\r')
            if not line.strip():
                continue
            where = f'{path}:{number}'
            fields = line.split('\t')
            if len(fields) != 3:
                raise TableError(f'{where}: expected id, key and text, found {len(fields)} fields')
            id_text, key, english = fields
            if not id_text.isdigit() or not key.replace('_', '').isalnum():
                raise TableError(f'{where}: bad id or key')
            rows.append((int(id_text), key, unescape(english, where)))
    return rows


def merge(tables):
    """One text per key, in id order; a key given twice must carry one id."""
    by_key = {}
    for rows in tables:
        for id_, key, text in rows:
            if key in by_key:
                if by_key[key][0] != id_:
                    raise TableError(f'key {key} names ids {by_key[key][0]} and {id_}')
                if by_key[key][1] != text:
                    print(f'warning: key {key} has two texts, the first is kept', file=sys.stderr)
                continue
            by_key[key] = (id_, text)
    return sorted(((id_, key, text) for key, (id_, text) in by_key.items()),
                  key=lambda row: (row[0], row[1]))


def render(items):
    lines = [HEADER, LANG_OPEN.format(count=len(items))]
    for _, key, text in items:
        lines.append(f'\t\t\t<Item {key}="{attribute_value(text)}" />\n')
    lines.append(LANG_CLOSE)
    lines.append(FOOTER)
    return ''.join(lines)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        items = merge(read_table(path) for path in argv[2:])
    except (TableError, OSError, UnicodeDecodeError) as e:
        print(f'error: {e}', file=sys.stderr)
        return 1
    not_ascii = [key for _, key, text in items if not text.isascii()]
    if not_ascii:
        print(f'warning: {len(not_ascii)} texts are not plain ASCII: {", ".join(not_ascii[:10])}',
              file=sys.stderr)
    # Code page 936 as the file declares; plain ASCII stays as it is.
    with open(argv[1], 'w', encoding='gbk', errors='strict', newline='\n') as f:
        f.write(render(items))
    print(f'{argv[1]}: {len(items)} items')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
