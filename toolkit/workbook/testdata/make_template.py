"""Writes a report template with openpyxl for the workbook writer's template tests.

Usage: make_template.py OUT.xlsx
"""
import sys

import openpyxl
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "remark"
ws["A1"] = "通道信息"
ws["B1"] = 42
ws["C1"] = 2.5
ws["D1"] = True
ws["E1"] = "=B1*2"
ws["A2"] = "  two  spaces"
ws.merge_cells("A3:C4")
ws["A3"] = "merged head"
ws.column_dimensions["A"].width = 30
ws.row_dimensions[2].height = 33
ws["A1"].fill = PatternFill("solid", fgColor="FFE8DC")
ws["A1"].font = Font(name="宋体", size=12, bold=True, color="FF0000")
thin = Side(style="thin", color="C0C0C0")
ws["B1"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
ws["C1"].alignment = Alignment(horizontal="center", vertical="top")
ws["C1"].number_format = "0.000"
ws.freeze_panes = "B2"
second = wb.create_sheet("sheet2")
second["A1"] = "StepID1"
second["B1"] = "V1(V)"
wb.save(sys.argv[1])
