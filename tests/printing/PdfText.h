#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtTest>

/// Reads PDFs back with poppler-utils.
namespace PdfText {

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The text of page (from 1) or of every page, laid out as printed (pdftotext -layout).
inline QString text(const QString &pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

inline int pages(const QString &pdf)
{
    const QRegularExpression line(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto match = line.match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

/// The images pdfimages -list names (its two heading lines left out).
inline int images(const QString &pdf)
{
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(u'\n', Qt::SkipEmptyParts);
    return int(lines.size()) - 2;
}

/// The height in points of the smallest word box on the pages (pdftotext -bbox): the size of
/// the smallest face the text was set in, give or take the face's own line gap.
inline double smallestFontPoints(const QString &pdf)
{
    const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral("<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" yMax=\"([^\"]+)\""));
    double smallest = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto match = it.next();
        const double height = match.captured(2).toDouble() - match.captured(1).toDouble();
        if (smallest == 0 || height < smallest)
            smallest = height;
    }
    return smallest;
}

/// text without any blank or line break: what is left of a wrapped text once its breaks go.
inline QString squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s+")));
    return text;
}

} // namespace PdfText
