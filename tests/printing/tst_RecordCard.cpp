// The record card written as PDF and read back: every field's caption and value in the form's
// order, hostile text in full, the photo (or its empty box), one page per employee.
#include "PdfText.h"
#include "support/TestMain.h"

#include "printing/PdfOutput.h"
#include "printing/RecordCard.h"

#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

/// A record with every field filled: "<caption>值<n>", short enough to stay on one line.
CardRecord everyField(const QString &name)
{
    CardRecord record;
    // n runs in layout order: 隶属部门 gets 隶属值0 and 员工编号 gets 员工值1. The number keeps values apart
    // where captions share their first two characters.
    int n = 0;
    for (const auto &line : cardLines())
        for (const CardField &field : line)
            record.values.insert(field.caption, field.caption.left(2) + u"值"_s + QString::number(n++));
    // Replaces the numbered value of this field; the numbers of the other fields do not depend on
    // the name.
    record.values.insert(u"姓名"_s, name);
    return record;
}

QString photoFile(const QTemporaryDir &dir)
{
    // The picture is deleted together with dir, so dir must live until the PDF has been written.
    QImage image(240, 320, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    const QString path = dir.filePath(u"照片.jpg"_s);
    image.save(path, "JPG");
    return path;
}

} // namespace

// Tests start from everyField, change the fields they are about, put the records in a
// RecordCardReport and read the resulting PDF back through PdfText. Expected texts rely on the
// value numbering of everyField, so a change to it or to the order of the first fields shows up in
// several of them.
class tst_RecordCard : public QObject {
    Q_OBJECT
private slots:
    void everyFieldInTheFormsOrder();
    void hostileTextInFull();
    void photoOrEmptyBox_data();
    void photoOrEmptyBox();
    void onePagePerEmployeeInOrder();
    void charactersBeyondTheBasicPlaneInTheText_data();
    void charactersBeyondTheBasicPlaneInTheText();
    void previewLeavesAPrintedFileAlone();
};

