// The text of Qt's PDFs completed: characters beyond the basic plane read back, the bytes Qt
// wrote kept in front of the update, and a file the update cannot read left as it was.
#include "PdfText.h"
#include "support/TestMain.h"

#include "platform/Fonts.h"
#include "printing/PdfTextLayer.h"
#include "printing/Report.h"
#include "printing/TextSetter.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

/// Sets the lines as the printing code sets text, each on a line of its own of an A4 page.
void writeLines(const QString &path, const QStringList &lines)
{
    // The painter ends when this function returns, which finishes the PDF, so callers can read the
    // file straight away.
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    TextSetter setter(Fonts::song(), pixels(writer, 12));
    // y is the top of a line, and adding the ascent gives the baseline to draw on. Three lines
    // have their tops at 1, 3 and 5 line heights, so the gaps keep them apart when read back.
    qreal y = setter.lineHeight();
    for (const QString &line : lines) {
        setter.draw(painter, line, {0, line.size()}, QPointF(0, y + setter.ascent()));
        y += setter.lineHeight() * 2;
    }
    setter.flush(painter);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    // The file is closed on return, so the bytes are on disk for the next reader. A failing
    // QVERIFY leaves this helper only; the calling test records the failure and runs on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

/// The lines pdftotext reads, without their blanks.
QStringList readLines(const QString &pdf)
{
    // The form feed pdftotext puts after a page counts as blank too, so it adds no line to the
    // result.
    QStringList lines;
    for (const QString &line : PdfText::text(pdf).split(u'\n'))
        if (!PdfText::squeezed(line).isEmpty())
            lines.append(PdfText::squeezed(line));
    return lines;
}

QStringList squeezed(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out.append(PdfText::squeezed(line));
    return out;
}

/// The text without its characters beyond the basic plane.
QString basicPlane(const QString &text)
{
    // Such a character is stored as two surrogate QChars and both are dropped: 𠮷野家 becomes 野家.
    QString out;
    for (const QChar c : text)
        if (!c.isSurrogate())
            out.append(c);
    return out;
}

} // namespace

// In both tests the layer is made before the drawing, because it collects notes while text is
// drawn, and complete() runs once the file is written. The first test expects true and a longer
// file, the second false and unchanged bytes.
class tst_PdfTextLayer : public QObject {
    Q_OBJECT
private slots:
    void charactersBeyondTheBasicPlaneReadBack_data();
    void charactersBeyondTheBasicPlaneReadBack();
    void fileLeftAsItWas_data();
    void fileLeftAsItWas();
};

void tst_PdfTextLayer::charactersBeyondTheBasicPlaneReadBack_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a name") << QStringList{u"𠮷野家"_s};
    QTest::newRow("an emoji") << QStringList{u"杭州市西湖路1号😀"_s};
    QTest::newRow("several in two faces") << QStringList{u"𠮷野家 𩸽"_s, u"𠀋𡈽 😀🎉"_s, u"王𠮷"_s};
}

void tst_PdfTextLayer::charactersBeyondTheBasicPlaneReadBack()
{
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"t.pdf"_s);
    PdfTextLayer layer;
    writeLines(pdf, lines);
    // Read before complete() changes the file, to be compared with the front of the completed one.
    const QByteArray written = contents(pdf);
    // Qt's own text leaves them out.
    QCOMPARE(PdfText::squeezed(PdfText::text(pdf)), PdfText::squeezed(basicPlane(lines.join(u'\n'))));

    QVERIFY(layer.complete(pdf));
    const QByteArray completed = contents(pdf);
    QVERIFY(completed.size() > written.size());
    QCOMPARE(completed.left(written.size()), written);
    // Compared line by line and in order, so an added character must come back in its own place:
    // 𠮷野家, not 野家 with the 𠮷 elsewhere.
    QCOMPARE(readLines(pdf), squeezed(lines));
    QCOMPARE(PdfText::pages(pdf), 1);
    // A page that no longer renders gives a null image, for which ink() returns 0, so this also
    // checks that the completed file can still be drawn.
    QVERIFY(PdfText::ink(PdfText::firstPage(pdf)) > 0);
}

void tst_PdfTextLayer::fileLeftAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("nothing beyond the basic plane") << u"basic"_s;
    QTest::newRow("the glyph drawn is not the character noted") << u"other"_s;
    QTest::newRow("already completed") << u"twice"_s;
    QTest::newRow("cut short") << u"cut"_s;
    QTest::newRow("no PDF") << u"text"_s;
}

void tst_PdfTextLayer::fileLeftAsItWas()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"t.pdf"_s);
    PdfTextLayer layer;
    if (file == u"basic"_s) {
        // The tick is a character of the basic plane, so nothing here needs completing.
        writeLines(pdf, {u"王建国 北京路1号 ✓"_s});
    } else if (file == u"other"_s) {
        {
            // Its own scope ends before the note below is made, so the outer layer is left with a
            // note of 𠀀 while the file shows 𠮷.
            PdfTextLayer unheard; // takes the notes of the drawing
            writeLines(pdf, {u"𠮷野家"_s});
        }
        PdfTextLayer::noteDrawn(u"𠀀"_s, Fonts::song());
    } else if (file == u"twice"_s) {
        // The first call succeeds, and the bytes to keep are read after it, so the second call is
        // measured against the completed file.
        writeLines(pdf, {u"𠮷野家"_s});
        QVERIFY(layer.complete(pdf));
    } else if (file == u"cut"_s) {
        writeLines(pdf, {u"𠮷野家"_s});
        // A PDF is read from its end, where startxref says where the cross-reference data lies;
        // the cut takes that away.
        write(pdf, contents(pdf).chopped(300));
    } else {
        // The drawing goes to another file so that the layer does have notes and the refusal rests
        // on the contents of t.pdf alone. There startxref gives offset 12, which falls inside the
        // first line and not on a cross-reference table.
        writeLines(dir.filePath(u"unused.pdf"_s), {u"𠮷野家"_s});
        write(pdf, "%PDF-1.4 not really\nstartxref\n12\n%%EOF\n" + QByteArray(200, 'x'));
    }
    const QByteArray before = contents(pdf);
    QVERIFY(!layer.complete(pdf));
    QCOMPARE(contents(pdf), before);
}

HV_TEST_MAIN(tst_PdfTextLayer)
#include "tst_PdfTextLayer.moc"
