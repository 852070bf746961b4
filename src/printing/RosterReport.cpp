/*
 * Prints a table model as a ruled roster over as many A4 pages as it needs. Measuring comes first:
 * the widths of the texts decide the orientation, whether the choice of columns is refused, and
 * the size of the face. paint then fixes the column widths, cuts the rows into fragments of whole
 * lines, assigns these to pages, and only then draws, because each page's foot names the total.
 * Measuring, paging and drawing each read the cells from the model again, so the model must not
 * change during a paint.
 */
#include "RosterReport.h"

#include "TextSetter.h"
#include "platform/Fonts.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QPdfWriter>
#include <QPagedPaintDevice>
#include <QPainter>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal BasePoints = 9;
constexpr qreal SmallestPoints = 8; // the smallest face a roster is read at
constexpr qreal TitlePoints = 16;
constexpr qreal InfoPoints = 10;
} // namespace

RosterReport::RosterReport(const QAbstractItemModel &model, QList<int> columns, QString company, QString scope,
                           QDate printed)
    : m_model(model), m_columns(std::move(columns)), m_company(std::move(company)), m_scope(std::move(scope)),
      m_printed(printed)
{
}

QString RosterReport::title() const
{
    return m_company.trimmed() + u"人员花名册"_s;
}

QString RosterReport::fileTitle() const
{
    return PrintText::fileTitle(m_company, u"人员花名册"_s, m_printed);
}

// column is a place in m_columns, not a column of the model. The row number is the row's position
// in the model plus one, so it runs on across pages.
QString RosterReport::cell(int row, int column) const
{
    if (m_columns.at(column) == RowNumber)
        return QString::number(row + 1);
    return m_model.data(m_model.index(row, m_columns.at(column))).toString();
}

QString RosterReport::header(int column) const
{
    if (m_columns.at(column) == RowNumber)
        return u"序号"_s;
    return m_model.headerData(m_columns.at(column), Qt::Horizontal).toString();
}

void RosterReport::setColumns(QList<int> columns)
{
    m_columns = std::move(columns);
    // The cached orientation was measured for the old columns; the next call to orientation()
    // measures again.
    m_orientation.reset();
}

int RosterReport::linesOf(TextSetter &setter, int row, const QList<qreal> &widths)
{
    // Starts at one so that a row of empty cells still has a height and gets its fragment in
    // paint.
    qsizetype lines = 1;
    for (int c = 0; c < m_columns.size(); ++c)
        lines = qMax(lines, setter.wrap(cell(row, c), widths.at(c)).size());
    return int(lines);
}

// Gathers the widths at the base size; paint scales them to the face it settles on. With steps
// given, each row counts as one step, and a cancelled result is only partly filled, so the caller
// must test cancelled before using the widths.
RosterReport::Measure RosterReport::measure(const QPaintDevice &device, ProgressSteps *steps)
{
    const int rows = m_model.rowCount();
    const int columns = int(m_columns.size());
    const qreal padX = millimetres(device, 0.5);
    Measure m;
    // The padding on both sides of each column is taken off first. Portrait A4 has 186 mm between
    // its margins, so ten columns with 1 mm of padding each leave 176 mm for text.
    m.textWidth = device.width() - columns * 2 * padX;
    // Natural and minimum widths of every column at the base size, header included.
    TextSetter measure(Fonts::song(), pixels(device, BasePoints));
    m.natural = QList<qreal>(columns, 0);
    m.minimum = QList<qreal>(columns, 0);
    m.typical = QList<qreal>(columns, 0); // the mean width of the column's texts
    for (int c = 0; c < columns; ++c) {
        m.natural[c] = measure.naturalWidth(header(c));
        m.minimum[c] = measure.minimumWidth(header(c));
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString text = cell(r, c);
            const qreal width = measure.naturalWidth(text);
            m.natural[c] = qMax(m.natural[c], width);
            // Adds up to the mean over all rows, without the header. Texts 10, 10 and 100 wide
            // give 40, while the natural width is 100, so one long text does not claim a wide
            // column for itself.
            m.typical[c] += width / qMax(rows, 1);
            // A text no wider than the column's longest word has no longer word.
            if (width > m.minimum[c])
                m.minimum[c] = qMax(m.minimum[c], measure.minimumWidth(text));
        }
        if (steps && !steps->advance()) {
            m.cancelled = true;
            return m;
        }
    }
    // A column's comfortable width: its text, or a dozen characters of a longer one. A word
    // longer than the column's fair share of the page breaks inside.
    const qreal comfortableMost = measure.naturalWidth(u"汉"_s) * 12;
    m.comfortable = QList<qreal>(columns, 0);
    for (int c = 0; c < columns; ++c) {
        // The fair share is at most a quarter of the text width, even with fewer than four
        // columns, and a tenth with ten. The cap keeps one very long word from taking the page
        // from the other columns.
        m.minimum[c] = qMin(m.minimum[c], m.textWidth / qMax(columns, 4));
        m.comfortable[c] = qMax(m.minimum[c], qMin(m.natural[c], comfortableMost));
        m.sumNatural += m.natural[c];
        m.sumComfortable += m.comfortable[c];
        m.sumMinimum += m.minimum[c];
    }
    return m;
}