void tst_RecordCard::everyFieldInTheFormsOrder()
{
    QTemporaryDir dir;
    const CardRecord record = everyField(u"王建国"_s);
    // The fixed date makes both the file title and the printed date predictable. Month and day are
    // written without leading zeros.
    RecordCardReport report({record}, u"华宇机械厂"_s, QDate(2024, 5, 1));
    QCOMPARE(report.fileTitle(), u"华宇机械厂职工档案登记表2024-5-1"_s);
    const QString pdf = dir.filePath(u"card.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    QCOMPARE(PdfText::pages(pdf), 1);
    const QString text = PdfText::text(pdf);
    QVERIFY2(text.contains(u"华宇机械厂"_s), qPrintable(text));
    QVERIFY(text.contains(u"职工档案登记表"_s));
    QVERIFY(text.contains(u"打印日期：2024-5-1"_s));
    QVERIFY(text.contains(u"签字："_s));
    // Each caption is followed by its value, and the fields come in the form's order.
    qsizetype at = text.indexOf(u"职工档案登记表"_s);
    // The search starts at the title and goes on from the end of the last match, so a field
    // printed before its turn is no longer found and fails under its own caption.
    for (const auto &line : cardLines()) {
        for (const CardField &field : line) {
            // Both parts are escaped so that they match literally. The \s+ between them takes up
            // the padding of the layout, but no other text may stand between a caption and its
            // value.
            const QRegularExpression pair(QRegularExpression::escape(field.caption) + u"\\s+"_s
                                          + QRegularExpression::escape(record.values.value(field.caption)));
            const auto match = pair.match(text, at);
            QVERIFY2(match.hasMatch(), qPrintable(field.caption));
            at = match.capturedEnd();
        }
    }
}

void tst_RecordCard::hostileTextInFull()
{
    CardRecord record = everyField(u"O'Brien 😀"_s);
    record.values.insert(u"特长"_s, u"维修 \"钳工\" 'A&B' <焊接> 😀 ✓"_s);
    // Sixty lines for the years 1940 (i = 0) to 1999 (i = 59). Each is different, so a line lost,
    // repeated or swapped at a page break shows in the comparison at the end.
    QString resume;
    for (int i = 0; i < 60; ++i)
        resume += u"19"_s + QString::number(40 + i) + u"年 在\"红星\"厂 <工作> & 'rest' 任技术员，负责设备维修与技术改造工作。\n"_s;
    record.values.insert(u"个人简历"_s, resume);
    // Mixes \r\n, \n and an empty line. The expected text below has only \n, which makes no
    // difference once both sides are squeezed.
    record.values.insert(u"备注"_s, u"多行\r\n备注 😀 第二行\n\n第四行"_s);
    RecordCardReport report({record}, u"华宇机械厂"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"card.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    const int pages = PdfText::pages(pdf);
    // The checks of the continued title need a second page; how many there are beyond that depends
    // on the wrapping.
    QVERIFY(pages >= 2);
    // Wrapping can break a value at places the test cannot foresee, so texts are compared without
    // blanks.
    const QString text = PdfText::squeezed(PdfText::text(pdf));
    QVERIFY(text.contains(u"职工档案登记表(续)个人简历"_s));
    // An emoji is drawn from an embedded outline face, and reads back.
    QVERIFY(PdfText::run(u"pdffonts"_s, {pdf}).contains(u"Symbola"_s));
    QVERIFY(text.contains(u"O'Brien😀"_s));
    QVERIFY2(text.contains(PdfText::squeezed(u"维修 \"钳工\" 'A&B' <焊接> 😀 ✓"_s)), qPrintable(text));
    QVERIFY(text.contains(PdfText::squeezed(u"多行\n备注 😀 第二行\n\n第四行"_s)));
    // The résumé in full, over the pages, with the continued title between its parts.
    QString body = text.mid(text.indexOf(u"个人简历"_s) + 4);
    // The text was taken from just after the four characters of the caption. It is cut at the next
    // caption, which works because the résumé lines do not contain 备注 themselves.
    body = body.left(body.indexOf(u"备注"_s));
    // Every page break inside the résumé leaves one continued title in the text. All of them are
    // removed, so what remains must equal the input exactly.
    body.remove(u"职工档案登记表(续)个人简历"_s);
    QCOMPARE(body, PdfText::squeezed(resume));
}

void tst_RecordCard::photoOrEmptyBox_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("images");
    QTest::newRow("photo") << u"photo"_s << 1;
    QTest::newRow("missing file") << u"/nonexistent/照片.jpg"_s << 0;
    QTest::newRow("not a picture") << u"text"_s << 0;
    QTest::newRow("none") << QString() << 0;
}

void tst_RecordCard::photoOrEmptyBox()
{
    QFETCH(QString, photo);
    QFETCH(int, images);
    QTemporaryDir dir;
    CardRecord record = everyField(u"王建国"_s);
    // The words photo and text stand for files that have to be made in this test's own directory;
    // other values are used as the path as they are.
    if (photo == u"photo"_s) {
        photo = photoFile(dir);
    } else if (photo == u"text"_s) {
        photo = dir.filePath(u"not.jpg"_s);
        // The file closes at the end of this block, so its bytes are on disk before the report is
        // written.
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture here");
    }
    record.photoPath = photo;
    RecordCardReport report({record}, u"华宇机械厂"_s);
    const QString pdf = dir.filePath(u"card.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    // When pdfimages fails, images() gives -2 and not 0, so a failed run cannot pass for a card
    // without a photo.
    QCOMPARE(PdfText::images(pdf), images);
    // The empty box says what goes in it.
    QCOMPARE(PdfText::text(pdf).contains(u"一寸照片"_s), images == 0);
}

void tst_RecordCard::onePagePerEmployeeInOrder()
{
    QTemporaryDir dir;
    const QStringList names{u"赵一"_s, u"钱二"_s, u"孙三"_s};
    QList<CardRecord> records;
    for (const QString &name : names)
        records.append(everyField(name));
    // Only the middle employee has a photo. One image in the whole file then shows that it is not
    // drawn again on a neighbour's card.
    records[1].photoPath = photoFile(dir);
    RecordCardReport report(records, u"华宇机械厂"_s);
    const QString pdf = dir.filePath(u"cards.pdf"_s);
    QVERIFY(writePdf(report, pdf));
    QCOMPARE(PdfText::pages(pdf), 3);
    QCOMPARE(report.pageCount(), 3);
    QCOMPARE(PdfText::images(pdf), 1);
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfText::text(pdf, page);
        // Pages count from 1 and names from 0, so page 2 must show 钱二.
        QVERIFY2(QRegularExpression(u"姓名\\s+"_s + names[page - 1]).match(text).hasMatch(), qPrintable(text));
        // The continued title contains this text as well, so a count of 1 also rules out a second
        // heading on the page.
        QCOMPARE(text.count(u"职工档案登记表"_s), 1);
    }
}

void tst_RecordCard::charactersBeyondTheBasicPlaneInTheText_data()
{
    // Both ways of producing the file must pass the same checks.
    QTest::addColumn<bool>("printer");
    QTest::newRow("saved as PDF") << false;
    QTest::newRow("printed to a PDF file") << true;
}

void tst_RecordCard::charactersBeyondTheBasicPlaneInTheText()
{
    QFETCH(bool, printer);
    CardRecord record = everyField(u"𠮷野家"_s);
    record.values.insert(u"地址"_s, u"杭州市西湖路1号😀"_s);
    RecordCardReport report({record}, u"华宇机械厂"_s, QDate(2024, 5, 1));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"card.pdf"_s);
    if (printer) {
        // The format, file name and page setup are all in place before printReport starts
        // painting, since a printer's output file cannot be changed once painting has begun.
        QPrinter target(QPrinter::HighResolution);
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(pdf);
        setUpPage(target, report);
        QVERIFY(printReport(report, target));
    } else {
        QVERIFY(writePdf(report, pdf));
    }
    QCOMPARE(PdfText::pages(pdf), 1);
    const QString text = PdfText::text(pdf);
    // Plain spaces and the closing \n keep the match within one line, so 𠮷 has to come back
    // between the caption and the rest of the name, with nothing after it.
    QVERIFY2(QRegularExpression(u"姓名 +𠮷野家\\n"_s).match(text).hasMatch(), qPrintable(text));
    QVERIFY(QRegularExpression(u"地址 +杭州市西湖路1号😀\\n"_s).match(text).hasMatch());
    // The rest as before.
    QVERIFY(QRegularExpression(u"隶属部门 +隶属值0 +员工编号 +员工值1 +姓名"_s).match(text).hasMatch());
    QVERIFY(text.contains(u"打印日期：2024-5-1"_s));
    // More than one pixel in a hundred must be darker than mid-grey; a page that fails to render
    // gives 0.
    QVERIFY(PdfText::ink(PdfText::firstPage(pdf)) > 0.01);
}

