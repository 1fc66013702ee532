#!/usr/bin/env python3
"""Checks every include of the source tree against the layer table (cmake/layers.txt).

Usage: check_layers.py ROOT [TABLE]

Reads every .h/.hpp/.cpp/.c file below ROOT (build folders and hidden folders skipped) and
reports, one line each:
  - an include of a header of a higher layer (or of a folder the table does not allow);
  - a cycle between folders of one layer;
  - a Qt include in a headless folder;
  - a file in a folder the table does not list.
Exits 0 when there is nothing to report, 1 otherwise, 2 on a bad table.
"""
import os
import re
import sys

SOURCE_EXTS = ('.h', '.hpp', '.cpp', '.c')
SKIP_DIRS = {'build', 'build-asan', 'build-fuzz', 'corpus', 'testdata'}
TEST_SUPPORT = 'tests/support'
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_RE = re.compile(r'^Q[A-Za-z]*(/|$)|^Qt[A-Za-z]*/')


class Table:
    def __init__(self, rows):
        self.rows = rows  # (pattern parts, layer, ui, name)

    @staticmethod
    def read(path):
        rows = []
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                line = line.split('#', 1)[0].strip()
                if not line:
                    continue
                parts = line.split()
                if len(parts) not in (2, 3) or not parts[0].isdigit() or \
                        (len(parts) == 3 and parts[2] != 'ui'):
                    raise ValueError(f'{path}:{number}: expected "layer folder [ui]"')
                rows.append((parts[1].split('/'), int(parts[0]), len(parts) == 3, parts[1]))
        return Table(rows)

    def folder_of(self, rel_path):
        """The table entry of a file (longest match) as (folder, layer, ui), or None."""
        segments = rel_path.split('/')[:-1]
        best = None
        for pattern, layer, ui, _ in self.rows:
            if len(pattern) > len(segments):
                continue
            if all(p == '*' or p == s for p, s in zip(pattern, segments)):
                folder = '/'.join(segments[:len(pattern)])
                if best is None or len(pattern) > best[3]:
                    best = (folder, layer, ui, len(pattern))
        return None if best is None else best[:3]


def is_test_file(rel_path):
    name = os.path.basename(rel_path)
    return name.endswith('_test.cpp') or ('test' in name and name.endswith('.h'))


def source_files(root):
    for base, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and d not in SKIP_DIRS
                         and not d.startswith('build'))
        for name in sorted(files):
            if name.endswith(SOURCE_EXTS):
                yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, '/')


def find_cycle(edges):
    """A cycle in the folder graph as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(root, table):
    problems = []
    edges = {}  # folder -> folders of the same layer it includes
    for rel in source_files(root):
        own = table.folder_of(rel)
        if own is None:
            problems.append(f'{rel}: folder not in the layer table')
            continue
        folder, layer, ui = own
        test_file = is_test_file(rel)
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE_RE.match(line)
                if not m:
                    continue
                kind, header = m.groups()
                where = f'{rel}:{number}'
                if kind == '<':
                    if not ui and QT_RE.match(header):
                        problems.append(f'{where}: Qt header <{header}> in headless {folder}')
                    continue
                if not os.path.isfile(os.path.join(root, header)):
                    continue  # a header beside the file or of a library, not a folder of ours
                target = table.folder_of(header)
                if target is None:
                    problems.append(f'{where}: "{header}" lies in a folder not in the layer table')
                    continue
                t_folder, t_layer, _ = target
                if t_folder == folder:
                    continue
                if test_file and t_folder == TEST_SUPPORT:
                    continue
                if t_layer > layer:
                    problems.append(f'{where}: {folder} (layer {layer}) includes "{header}" of '
                                    f'{t_folder} (layer {t_layer}), a higher layer')
                elif t_layer == layer:
                    edges.setdefault(folder, set()).add(t_folder)
    cycle = find_cycle(edges)
    if cycle:
        problems.append('folders of one layer include each other: ' + ' -> '.join(cycle))
    return problems


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    table_path = argv[2] if len(argv) == 3 else os.path.join(root, 'cmake', 'layers.txt')
    try:
        table = Table.read(table_path)
    except (OSError, ValueError) as e:
        print(e, file=sys.stderr)
        return 2
    problems = check(root, table)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