namespace {

/// A4 with the report's margins, for measuring without painting.
std::unique_ptr<QPdfWriter> pageOf(QBuffer &buffer, QPageLayout::Orientation orientation)
{
    // The writer works on this buffer, so the buffer must outlive it; the callers declare it first
    // for that reason. The page size and margins match those of setUpPage, so what is measured
    // here holds for the page that is painted.
    buffer.open(QIODevice::WriteOnly);
    auto writer = std::make_unique<QPdfWriter>(&buffer);
    writer->setResolution(1200);
    writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    return writer;
}

} // namespace

QPageLayout::Orientation RosterReport::orientation() const
{
    // Measured on the first call and kept until setColumns, since measuring reads every cell. The
    // cast is needed because measure is not const, though it changes no member.
    if (!m_orientation) {
        // Portrait while every column has its comfortable width at the base size across it.
        QBuffer buffer;
        const auto page = pageOf(buffer, QPageLayout::Portrait);
        const Measure m = const_cast<RosterReport *>(this)->measure(*page, nullptr);
        m_orientation = m.sumComfortable <= m.textWidth ? QPageLayout::Portrait : QPageLayout::Landscape;
    }
    return *m_orientation;
}

QString RosterReport::refusal() const
{
    QBuffer buffer;
    const auto page = pageOf(buffer, QPageLayout::Landscape);
    const Measure m = const_cast<RosterReport *>(this)->measure(*page, nullptr);
    // The ratio is taken between whole pixels, as paint does it: at 1200 dpi 8 points are 133
    // pixels and 9 points 150, about 0.887. Twelve columns leave 261 mm of text width in
    // landscape, so comfortable widths of up to about 294 mm in sum are accepted.
    const qreal smallest = qreal(pixels(*page, SmallestPoints)) / pixels(*page, BasePoints);
    if (m.sumComfortable * smallest <= m.textWidth)
        return {};
    return u"所选的%1列在横放的A4纸上也排不下(字号不能小于%2磅),请减少列数。"_s.arg(m_columns.size()).arg(SmallestPoints);
}

