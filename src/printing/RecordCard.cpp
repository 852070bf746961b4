/*
 * Draws a card for each personnel record: heading, photo, ruled table of captions and values, and
 * a foot to sign on. cardLines fixes which fields share a line, and a caption doubles as the key
 * of its value in the record. paint measures all lines of a record first, because the photo cell
 * spans several of them, then draws line by line and turns the page where needed. Text goes
 * through TextSetter objects, which are flushed before each page change and at the end, while
 * shades, rules and photo go straight to the painter.
 */
#include "RecordCard.h"

#include "TextSetter.h"
#include "platform/Fonts.h"

#include <QImage>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal TextPoints = 10;
constexpr qreal CompanyPoints = 14;
constexpr qreal TitlePoints = 20;
constexpr int PhotoLines = 4;          ///< the first lines, which the photo stands beside
constexpr QSizeF PhotoBox{25, 35};     ///< a one-inch photo, in millimetres
const QColor CaptionShade(0xf0, 0xf0, 0xf0);

// The caption is printed and also looks up the value in CardRecord's values, so changing its
// wording here also changes the key.
CardField field(const char16_t *caption, int places = 1, bool multiLine = false)
{
    return {QString::fromUtf16(caption), places, multiLine};
}

/// One cell of a laid-out line: its caption and value rectangles' left edges and widths.
struct Cell {
    // Points into the static list of cardLines(), so it stays valid after cellsOf returns.
    const CardField *field;
    qreal left;
    qreal captionWidth;
    qreal valueWidth;
};
} // namespace

// Order matters: the first PhotoLines lines are the ones narrowed to make room for the photo. A
// multi-line field has to stand alone on its line, since paint splits a field over pages only when
// the line has a single cell.
const QList<QList<CardField>> &cardLines()
{
    static const QList<QList<CardField>> lines = {
        // 当前记录
        {field(u"隶属部门"), field(u"员工编号"), field(u"姓名")},
        // 基本档案
        {field(u"性别"), field(u"民族"), field(u"出生日期")},
        {field(u"年龄"), field(u"政治面貌"), field(u"身份证号")},
        {field(u"籍贯"), field(u"户口性质"), field(u"户口")},
        {field(u"邮编"), field(u"地址", 2)},
        {field(u"联系电话"), field(u"电子邮件"), field(u"学历")},
        {field(u"专业"), field(u"毕业院校", 2)},
        {field(u"外语水平"), field(u"外语语种"), field(u"电脑水平")},
        {field(u"特长", 3)},
        {field(u"个人简历", 3, true)},
        {field(u"备注", 3, true)},
        {field(u"配偶姓名"), field(u"配偶年龄"), field(u"配偶单位")},
        // 职员信息
        {field(u"入本单位日期"), field(u"离职日期"), field(u"离职类别")},
        {field(u"合同号"), field(u"合同终止日期"), field(u"合同签订日期")},
        {field(u"职务", 2), field(u"状态")},
        {field(u"职责", 3, true)},
        {field(u"行政级别"), field(u"何时工作"), field(u"工龄")},
        {field(u"银行名称"), field(u"银行帐号"), field(u"工资等级")},
        {field(u"社保证号"), field(u"暂住证号"), field(u"就业证号")},
        {field(u"医保证号"), field(u"养老保险号"), field(u"本单位工龄")},
    };
    return lines;
}

namespace {

/// A picture made ready for the card's box: at most 300 dpi of it, on white.
QImage forBox(QImage image, QSizeF boxMillimetres)
{
    if (image.isNull())
        return {};
    // The photo box of 25 by 35 mm allows 295 by 413 pixels. A picture of 1200 by 1600 is reduced
    // to 295 by 393, keeping its proportions; one that already fits is not enlarged.
    const QSize most = (boxMillimetres * 300 / 25.4).toSize();
    if (image.width() > most.width() || image.height() > most.height())
        image = image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Flattened after scaling, so that only the reduced picture has to be painted over white.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    return image;
}

} // namespace

QImage cardPhoto(const QString &path, QSizeF boxMillimetres)
{
    if (path.trimmed().isEmpty())
        return {};
    QImageReader reader(path.trimmed());
    // Applies the orientation stored in the picture file, which would otherwise be ignored.
    reader.setAutoTransform(true);
    // A file that cannot be read gives a null image, which forBox passes on and paint answers with
    // the placeholder.
    return forBox(reader.read(), boxMillimetres);
}

