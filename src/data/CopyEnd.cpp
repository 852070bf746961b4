/*
 * Decides whether a cell can be stored in a destination column without changing, and throws an
 * error naming the table, row and column when it cannot. checkCell settles the kinds one after
 * another, returning once a cell is accepted, and text goes through the most tests. Each refusal
 * goes through refuseCell, which never returns, so later steps can rely on the earlier tests
 * having passed.
 */
#include "data/CopyEnd.h"

#include "core/Value.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString kindText(Cell::Type type)
{
    switch (type) {
    case Cell::Integer: return u"整数"_s;
    case Cell::Real: return u"小数"_s;
    case Cell::Text: return u"文本"_s;
    case Cell::Blob: return u"二进制数据"_s;
    case Cell::Null: break;
    }
    return u"空值"_s;
}

} // namespace

void refuseCell(ErrorNumber number, const QString &table, qint64 row, const QString &column, const QString &why)
{
    // The column and the reason go in through one arg call, so a "%4" inside the column's name is
    // not taken for a placeholder.
    throw RuntimeError(number, u"不能原样复制：表“%1”行号 %2 的“%3”%4"_s.arg(table).arg(row).arg(column, why));
}

static bool isIsoDate(const QByteArray &text)
{
    static const QRegularExpression form(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    const QString s = QString::fromLatin1(text);
    // The pattern fixes the digit counts and QDate checks the calendar: 2023-02-30 has the right
    // form but is refused.
    return form.match(s).hasMatch() && QDate::fromString(s, u"yyyy-MM-dd"_s).isValid();
}

/// Raises unless column can hold cell exactly.
void checkCell(const QString &table, qint64 row, const Column &column, const Cell &cell)
{
    // NULL fits every column; a file's column other than a date keeps any value as it is.
    if (cell.type == Cell::Null || column.kind == Column::Any)
        return;
    // Integers and finite reals are accepted here, while text goes on to the encoding and width
    // tests below. JSON has no infinity, so a real such as 1e999, which overflows on conversion,
    // is refused.
    if (column.kind == Column::Json) {
        if (cell.type == Cell::Blob)
            refuseCell(ErrTypeMismatch, table, row, column.shown, u"是%1，目标的列是 %2。"_s.arg(kindText(cell.type), column.typeName));
        if (cell.type == Cell::Real && !std::isfinite(cell.bytes.toDouble()))
            refuseCell(ErrTypeMismatch, table, row, column.shown, u"是无穷大，目标的列是 %1。"_s.arg(column.typeName));
        if (cell.type != Cell::Text)
            return;
    }
    if (column.kind == Column::Bytes) {
        if (cell.type != Cell::Blob)
            refuseCell(ErrTypeMismatch, table, row, column.shown, u"是%1，目标的列是 %2。"_s.arg(kindText(cell.type), column.typeName));
        return;
    }
    // The cell's stored type counts, not its value: a real 3.0 does not fit an integer column.
    const bool wanted = (column.kind == Column::Integer && cell.type == Cell::Integer)
        || ((column.kind == Column::Text || column.kind == Column::Date || column.kind == Column::Json)
            && cell.type == Cell::Text);
    if (!wanted)
        refuseCell(ErrTypeMismatch, table, row, column.shown, u"是%1，目标的列是 %2。"_s.arg(kindText(cell.type), column.typeName));
    if (column.kind == Column::Integer) {
        // Both limits are inclusive: with a max of 255, 255 passes and 256 is refused.
        if (cell.integer < column.min || cell.integer > column.max)
            refuseCell(ErrFieldTooSmall, table, row, column.shown, u"超出目标的列（%1）的范围。"_s.arg(column.typeName));
        return;
    }
    const QString text = QString::fromUtf8(cell.bytes);
    // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different bytes and
    // reveals them. A zero byte survives that round trip and needs its own test.
    if (cell.bytes.contains('\0') || text.toUtf8() != cell.bytes)
        refuseCell(ErrTypeMismatch, table, row, column.shown, u"含有空字符或无效的 UTF-8 文本。"_s);
    if (column.kind == Column::Date) {
        if (!isIsoDate(cell.bytes))
            refuseCell(ErrTypeMismatch, table, row, column.shown, u"不是 yyyy-MM-dd 形式的日期。"_s);
        return;
    }
    const qsizetype length = Value::characterCount(text);
    // The length is counted on the decoded text, not in bytes, and a width of 0 means no limit.
    if (column.width > 0 && length > column.width)
        refuseCell(ErrFieldTooSmall, table, row, column.shown,
               u"有 %1 个字符，目标的列最多 %2 个字符。"_s.arg(length).arg(column.width));
}

