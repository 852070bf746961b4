#pragma once

// Workbooks written cell by cell with libxlsxwriter, as a spreadsheet program would save them.

#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtTest>

#include <xlsxwriter.h>

using WorkbookRows = QList<QVariantList>;

/// Writes rows of values as the first worksheet of a new workbook: text as strings, numbers,
/// truth values, dates as date cells; an invalid QVariant leaves the cell empty.
inline void writeWorkbook(const QString &path, const WorkbookRows &rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            switch (v.typeId()) {
            case QMetaType::QString:
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(sheet, lxw_row_t(r), lxw_col_t(c), v.toBool(), nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                lxw_datetime when = {d.year(), quint8(d.month()), quint8(d.day()), 0, 0, 0};
                worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &when, date);
                break;
            }
            default:
                break;
            }
        }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}