void tst_RecordCard::previewLeavesAPrintedFileAlone()
{
    // The preview paints on the printer that printed to a file, its file name still set.
    RecordCardReport report({everyField(u"𠮷野家"_s)}, u"华宇机械厂"_s, QDate(2024, 5, 1));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"card.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    setUpPage(printer, report);
    {
        // A PDF of the card as Qt alone writes it.
        QPainter painter(&printer);
        // Calls paint directly instead of printReport, so the characters beyond the basic plane
        // stay out of the text. The painter ends with this block, which finishes the file for
        // reading.
        QVERIFY(report.paint(painter, printer, {}));
    }
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    // Closed here because the same QFile is opened again after the preview, and open() fails on a
    // file that is already open.
    file.close();
    // Shows that the file is still one that completing would change, so if the preview touched it
    // the bytes would differ at the end.
    QVERIFY(!PdfText::text(pdf).contains(u"𠮷"_s));

    QPrintPreviewWidget preview(&printer);
    int painted = 0;
    // A failing QVERIFY returns from the lambda before the count goes up, so the check of painted
    // fails as well.
    connect(&preview, &QPrintPreviewWidget::paintRequested, this, [&](QPrinter *target) {
        QVERIFY(printReport(report, *target));
        ++painted;
    });
    // The paint request is handled within this call, so the count can be checked right after it.
    preview.updatePreview();
    QCOMPARE(painted, 1);
    QCOMPARE(preview.pageCount(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), printed);
}

HV_TEST_MAIN(tst_RecordCard)
#include "tst_RecordCard.moc"