bool RosterReport::paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress)
{
    const qreal pageWidth = device.width();
    const qreal pageHeight = device.height();
    const qreal padX = millimetres(device, 0.5);
    const qreal padY = millimetres(device, 0.5);
    const int rows = m_model.rowCount();
    const int columns = int(m_columns.size());
    // One step per row for measuring, one for paging and one per fragment drawn. Split rows give
    // more fragments than rows; ProgressSteps caps the number it reports at the total.
    ProgressSteps steps(progress, rows * 3 + 1);
    if (!steps.start())
        return false;
    const Measure measured = measure(device, &steps);
    if (measured.cancelled)
        return false;
    const QList<qreal> &natural = measured.natural;
    const QList<qreal> &minimum = measured.minimum;
    const QList<qreal> &typical = measured.typical;
    const QList<qreal> &comfortable = measured.comfortable;
    const qreal sumNatural = measured.sumNatural;
    const qreal sumComfortable = measured.sumComfortable;
    const qreal sumMinimum = measured.sumMinimum;
    const qreal textWidth = measured.textWidth;
    const int basePixels = pixels(device, BasePoints);

    // The face shrinks until every column has its comfortable width, down to the smallest
    // legible face; what is still too wide wraps. A column never gets less than its longest word
    // (up to its fair share of the page).
    int bodyPixels = basePixels;
    for (m_points = BasePoints; m_points > SmallestPoints; m_points -= 0.5) {
        bodyPixels = pixels(device, m_points);
        if (sumComfortable * bodyPixels / basePixels <= textWidth)
            break;
    }
    // Needed when no larger size fitted: the loop tries 9 and 8.5 points and ends at 8 without
    // working out its pixels.
    bodyPixels = pixels(device, m_points);
    const qreal scale = qreal(bodyPixels) / basePixels;
    const qreal wantNatural = sumNatural * scale;
    const qreal wantComfortable = sumComfortable * scale;
    const qreal wantMinimum = sumMinimum * scale;
    QList<qreal> widths(columns, 0);
    // Whatever the case, the widths are meant to fill the text width. Natural widths of 40 and 60
    // in a room of 200 are stretched to 80 and 120. If only the comfortable widths fit, the rest
    // goes to the columns that hold longer texts: with natural widths 50 and 300, comfortable 50
    // and 120, the spare 30 all goes to the second, giving 50 and 150. The -1 marks widths the
    // next block sets.
    for (int c = 0; c < columns; ++c) {
        if (wantNatural <= 0)
            widths[c] = textWidth / columns;
        else if (wantNatural <= textWidth)
            widths[c] = natural[c] * scale * textWidth / wantNatural;
        else if (wantComfortable <= textWidth)
            widths[c] = comfortable[c] * scale
                + (textWidth - wantComfortable) * (natural[c] - comfortable[c]) * scale / (wantNatural - wantComfortable);
        else
            widths[c] = -1;
    }
    if (wantComfortable > textWidth && wantMinimum <= textWidth) {
        // Crowded: each column's share follows its mean text width, which keeps the rows
        // lowest; a column never below its longest word.
        QList<bool> floored(columns, false);
        // Flooring a column takes room from the others and may push another below its minimum,
        // hence the repeated passes. With a room of 100, minimums 30, 10, 10 and means 10, 60, 60,
        // the first pass gives 20, 40, 40 and floors the first column; the second gives 30, 35,
        // 35.
        for (int pass = 0; pass < 4; ++pass) {
            qreal room = textWidth;
            qreal shares = 0;
            for (int c = 0; c < columns; ++c) {
                if (floored[c])
                    room -= minimum[c] * scale;
                else
                    shares += qMax(typical[c], minimum[c]);
            }
            for (int c = 0; c < columns; ++c) {
                if (floored[c])
                    widths[c] = minimum[c] * scale;
                else
                    widths[c] = shares > 0 ? room * qMax(typical[c], minimum[c]) / shares : 0;
                if (widths[c] < minimum[c] * scale)
                    floored[c] = true;
            }
        }
        for (int c = 0; c < columns; ++c)
            widths[c] = qMax(widths[c], minimum[c] * scale);
    } else if (wantMinimum > textWidth) {
        for (int c = 0; c < columns; ++c)
            widths[c] = textWidth * minimum[c] / sumMinimum;
    }

    TextSetter body(Fonts::song(), bodyPixels);
    TextSetter titleFace(Fonts::song(), pixels(device, TitlePoints));
    TextSetter info(Fonts::song(), pixels(device, InfoPoints));
    const qreal lineHeight = body.lineHeight();
    qsizetype headerLines = 1;
    for (int c = 0; c < columns; ++c)
        headerLines = qMax(headerLines, body.wrap(header(c), widths[c]).size());
    const qreal headerHeight = headerLines * lineHeight + 2 * padY;
    const QString titleText = title();
    const QList<TextLine> titleLines = titleFace.wrap(titleText, pageWidth);
    // Must equal what the first page draws above its table, including the gaps of 2 and 1.5 mm, or
    // the rows counted for that page would not match the space they get.
    const qreal titleBlock = titleLines.size() * titleFace.lineHeight() + millimetres(device, 2) + info.lineHeight()
        + millimetres(device, 1.5);
    const qreal footerHeight = info.lineHeight() + millimetres(device, 3);

    // Pages: which lines of which rows each holds.
    QList<Fragment> fragments;
    // Each entry is the index of a page's first fragment. The initial 0 gives a roster without
    // rows one page, with its title and column headings.
    QList<qsizetype> pageStarts{0};
    const qreal fullRoom = pageHeight - headerHeight - footerHeight;
    qreal room = fullRoom - titleBlock;
    bool pageHasRows = false;
    const int linesPerPage = qMax(1, int((fullRoom - 2 * padY) / lineHeight));
    m_metrics = {lineHeight, 2 * padY, room, fullRoom};
    for (int r = 0; r < rows; ++r) {
        int lines = linesOf(body, r, widths);
        int first = 0;
        // If 10 lines are left and a full page holds 49, a row of 12 lines moves whole to the next
        // page, while a row of 60 is split into 10, 49 and 1.
        while (lines > 0) {
            // Rows that exactly fill the room fit: a rounding error of the sums must not push
            // the last of them onto a page of its own.
            const int fit = int((room - 2 * padY) / lineHeight + 1e-6);
            if (lines <= fit) {
                fragments.append({r, first, lines});
                room -= lines * lineHeight + 2 * padY;
                pageHasRows = true;
                break;
            }
            // A row that fits a page of its own starts on the next one; a taller one is split.
            if (pageHasRows && (lines <= linesPerPage || fit < 1)) {
                pageStarts.append(fragments.size());
                room = fullRoom;
                pageHasRows = false;
                continue;
            }
            // At least one line is placed even where none fits, so the loop always comes to an
            // end.
            const int part = qMax(fit, 1);
            fragments.append({r, first, part});
            first += part;
            lines -= part;
            pageStarts.append(fragments.size());
            room = fullRoom;
            pageHasRows = false;
        }
        // Nothing has been painted up to here, so a cancel during measuring or paging leaves the
        // page untouched.
        if (!steps.advance())
            return false;
    }
    m_pageCount = int(pageStarts.size());

    // One more edge than there are columns: the last is the right side of the table.
    QList<qreal> lefts(columns + 1, 0);
    for (int c = 0; c < columns; ++c)
        lefts[c + 1] = lefts[c] + widths[c] + 2 * padX;
    const QPen rule(Qt::black, millimetres(device, 0.2));
    const auto drawCell = [&](const QString &text, int c, qreal top, int firstLine, int lineCount) {
        const QList<TextLine> lines = body.wrap(text, widths[c]);
        for (int k = 0; k < lineCount && firstLine + k < lines.size(); ++k)
            body.draw(painter, text, lines[firstLine + k],
                      QPointF(lefts[c] + padX, top + padY + k * lineHeight + body.ascent()));
    };
    const auto flushText = [&] {
        painter.setPen(Qt::black);
        body.flush(painter);
        titleFace.flush(painter);
        info.flush(painter);
    };

    for (int page = 0; page < m_pageCount; ++page) {
        if (page > 0) {
            // The finished page's text is flushed before the device moves on; the last page gets
            // its flush after the loop. A device that cannot start a page ends the paint with
            // false, as a cancel does.
            flushText();
            if (!device.newPage())
                return false;
        }
        qreal y = 0;
        if (page == 0) {
            for (const TextLine &line : titleLines) {
                const qreal width = titleFace.lineWidth(titleText, line);
                titleFace.draw(painter, titleText, line,
                               QPointF((pageWidth - width) / 2, y + titleFace.ascent()));
                y += titleFace.lineHeight();
            }
            y += millimetres(device, 2);
            const QString scope = u"范围："_s + m_scope;
            info.draw(painter, scope, {0, scope.size()}, QPointF(0, y + info.ascent()));
            const QString date = PrintText::printDate(m_printed);
            info.draw(painter, date, {0, date.size()},
                      QPointF(pageWidth - info.lineWidth(date, {0, date.size()}), y + info.ascent()));
            y += info.lineHeight() + millimetres(device, 1.5);
        }
        const qreal top = y;
        // The grey goes down before the rules and the flushed text, so that it covers neither.
        painter.fillRect(QRectF(0, top, lefts[columns], headerHeight), QColor(0xe8, 0xe8, 0xe8));
        for (int c = 0; c < columns; ++c)
            drawCell(header(c), c, top, 0, int(headerLines));
        y += headerHeight;
        // Heights of the horizontal rules: the top of the header, its bottom, then the bottom of
        // each fragment. The vertical rules end at the last of them, so a short page's table
        // closes under its last row.
        QList<qreal> bottoms{top, y};
        const qsizetype end = page + 1 < m_pageCount ? pageStarts[page + 1] : fragments.size();
        for (qsizetype f = pageStarts[page]; f < end; ++f) {
            const Fragment &fragment = fragments[f];
            for (int c = 0; c < columns; ++c)
                drawCell(cell(fragment.row, c), c, y, fragment.firstLine, fragment.lines);
            y += fragment.lines * lineHeight + 2 * padY;
            bottoms.append(y);
            if (!steps.advance())
                return false;
        }
        painter.setPen(rule);
        for (const qreal b : std::as_const(bottoms))
            painter.drawLine(QPointF(0, b), QPointF(lefts[columns], b));
        for (const qreal x : std::as_const(lefts))
            painter.drawLine(QPointF(x, top), QPointF(x, y));

        const QString number = u"第 "_s + QString::number(page + 1) + u" 页 共 "_s + QString::number(m_pageCount)
            + u" 页"_s;
        const qreal numberWidth = info.lineWidth(number, {0, number.size()});
        info.draw(painter, number, {0, number.size()},
                  QPointF((pageWidth - numberWidth) / 2, pageHeight - info.lineHeight() + info.ascent()));
    }
    flushText();
    return true;
}