QImage cardPhoto(const CardRecord &record, QSizeF boxMillimetres)
{
    // The picture stored in the record comes first; when it is missing or cannot be decoded, the
    // file at photoPath is tried.
    if (!record.photo.isEmpty()) {
        QImage stored;
        if (stored.loadFromData(record.photo))
            return forBox(stored, boxMillimetres);
    }
    return cardPhoto(record.photoPath, boxMillimetres);
}

RecordCardReport::RecordCardReport(QList<CardRecord> records, QString company, QDate printed)
    : m_records(std::move(records)), m_company(std::move(company)), m_printed(printed)
{
}

QString RecordCardReport::fileTitle() const
{
    return PrintText::fileTitle(m_company, u"职工档案登记表"_s, m_printed);
}

bool RecordCardReport::paint(QPainter &painter, QPagedPaintDevice &device, const PrintProgress &progress)
{
    const auto mm = [&](qreal v) { return millimetres(device, v); };
    const qreal pageWidth = device.width();
    const qreal pageHeight = device.height();
    const qreal padX = mm(1.2);
    const qreal padY = mm(1.2);
    const qreal captionWidth = mm(25);
    const qreal photoWidth = mm(33);
    const qreal lowestLine = mm(9);
    const qreal lowestMultiLine = mm(22);
    TextSetter text(Fonts::song(), pixels(device, TextPoints));
    TextSetter companyFace(Fonts::song(), pixels(device, CompanyPoints));
    TextSetter titleFace(Fonts::song(), pixels(device, TitlePoints));
    const qreal lineHeight = text.lineHeight();
    // Keeps a gap of 10 mm between the table and the line of text at the foot.
    const qreal footerHeight = lineHeight + mm(10);
    const QPen rule(Qt::black, mm(0.25));
    const QString title = u"职工档案登记表"_s;
    const QString continued = u"职工档案登记表(续)"_s;

    // Progress counts records, not pages, so cancelling takes effect between two cards.
    ProgressSteps steps(progress, int(m_records.size()));
    if (!steps.start())
        return false;
    // Starts over, because the same report can be painted repeatedly, as the preview does.
    m_pageCount = 0;

    const auto flushText = [&] {
        // The pen may still be the one used for the rules.
        painter.setPen(Qt::black);
        text.flush(painter);
        companyFace.flush(painter);
        titleFace.flush(painter);
    };
    const auto newPage = [&] {
        // Flushed before the page is turned, so that text still held by the setters lands on the
        // page it was laid out for.
        flushText();
        // The painter already stands on the first page, so the device is asked for a new one only
        // from the second on.
        if (m_pageCount > 0 && !device.newPage())
            return false;
        ++m_pageCount;
        return true;
    };
    // Draws the text wrapped to the page width, each line centred by itself, and returns the y
    // below the last one, from which the caller goes on.
    const auto centred = [&](TextSetter &face, const QString &line, qreal y) {
        for (const TextLine &part : face.wrap(line, pageWidth)) {
            face.draw(painter, line, part, QPointF((pageWidth - face.lineWidth(line, part)) / 2, y + face.ascent()));
            y += face.lineHeight();
        }
        return y;
    };
    // The cells of line i: three places a line, the last field taking the places left over.
    const auto cellsOf = [&](int i) {
        const QList<CardField> &fields = cardLines().at(i);
        // Lines beside the photo share what is left of the width, so their places are narrower
        // than those further down.
        const qreal width = pageWidth - (i < PhotoLines ? photoWidth : 0);
        const qreal place = width / 3;
        QList<Cell> cells;
        int used = 0;
        for (qsizetype k = 0; k < fields.size(); ++k) {
            // On a table 180 mm wide a place is 60 mm. In the line of 邮编 and 地址 the first cell has
            // 25 mm of caption and 35 mm of value; the second starts at 60 mm, takes the other 2
            // places and has 120 - 25 = 95 mm of value.
            const int places = k + 1 == fields.size() ? 3 - used : fields[k].places;
            cells.append({&fields[k], used * place, captionWidth, places * place - captionWidth});
            used += places;
        }
        return cells;
    };

    for (const CardRecord &record : std::as_const(m_records)) {
        if (!newPage())
            return false;
        qreal y = centred(companyFace, m_company.trimmed(), 0);
        y = centred(titleFace, title, y + mm(1)) + mm(4);
        // The table has to end above this; the foot takes the rest of the page.
        const qreal bottom = pageHeight - footerHeight;
        const qreal tableTop = y;

        // Heights of the lines; the photo's lines share out what the box needs beyond them.
        const int lineCount = int(cardLines().size());
        QList<qreal> heights(lineCount, 0);
        qreal photoLinesHeight = 0;
        for (int i = 0; i < lineCount; ++i) {
            qreal height = lowestLine;
            for (const Cell &cell : cellsOf(i)) {
                const QString value = record.values.value(cell.field->caption);
                // The taller of caption and value decides, measured with the same widths as they
                // are drawn with below. The two have to stay alike, or text would run out of its
                // cell.
                const qsizetype lines = qMax(text.wrap(cell.field->caption, cell.captionWidth - 2 * padX).size(),
                                             text.wrap(value, cell.valueWidth - 2 * padX).size());
                height = qMax(height, lines * lineHeight + 2 * padY);
                if (cell.field->multiLine)
                    height = qMax(height, lowestMultiLine);
            }
            heights[i] = height;
            if (i < PhotoLines)
                photoLinesHeight += height;
        }
        const qreal photoNeeds = mm(PhotoBox.height() + 4);
        // The box needs 35 + 4 = 39 mm. Four lines at the lowest height of 9 mm make 36, so each
        // gets 0.75 mm more. Lines that are taller already stay as they are, and the photo cell
        // grows with them.
        if (photoLinesHeight < photoNeeds) {
            for (int i = 0; i < PhotoLines; ++i)
                heights[i] += (photoNeeds - photoLinesHeight) / PhotoLines;
            photoLinesHeight = photoNeeds;
        }

        // The photo in its box, centred in the cell beside the first lines.
        const QRectF photoCell(pageWidth - photoWidth, tableTop, photoWidth, photoLinesHeight);
        // Subtracting half the size from the centre of the cell gives the box's top left corner.
        const QRectF box(photoCell.center() - QPointF(mm(PhotoBox.width()), mm(PhotoBox.height())) / 2,
                         QSizeF(mm(PhotoBox.width()), mm(PhotoBox.height())));
        const QImage photo = cardPhoto(record, PhotoBox);
        if (!photo.isNull()) {
            // Fits the picture into the box without distorting it; a small one is enlarged here.
            QSizeF shown = QSizeF(photo.size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(box.center() - QPointF(shown.width(), shown.height()) / 2, shown), photo);
        } else {
            // Without a picture, the box gets a label centred in it for a photo to be stuck on.
            const QString empty = u"一寸照片"_s;
            const TextLine whole{0, empty.size()};
            text.draw(painter, empty, whole,
                      QPointF(box.center().x() - text.lineWidth(empty, whole) / 2,
                              box.center().y() - lineHeight / 2 + text.ascent()));
        }
        painter.setPen(rule);
        painter.drawRect(photoCell);
        painter.drawRect(box);

        // The ruled table, line by line; a multi-line field that reaches the foot goes on over
        // the next page, under the title marked as continued.
        for (int i = 0; i < lineCount; ++i) {
            const QList<Cell> cells = cellsOf(i);
            // A line that does not fit moves to the next page as a whole. A single multi-line
            // field is left out of this test because the loop below breaks it between its own
            // lines.
            if (y + heights[i] > bottom && !(cells.size() == 1 && cells[0].field->multiLine)) {
                if (!newPage())
                    return false;
                y = centred(companyFace, continued, 0) + mm(3);
            }
            if (cells.size() == 1 && cells[0].field->multiLine) {
                const Cell &cell = cells[0];
                const QString value = record.values.value(cell.field->caption);
                const QList<TextLine> lines = text.wrap(value, cell.valueWidth - 2 * padX);
                qsizetype first = 0;
                // Starts true so that the loop runs once even for an empty value, which still gets
                // its caption and frame.
                bool more = true;
                while (more) {
                    // Whole lines that fit above the foot: with 100 mm left, 2.4 mm of padding and
                    // lines of 5 mm, 97.6 / 5 gives 19.
                    int fit = int((bottom - y - 2 * padY) / lineHeight);
                    if (fit < 1) {
                        if (!newPage())
                            return false;
                        y = centred(companyFace, continued, 0) + mm(3);
                        fit = int((bottom - y - 2 * padY) / lineHeight);
                    }
                    const qsizetype count = qMin<qsizetype>(fit, lines.size() - first);
                    more = first + count < lines.size();
                    // A field drawn in one piece keeps the height measured above, with its
                    // minimum; a piece of a split one is as tall as its lines.
                    const qreal height = first == 0 && !more ? heights[i] : count * lineHeight + 2 * padY;
                    const QString &caption = cell.field->caption;
                    // The shade comes before the rules, because it would cover the inner half of a
                    // frame drawn earlier.
                    painter.fillRect(QRectF(cell.left, y, cell.captionWidth, height), CaptionShade);
                    qreal captionTop = y + padY;
                    // The caption is repeated on every piece, so a continued page still names its
                    // field.
                    for (const TextLine &part : text.wrap(caption, cell.captionWidth - 2 * padX)) {
                        text.draw(painter, caption, part, QPointF(cell.left + padX, captionTop + text.ascent()));
                        captionTop += lineHeight;
                    }
                    for (qsizetype k = 0; k < count; ++k)
                        text.draw(painter, value, lines[first + k],
                                  QPointF(cell.left + cell.captionWidth + padX,
                                          y + padY + k * lineHeight + text.ascent()));
                    painter.setPen(rule);
                    painter.drawRect(QRectF(cell.left, y, cell.captionWidth, height));
                    painter.drawRect(QRectF(cell.left + cell.captionWidth, y, cell.valueWidth, height));
                    first += count;
                    y += height;
                    if (more) {
                        if (!newPage())
                            return false;
                        y = centred(companyFace, continued, 0) + mm(3);
                    }
                }
                // y has already moved past the pieces, so the addition at the end of the loop must
                // be skipped.
                continue;
            }
            for (const Cell &cell : cells) {
                const QString &caption = cell.field->caption;
                const QString value = record.values.value(caption);
                painter.fillRect(QRectF(cell.left, y, cell.captionWidth, heights[i]), CaptionShade);
                qreal lineTop = y + padY;
                for (const TextLine &part : text.wrap(caption, cell.captionWidth - 2 * padX)) {
                    text.draw(painter, caption, part, QPointF(cell.left + padX, lineTop + text.ascent()));
                    lineTop += lineHeight;
                }
                lineTop = y + padY;
                for (const TextLine &part : text.wrap(value, cell.valueWidth - 2 * padX)) {
                    text.draw(painter, value, part,
                              QPointF(cell.left + cell.captionWidth + padX, lineTop + text.ascent()));
                    lineTop += lineHeight;
                }
                painter.setPen(rule);
                painter.drawRect(QRectF(cell.left, y, cell.captionWidth, heights[i]));
                painter.drawRect(QRectF(cell.left + cell.captionWidth, y, cell.valueWidth, heights[i]));
            }
            y += heights[i];
        }

        // The foot: the print date, and a line to sign on.
        const qreal footY = pageHeight - lineHeight;
        const QString date = PrintText::printDate(m_printed);
        text.draw(painter, date, {0, date.size()}, QPointF(0, footY + text.ascent()));
        const QString sign = u"签字："_s;
        const qreal signLine = mm(50);
        // The label ends where the 50 mm line begins, and the line ends at the right edge.
        const qreal signLeft = pageWidth - signLine - text.lineWidth(sign, {0, sign.size()});
        text.draw(painter, sign, {0, sign.size()}, QPointF(signLeft, footY + text.ascent()));
        painter.setPen(rule);
        painter.drawLine(QPointF(pageWidth - signLine, footY + lineHeight), QPointF(pageWidth, footY + lineHeight));
        if (!steps.advance())
            return false;
    }
    // newPage flushes only the page being left, so the last one needs this.
    flushText();
    return true;
}
