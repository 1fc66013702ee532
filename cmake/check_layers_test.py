#!/usr/bin/env python3
"""Tests of the layer check (check_layers.py): it must pass the tree as it is and fail on every
kind of include the table forbids. Usage: check_layers_test.py ROOT"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, 'check_layers.py')
ROOT = None


def run_checker(root):
    r = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def copy_sources(src, dst):
    """The tree's sources and the table, without build folders and version control."""
    def ignore(folder, names):
        return [n for n in names if n.startswith('.') or n.startswith('build') or n == 'corpus']
    shutil.copytree(src, dst, ignore=ignore)


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


class RealTree(unittest.TestCase):
    def test_the_tree_keeps_its_layers(self):
        rc, out = run_checker(ROOT)
        self.assertEqual(rc, 0, out)

    def test_a_planted_upward_include_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree = os.path.join(tmp, 'tree')
            copy_sources(ROOT, tree)
            # The base of common includes the log, the log includes the test-data files.
            for rel, header in (('common/crc32.cpp', 'logging/log_file.h'),
                                ('logging/log_file.cpp', 'program/data/data_cache.h')):
                with open(os.path.join(tree, rel), 'a', encoding='utf-8') as f:
                    f.write(f'\n#include "{header}"\n')
            rc, out = run_checker(tree)
            self.assertEqual(rc, 1, out)
            self.assertIn('common/crc32.cpp', out)
            self.assertIn('"logging/log_file.h" of logging (layer 2), a higher layer', out)
            self.assertIn('logging/log_file.cpp', out)
            self.assertIn('"program/data/data_cache.h"', out)


class SmallTrees(unittest.TestCase):
    """Each case: files of a small tree over the real table, and a text the report must hold
    (None: the check passes)."""
    CASES = [
        ('downward include', {'logging/a.cpp': '#include "common/b.h"\n', 'common/b.h': ''},
         None),
        ('own folder', {'common/a.cpp': '#include "common/b.h"\n', 'common/b.h': ''}, None),
        ('upward include', {'common/a.cpp': '#include "config/b.h"\n', 'config/b.h': ''},
         'common (layer 1) includes "config/b.h" of config (layer 4), a higher layer'),
        ('subfolder above its parent',
         {'common/a.cpp': '#include "records/b.h"\n', 'records/b.h': ''},
         'includes "records/b.h" of records (layer 4)'),
        ('one layer without cycle',
         {'program/data/a.cpp': '#include "program/settings/b.h"\n', 'program/settings/b.h': ''},
         None),
        ('one layer with a cycle',
         {'program/data/a.h': '#include "program/settings/b.h"\n',
          'program/settings/b.h': '#include "program/data/a.h"\n'},
         'folders of one layer include each other'),
        ('wildcard folders',
         {'toolkit/wnd/a.cpp': '#include "toolkit/b.h"\n#include <QWidget>\n', 'toolkit/b.h': ''},
         None),
        ('Qt in a headless folder', {'program/data/a.cpp': '#include <QString>\n'},
         'Qt header <QString> in headless program/data'),
        ('the database service calls its operations',
         {'dblib/service/a.cpp': '#include "dblib/query/b.h"\n#include "dblib/store/c.h"\n',
          'dblib/query/b.h': '#include "dblib/core/d.h"\n', 'dblib/store/c.h': '',
          'dblib/core/d.h': ''},
         None),
        ('a database query reaches up to the service',
         {'dblib/query/a.cpp': '#include "dblib/service/b.h"\n', 'dblib/service/b.h': ''},
         'dblib/query (layer 9) includes "dblib/service/b.h" of dblib/service (layer 11)'),
        ('a database store operation reaches up to the service',
         {'dblib/store/a.cpp': '#include "dblib/service/b.h"\n', 'dblib/service/b.h': ''},
         'dblib/store (layer 10) includes "dblib/service/b.h" of dblib/service (layer 11)'),
        ('the database context reaches up to its operations',
         {'dblib/core/a.cpp': '#include "dblib/query/b.h"\n', 'dblib/query/b.h': ''},
         'dblib/core (layer 8) includes "dblib/query/b.h" of dblib/query (layer 9)'),
        ('test fixtures for tests',
         {'common/a_test.cpp': '#include "tests/support/w.h"\n', 'tests/support/w.h': ''}, None),
        ('test fixtures outside tests',
         {'common/a.cpp': '#include "tests/support/w.h"\n', 'tests/support/w.h': ''},
         'includes "tests/support/w.h" of tests/support'),
        ('unknown folder', {'gadgets/a.cpp': ''}, 'gadgets/a.cpp: folder not in the layer table'),
    ]

    def test_cases(self):
        for name, files, expected in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tree:
                os.makedirs(os.path.join(tree, 'cmake'))
                shutil.copy(os.path.join(ROOT, 'cmake', 'layers.txt'), os.path.join(tree, 'cmake'))
                for rel, text in files.items():
                    write(tree, rel, text)
                rc, out = run_checker(tree)
                if expected is None:
                    self.assertEqual(rc, 0, out)
                else:
                    self.assertEqual(rc, 1, out)
                    self.assertIn(expected, out)


if __name__ == '__main__':
    ROOT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
