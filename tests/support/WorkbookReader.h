#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/// A workbook as an independent reader (openpyxl, run by Debian's own python) sees it.
/// Built with HV_READ_WORKBOOK_SCRIPT naming tests/exchange/read_workbook.py.
struct ReadCell {
    QString type; ///< "text", "number", "date" or "bool"
    QVariant value;
    QString format;
    QString decoded; ///< a text cell's text as spreadsheet programs show it (_xHHHH_ decoded)
    QString fill;    ///< the fill colour as ARGB ("FFFFFF00"), empty for none
};

struct ReadWorkbook {
    int sheets = 0;
    /// Rows from row 1 on; an empty cell is nullopt.
    QList<QList<std::optional<ReadCell>>> rows;
    QString error; ///< what the reader said when it failed; empty on success

    std::optional<ReadCell> cell(int row, int column) const
    {
        if (row < 1 || row > rows.size() || column < 1 || column > rows.at(row - 1).size())
            return std::nullopt;
        return rows.at(row - 1).at(column - 1);
    }
    /// The cell's value as text ("" for an empty cell); a date as its ISO text.
    QString text(int row, int column) const
    {
        const auto c = cell(row, column);
        return c ? c->value.toString() : QString();
    }
    QString type(int row, int column) const
    {
        const auto c = cell(row, column);
        return c ? c->type : QString();
    }
    /// One row's texts, trailing empty cells dropped.
    QStringList rowTexts(int row) const
    {
        QStringList texts;
        if (row >= 1 && row <= rows.size())
            for (int c = 1; c <= rows.at(row - 1).size(); ++c)
                texts << text(row, c);
        while (!texts.isEmpty() && texts.constLast().isEmpty())
            texts.removeLast();
        return texts;
    }
};

inline ReadWorkbook readWorkbook(const QString &path)
{
    ReadWorkbook book;
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HV_READ_WORKBOOK_SCRIPT), path});
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        book.error = QString::fromUtf8(reader.readAllStandardError()) + reader.errorString();
        return book;
    }
    const QJsonObject root = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    book.sheets = root.value(u"sheets").toInt();
    for (const QJsonValue &rowValue : root.value(u"rows").toArray()) {
        QList<std::optional<ReadCell>> row;
        for (const QJsonValue &cellValue : rowValue.toArray()) {
            if (cellValue.isNull()) {
                row.append(std::nullopt);
                continue;
            }
            const QJsonObject c = cellValue.toObject();
            row.append(ReadCell{c.value(u"type").toString(), c.value(u"value").toVariant(),
                                c.value(u"format").toString(), c.value(u"decoded").toString(),
                                c.value(u"fill").toString()});
        }
        book.rows.append(row);
    }
    return book;
}

/// Each row's cell texts from row 2 on (the rows under the heading), trailing empty cells dropped.
inline QList<QStringList> bodyRows(const ReadWorkbook &book)
{
    QList<QStringList> rows;
    for (int r = 2; r <= book.rows.size(); ++r)
        rows << book.rowTexts(r);
    return rows;
}
