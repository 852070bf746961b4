#!/usr/bin/python3
# Makes the workbooks of the import tests: each .xlsx here is saved by openpyxl and then by
# LibreOffice (headless) as .xlsx and as .xls, so that a pair holds the same cells.
#   cd tests/exchange/data && /usr/bin/python3 make_fixtures.py
# The roster's numbers fit in 15 digits, or (its 身份证号) stand as a spreadsheet rounds one.
import datetime, os, shutil, subprocess, tempfile
import openpyxl

def roster(ws):
    ws.title = "名册"
    ws.append(["2023年离退休人员名册"])
    ws.append(["工号", "名字", "部门", "出生年月", "身份证号码", "电话", "银行卡号", "备注"])
    ws.append(["A001", "张三", "销售部", datetime.date(1960, 3, 15), "110105196003150012", 13800138000,
               622202020011223, "退休返聘"])
    ws.append(["A002", "李四", "销售部", datetime.date(1958, 11, 2), None, "010-88886666", None, None])
    ws.append([1003, "王五", "后勤部", datetime.date(1962, 1, 31), 1.1010519500315e17, None, 95588, None])
    ws.append(["A004", "赵六", "销售部", datetime.datetime(1961, 7, 1, 8, 30), None, None, 1.5, "半日"])
    for row in ws.iter_rows(min_row=3, min_col=4, max_col=4):
        for c in row:
            c.number_format = "yyyy-mm-dd"
    ws["D6"].number_format = "yyyy-mm-dd hh:mm"

def sheets(wb):
    notes = wb.active
    notes.title = "说明"
    notes.append(["本工作簿由人事科整理"])
    notes.append(["在职、退休分表"])
    working = wb.create_sheet("在职")
    working.append(["员工编号", "姓名", "隶属部门"])
    working.append(["B001", "孙七", "销售部"])
    retired = wb.create_sheet("退休")
    retired.append(["员工编号", "姓名", "隶属部门", "银行帐号"])
    retired.append(["C001", "周八", "销售部", 6222020200112233])

out = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp()
env = dict(os.environ, HOME=work)
for name, fill in (("roster", roster), ("sheets", sheets)):
    wb = openpyxl.Workbook()
    fill(wb.active) if fill is roster else fill(wb)
    source = os.path.join(work, name + ".xlsx")
    wb.save(source)
    for kind in ("xls", "xlsx"):
        subprocess.run(["soffice", "--headless", "--convert-to", kind, "--outdir", os.path.join(work, "out"), source],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "out", name + "." + kind), os.path.join(out, name + "." + kind))
shutil.rmtree(work)
