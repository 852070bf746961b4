/*
 * Exercises the platform widgets and services one by one: dialog buttons, file and message
 * dialogs, picture box, character limits, date picker, twips, settings, image lists and the
 * instance lock. Code that asks the user something is run in two ways. With a FakeDesktop set as
 * the current desktop, the answers are queued beforehand and the requests read afterwards; with
 * realDesktop, a timer operates the Qt dialog while the call blocks. A fake has to be taken out
 * with setDesktop(nullptr) before it goes out of scope. Table-driven cases get their rows from the
 * function of the same name ending in _data.
 */
#include "support/FakeDesktop.h"
#include "support/RaisedBy.h"
#include "support/TestMain.h"

#include "core/RuntimeError.h"
#include "platform/CommonDialog.h"
#include "platform/DatePicker.h"
#include "platform/DialogButtons.h"
#include "platform/Desktop.h"
#include "platform/ImageList.h"
#include "platform/PictureBox.h"
#include "platform/Settings.h"
#include "platform/TextBox.h"
#include "platform/Twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {


// A picture of one opaque colour. The tests look at its size and at whether it loads, so its
// content is of no matter.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x80, 0xc0));
    return image;
}

/// The application's style as a desktop with its own order of dialog buttons has it.
class DesktopOrder : public QProxyStyle {
public:
    explicit DesktopOrder(int order) : m_order(order) {}
    // Replaces one hint and passes the others to the wrapped style, so that button sizes and
    // margins stay those of the normal style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return m_order;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int m_order;
};

} // namespace

class tst_Widgets : public QObject {
    Q_OBJECT

private slots:
    // --- dialog buttons ------------------------------------------------------------------

    void dialogButtonsInTheProgramsOrder_data()
    {
        // The layouts are kept as int because a style hint is returned as int.
        QTest::addColumn<int>("desktopOrder");
        QTest::newRow("Windows") << int(QDialogButtonBox::WinLayout);
        QTest::newRow("macOS") << int(QDialogButtonBox::MacLayout);
        QTest::newRow("KDE") << int(QDialogButtonBox::KdeLayout);
        QTest::newRow("GNOME") << int(QDialogButtonBox::GnomeLayout);
    }
    void dialogButtonsInTheProgramsOrder()
    {
        QFETCH(int, desktopOrder);
        // The name is kept, not the pointer: setStyle takes ownership of the new style and deletes
        // the one before. At the end the old style is made again from its name.
        const QString style = QApplication::style()->name();
        QApplication::setStyle(new DesktopOrder(desktopOrder));
        {
            // The block destroys the window and its buttons before the style they were drawn with
            // is replaced.
            QWidget window;
            window.resize(Twips::toPx(7000), Twips::toPx(600));
            // Two rows with the same long caption: one lets a button grow with its text, the other
            // holds the program's size exactly.
            auto *row = new DialogButtons(&window);
            auto *exact = new DialogButtons(&window, DialogButtons::Sizing::Exactly);
            // Qt's own button box sorts by role, in an order the style hint chooses. The mixed
            // roles here would therefore be moved about on some desktops if the row followed that
            // hint.
            QPushButton *ok = row->add(u"确定"_s, DialogButtons::AcceptRole);
            QPushButton *print = row->add(u"打印(&P)"_s, DialogButtons::ActionRole);
            QPushButton *save = row->add(u"保存图片和统计表(&S)"_s, DialogButtons::ActionRole);
            QPushButton *cancel = row->add(u"取消"_s, DialogButtons::RejectRole);
            QPushButton *fixed = exact->add(u"保存图片和统计表(&S)"_s, DialogButtons::AcceptRole);
            row->setGeometry(0, 0, window.width(), Twips::toPx(600));
            exact->setGeometry(0, Twips::toPx(600), window.width(), Twips::toPx(600));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            // Pushed to the right, in the order added, 120 twips apart.
            const QList<QPushButton *> order{ok, print, save, cancel};
            // QRect::right() is x + width - 1, the last pixel inside. The last button thus ends at
            // width - 1, and the next x in the loop needs the + 1 before the gap.
            QCOMPARE(cancel->geometry().right(), row->width() - 1);
            for (qsizetype i = 1; i < order.size(); ++i)
                QCOMPARE(order[i]->x(), order[i - 1]->geometry().right() + 1 + Twips::toPx(120));
            // At least the program's size, wider for a longer caption; or exactly its size.
            for (QPushButton *button : order) {
                QVERIFY(button->width() >= Twips::toPx(Twips::ButtonWidth));
                QVERIFY(button->height() >= Twips::toPx(Twips::ButtonHeight));
            }
            // The caption of this button is too long for the standard width, so the width has to
            // be larger and not merely equal; the same caption in the exact row stays at the
            // standard size.
            QVERIFY(save->width() > Twips::toPx(Twips::ButtonWidth));
            QCOMPARE(fixed->size(), QSize(Twips::toPx(Twips::ButtonWidth), Twips::toPx(Twips::ButtonHeight)));
        }
        QApplication::setStyle(style);
    }

    // --- file dialog ---------------------------------------------------------------------

    void fileFilterConversion_data()
    {
        // The Windows form is description|patterns, pair after pair, with an optional bar at the
        // end. Qt's form is one string per pair, joined by two semicolons, with the patterns in
        // the closing brackets.
        QTest::addColumn<QString>("windowsFilter");
        QTest::addColumn<QString>("qtFilter");
        // The description already ends in its pattern, so it is taken as it is and the pattern
        // isn't shown twice. The trailing bar must not yield a fifth, empty filter.
        QTest::newRow("pictures") << u"bmp位图(*.bmp)|*.bmp|ico图标(*.ico)|*.ico|JPEG图片(*.jpg)|*.jpg|GIF图片(*.gif)|*.gif|"_s
                                  << u"bmp位图(*.bmp);;ico图标(*.ico);;JPEG图片(*.jpg);;GIF图片(*.gif)"_s;
        QTest::newRow("one pair, no trailing bar") << u"Excel文件(*.xls)|*.xls"_s << u"Excel文件(*.xls)"_s;
        QTest::newRow("pattern not in the description") << u"所有文件|*.*|"_s << u"所有文件 (*.*)"_s;
        // Windows separates patterns with a semicolon, Qt with a space: *.bmp;*.jpg becomes *.bmp
        // *.jpg, also inside a description that shows them.
        QTest::newRow("several patterns") << u"图片|*.bmp;*.jpg|"_s << u"图片 (*.bmp *.jpg)"_s;
        QTest::newRow("several patterns shown") << u"图片(*.bmp;*.jpg)|*.bmp;*.jpg|"_s << u"图片(*.bmp *.jpg)"_s;
        // The brackets in the description name another pattern, so the real one is added behind.
        // Qt filters by the last brackets, here *.log.
        QTest::newRow("other pattern in the description") << u"文本(*.txt)|*.log|"_s << u"文本(*.txt) (*.log)"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void fileFilterConversion()
    {
        QFETCH(QString, windowsFilter);
        QFETCH(QString, qtFilter);
        QCOMPARE(qtFileFilter(windowsFilter), qtFilter);
    }

    void commonDialogGoesThroughDesktop()
    {
        FakeDesktop fake;
        setDesktop(&fake);
        CommonDialog dialog;
        dialog.DialogTitle = u"选择员工照片"_s;
        dialog.Filter = u"bmp位图(*.bmp)|*.bmp|"_s;
        dialog.FileName = u"old.bmp"_s;

        // Answers are used up in order: the path goes to showOpen, the nullopt to showSave as a
        // cancel.
        fake.fileAnswers = {u"/photos/张三.bmp"_s, std::nullopt};
        QVERIFY(dialog.showOpen());
        QCOMPARE(dialog.FileName, u"/photos/张三.bmp"_s);
        QVERIFY(!dialog.showSave()); // cancelled: the name stays
        QCOMPARE(dialog.FileName, u"/photos/张三.bmp"_s);

        QCOMPARE(fake.fileRequests.size(), 2);
        const FileDialogRequest &open = fake.fileRequests.at(0);
        QCOMPARE(open.kind, FileDialogRequest::Open);
        QCOMPARE(open.title, u"选择员工照片"_s);
        QCOMPARE(open.filter, u"bmp位图(*.bmp)|*.bmp|"_s);
        // The request holds the name as it was when the dialog opened, although FileName has been
        // replaced by the chosen path since.
        QCOMPARE(open.fileName, u"old.bmp"_s);
        QCOMPARE(fake.fileRequests.at(1).kind, FileDialogRequest::Save);
        // The fake is a local of this function, so the current desktop must stop pointing to it
        // before the function ends.
        setDesktop(nullptr);
    }

    // --- picture box ---------------------------------------------------------------------

    void pictureBoxLoadsAtOwnSize()
    {
        QTemporaryDir dir;
        const QString bmp = dir.filePath(u"logo.bmp"_s);
        const QString png = dir.filePath(u"照片.png"_s);
        QVERIFY(picture(40, 30).save(bmp, "BMP"));
        QVERIFY(picture(200, 300).save(png, "PNG"));

        PictureBox box;
        box.resize(65, 85);
        box.show();
        box.loadPicture(bmp);
        QVERIFY(box.hasPicture());
        QCOMPARE(box.pixmap().size(), QSize(40, 30));
        box.loadPicture(png); // larger than the box: clipped, neither the box nor the picture resized
        QCOMPARE(box.pixmap().size(), QSize(200, 300));
        QCOMPARE(box.size(), QSize(65, 85));

        box.clearPicture();
        QVERIFY(!box.hasPicture());
        // A picture is loaded again first, so that the empty name has something to remove.
        box.loadPicture(bmp);
        box.loadPicture(QString()); // the empty name is the empty picture
        QVERIFY(!box.hasPicture());
    }

    void pictureBoxErrorsKeepPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<long>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << u"missing.bmp"_s << QByteArray() << long(ErrFileNotFound) << u"文件未找到"_s;
        QTest::newRow("text named bmp") << u"note.bmp"_s << QByteArray("not a picture") << long(ErrInvalidPicture)
                                        << u"无效图片"_s;
        // QByteArray("") is empty but not null, so a file of 0 bytes is written. The null
        // QByteArray() in the first row means that no file is made at all, which gives the other
        // error.
        QTest::newRow("empty file") << u"empty.jpg"_s << QByteArray("") << long(ErrInvalidPicture) << u"无效图片"_s;
    }
    void pictureBoxErrorsKeepPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(long, number);
        QFETCH(QString, description);

        QTemporaryDir dir;
        const QString good = dir.filePath(u"good.png"_s);
        QVERIFY(picture(12, 16).save(good, "PNG"));
        const QString path = dir.filePath(name);
        if (!content.isNull()) {
            // The file is closed at the end of this block, so its bytes are on disk before the
            // picture box reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        PictureBox box;
        // A good picture comes first, since the point is what the box still holds after a failed
        // load.
        box.loadPicture(good);
        const RuntimeError error = raisedBy([&] { box.loadPicture(path); });
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), description);
        // 12 x 16 is the size of the first picture: the failed load has neither cleared nor
        // replaced it.
        QCOMPARE(box.pixmap().size(), QSize(12, 16));
    }

    void pictureBoxKeepsProportions_data()
    {
        QTest::addColumn<QSize>("own");
        // The smaller of the two scales decides. For 295 x 413 in 63 x 83 the height does: 295 *
        // 83 / 413 = 59.28, so 59 x 83.
        QTest::addColumn<QSize>("shown");
        // Inside a 65 x 85 box with a one-pixel frame: 63 x 83 of room.
        QTest::newRow("one-inch photo") << QSize(295, 413) << QSize(59, 83);
        // Here the width decides: 100 * 63 / 400 = 15.75, with the fraction dropped, so 63 x 15.
        QTest::newRow("wide picture") << QSize(400, 100) << QSize(63, 15);
        // 40 x 30 fits into 63 x 83 already, and pictures are never enlarged.
        QTest::newRow("smaller picture at its own size") << QSize(40, 30) << QSize(40, 30);
    }
    void pictureBoxKeepsProportions()
    {
        QFETCH(QSize, own);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"photo.png"_s);
        QVERIFY(picture(own.width(), own.height()).save(path, "PNG"));
        PictureBox box;
        box.setFit(PictureBox::Fit::KeepProportions);
        box.resize(65, 85);
        box.show();
        box.loadPicture(path);
        // picture() keeps the picture as loaded, while pixmap() is the scaled copy on show.
        QCOMPARE(box.picture().size(), own);
        // The size is taken in device-independent pixels, so the expectation also holds on a
        // screen with a scale factor.
        QCOMPARE(box.pixmap().deviceIndependentSize().toSize(), shown);
        QCOMPARE(box.size(), QSize(65, 85));
    }

    // --- character limit of one-line boxes --------------------------------------------------

    void characterLimit_data()
    {
        // The limit counts whole characters. QLineEdit's own maxLength counts UTF-16 units, of
        // which an emoji or an Extension B character takes two, so a plain limit of 20 would stop
        // after 10 emoji.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        const QString emoji = u"😀"_s;
        const QString rare = u"𠮷"_s;
        QTest::newRow("20 emoji into 20") << 20 << QString() << 0 << emoji.repeated(20) << emoji.repeated(20);
        // The 21st emoji is dropped whole: 20 remain, which are 40 UTF-16 units. A cut between the
        // two halves of a pair would leave a broken character.
        QTest::newRow("21 emoji into 20") << 20 << QString() << 0 << emoji.repeated(21) << emoji.repeated(20);
        QTest::newRow("Extension B into 3") << 3 << QString() << 0 << rare.repeated(4) << rare.repeated(3);
        QTest::newRow("full box takes no more") << 3 << u"abc"_s << 3 << rare << u"abc"_s;
        // Limit 4 with two characters present leaves room for two of the three typed. They stay at
        // the cursor between a and b, and the excess comes off the typed text and not off the b
        // behind it.
        QTest::newRow("cut where it went in") << 4 << u"ab"_s << 1 << rare.repeated(3) << u"a"_s + rare.repeated(2) + u"b"_s;
        QTest::newRow("letters into 3") << 3 << QString() << 0 << u"1234"_s << u"123"_s;
    }
    void characterLimit()
    {
        QFETCH(int, limit);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QLineEdit box;
        setMaxCharacters(&box, limit);
        QCOMPARE(maxCharacters(&box), limit);
        box.setText(before);
        // setText leaves the cursor at the end, so the position has to be set after the text.
        box.setCursorPosition(cursor);
        // Typed or pasted at once, as an input method commits it.
        QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, typed, Qt::NoModifier);
        QCOMPARE(box.text(), after);
    }

    void textBoxShowsLongStoredTextWhole()
    {
        TextBox box(TextBox::Lines::Single);
        setMaxCharacters(box.lineEdit(), 3);
        // Four characters against a limit of 3. Text set by the program isn't cut; instead the
        // limit rises to 4, so that stored text is neither shortened on display nor lost when
        // saved back.
        box.setText(u"𠮷😀𠮷😀"_s);
        QCOMPARE(box.text(), u"𠮷😀𠮷😀"_s);
        QCOMPARE(maxCharacters(box.lineEdit()), 4);
    }

    // --- date picker ---------------------------------------------------------------------

    void datePickerPick()
    {
        DatePicker picker;
        QSignalSpy changes(&picker, &DatePicker::Change);
        picker.pick(QDate(2008, 5, 1));
        picker.pick(QDate(2008, 5, 1)); // the same day again still reports (the box may differ)
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).at(0).toDate(), QDate(2008, 5, 1));
        QCOMPARE(picker.value(), QDate(2008, 5, 1));
        // Year 10000 and the null date are both ignored: no signal, so the count stays at 2, and
        // the value stays at 1 May 2008.
        picker.pick(QDate(10000, 1, 1));
        picker.pick(QDate());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(picker.value(), QDate(2008, 5, 1));
        // Year 500 is within the range, so this pick reports and the count goes from 2 to 3.
        picker.pick(QDate(500, 1, 1));
        QCOMPARE(changes.size(), 3);
    }

    void datePickerCalendarPicksDay()
    {
        DatePicker picker;
        picker.resize(20, 20);
        picker.show();
        // Picked before the spy exists, so the one change counted below is the calendar's. The
        // calendar must open with this day selected.
        picker.pick(QDate(2020, 2, 28));
        QSignalSpy changes(&picker, &DatePicker::Change);

        QTest::mouseClick(&picker, Qt::LeftButton);
        // The calendar is made by the click as a child of the picker, which is how it is found
        // here and how its removal is noticed at the end.
        auto *calendar = picker.findChild<QCalendarWidget *>();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible());
        QVERIFY(calendar->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(calendar->selectedDate(), QDate(2020, 2, 28));
        // The calendar offers the years the date boxes and the database take, no others.
        QCOMPARE(calendar->minimumDate(), QDate(1, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(9999, 12, 31));
        // The keys go to the day grid inside the calendar, where Qt handles them.
        QWidget *days = calendar->findChild<QAbstractItemView *>();
        QVERIFY(days);
        // Right moves from 28 to 29 February, a day that exists because 2020 is a leap year.
        // Return then confirms it, and that must report exactly one change.
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);

        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toDate(), QDate(2020, 2, 29));
        QCOMPARE(picker.value(), QDate(2020, 2, 29));
        QTRY_VERIFY(picker.findChild<QCalendarWidget *>() == nullptr); // closed and gone
    }

    // --- twips ---------------------------------------------------------------------------

    void twips_data()
    {
        // An inch has 1440 twips, so at 96 dpi a pixel is 1440 / 96 = 15 twips.
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("px");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one pixel") << 15 << 1;
        // 8 / 15 = 0.53 gives 1 and 7 / 15 = 0.47 gives 0: the nearest pixel counts, not the whole
        // part.
        QTest::newRow("rounds up") << 8 << 1;
        QTest::newRow("rounds down") << 7 << 0;
        QTest::newRow("one inch") << 1440 << 96;
        QTest::newRow("main window width") << 10620 << 708;
        QTest::newRow("negative") << -45 << -3;
    }
    void twips()
    {
        QFETCH(int, twips);
        QFETCH(int, px);
        // On another resolution a pixel isn't 15 twips, and the table's numbers would not apply.
        if (QGuiApplication::primaryScreen()->logicalDotsPerInch() != 96)
            QSKIP("the expectations are for a 96 dpi screen");
        QCOMPARE(Twips::toPx(twips), px);
        // The way back starts from pixels, because twips lose their remainder: 8 twips become 1
        // pixel, which is 15 twips, while 1 pixel comes back as 1.
        QCOMPARE(Twips::toPx(Twips::fromPx(px)), px);
        // Position and size are converted one by one: 15 twips give y = 1, and 1440 give a width
        // of 96.
        QCOMPARE(Twips::rect(twips, 15, 1440, twips), QRect(px, 1, 96, px));
    }

    // --- settings ------------------------------------------------------------------------

    void settingsDefaultAndRoundTrip()
    {
        // An application name used for this test, so the first reads find nothing stored and must
        // return the default, or an empty string when none is given.
        const QString app = u"HalvenorSettingsTest"_s;
        QCOMPARE(GetSetting(app, u"Settings"_s, u"MainLeft"_s, u"1000"_s), u"1000"_s);
        QCOMPARE(GetSetting(app, u"Settings"_s, u"MainLeft"_s), QString());

        SaveSetting(app, u"Settings"_s, u"MainLeft"_s, u"1234"_s);
        // The same key in a second section: each section has to keep its own value, and a section
        // name in Chinese has to survive the round trip.
        SaveSetting(app, u"其他"_s, u"MainLeft"_s, u"99"_s);
        QCOMPARE(GetSetting(app, u"Settings"_s, u"MainLeft"_s, u"1000"_s), u"1234"_s);
        QCOMPARE(GetSetting(app, u"其他"_s, u"MainLeft"_s, u"1000"_s), u"99"_s);
        QCOMPARE(GetSetting(app, u"Settings"_s, u"MainTop"_s, u"1000"_s), u"1000"_s);

        // Written through at once: the file on disk already holds the value.
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, app, app).fileName();
        // Proves that the settings went below the configuration folder from the environment. The
        // QSettings object serves to learn the file's path.
        QVERIFY(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Read as raw bytes and not through QSettings, which could answer from memory without
        // anything having been written.
        const QByteArray text = stored.readAll();
        QVERIFY(text.contains("[Settings]"));
        QVERIFY(text.contains("MainLeft=1234"));
    }

    // --- image lists ---------------------------------------------------------------------

    void imageListsAreDrawnAndBounded()
    {
        const ImageList pic = makeIltPic();
        const ImageList tool = makeIltTool();
        QCOMPARE(pic.count(), 15);
        QCOMPARE(tool.count(), 5);

        for (const ImageList *list : {&pic, &tool}) {
            QList<QImage> seen;
            for (int i = 1; i <= list->count(); ++i) {
                // The pictures are drawn for the size asked for, so both sizes are checked on
                // their own.
                for (int size : {16, 32}) {
                    const QImage image = list->pixmap(i, size).toImage();
                    QCOMPARE(image.size(), QSize(size, size));
                    // Counts the pixels that are not fully transparent. More than a fifth must be
                    // painted: at 16 pixels 256 / 5 = 51, so at least 52; at 32 pixels 1024 / 5 =
                    // 204, so at least 205.
                    int painted = 0;
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x)
                            painted += qAlpha(image.pixel(x, y)) > 0;
                    QVERIFY2(painted > size * size / 5, qPrintable(u"picture %1 at %2 px is nearly empty"_s.arg(i).arg(size)));
                }
                // Compared at one size with the earlier pictures of the same list; the two lists
                // may share a picture.
                const QImage small = list->pixmap(i, 16).toImage();
                QVERIFY2(!seen.contains(small), qPrintable(u"picture %1 repeats an earlier one"_s.arg(i)));
                seen << small;
            }
            // Numbers run from 1 to count(), so 0, -1 and count() + 1 (16 and 6 for the two lists)
            // are refused with an error instead of giving an empty icon.
            for (int outside : {0, -1, list->count() + 1}) {
                const RuntimeError error = raisedBy([&] { list->icon(outside); });
                QCOMPARE(error.number(), long(ErrIndexOutOfBounds));
                QCOMPARE(error.description(), u"索引越界"_s);
            }
        }
    }

    // --- desktop -------------------------------------------------------------------------

    void messageBoxUsesAppTitle()
    {
        FakeDesktop fake;
        setDesktop(&fake);
        fake.answers = {MsgResult::No};
        // No title is passed, so the one recorded below has to come from MsgBox itself.
        QCOMPARE(MsgBox(u"确认要退出吗?(Y/N)"_s, MsgButtons::YesNo, MsgIcon::Information), MsgResult::No);
        QCOMPARE(fake.lastMessage().title, u"Halvenor"_s);
        QCOMPARE(fake.lastMessage().icon, MsgIcon::Information);
        QCOMPARE(fake.lastMessage().buttons, MsgButtons::YesNo);
        setDesktop(nullptr);
        // Without a fake, desktop() falls back to the very same object as realDesktop().
        QCOMPARE(&desktop(), &realDesktop());
    }

    void realMessageBox_data()
    {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<MsgIcon>("icon");
        QTest::addColumn<int>("press"); ///< a QMessageBox::StandardButton, or 0 for Escape
        QTest::addColumn<QMessageBox::StandardButtons>("shown");
        QTest::addColumn<QMessageBox::Icon>("qtIcon");
        QTest::addColumn<MsgResult>("result");

        QTest::newRow("error report") << MsgButtons::Ok << MsgIcon::Exclamation << int(QMessageBox::Ok)
                                      << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Warning
                                      << MsgResult::Ok;
        QTest::newRow("question, No") << MsgButtons::YesNo << MsgIcon::Information << int(QMessageBox::No)
                                      << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::Information
                                      << MsgResult::No;
        // Escape must count as the refusing answer: No where the box has no Cancel, and Cancel in
        // the row below.
        QTest::newRow("question, Escape") << MsgButtons::YesNo << MsgIcon::None << 0
                                          << (QMessageBox::Yes | QMessageBox::No) << QMessageBox::NoIcon
                                          << MsgResult::No;
        QTest::newRow("ok or cancel, Escape") << MsgButtons::OkCancel << MsgIcon::Question << 0
                                              << (QMessageBox::Ok | QMessageBox::Cancel) << QMessageBox::Question
                                              << MsgResult::Cancel;
        QTest::newRow("critical, Yes") << MsgButtons::YesNoCancel << MsgIcon::Critical << int(QMessageBox::Yes)
                                       << (QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                       << QMessageBox::Critical << MsgResult::Yes;
    }
    void realMessageBox()
    {
        QFETCH(MsgButtons, buttons);
        QFETCH(MsgIcon, icon);
        QFETCH(int, press);
        QFETCH(QMessageBox::StandardButtons, shown);
        QFETCH(QMessageBox::Icon, qtIcon);
        QFETCH(MsgResult, result);

        QString text, title;
        QMessageBox::StandardButtons seenButtons;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        bool modal = false;
        // messageBox blocks in an event loop of its own. The timer is therefore started beforehand
        // and fires inside that loop, when the box is the active modal window. What it sees is
        // copied to locals, as the box is finished once the call returns.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            seenButtons = box->standardButtons();
            seenIcon = box->icon();
            modal = box->windowModality() == Qt::ApplicationModal;
            // A row with 0 closes the box from the keyboard; the others click the named button.
            // One of the two has to happen, or the call would not return.
            if (press)
                box->button(QMessageBox::StandardButton(press))->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // The text has a Windows line end. The box must show a plain line feed, as the comparison
        // of the text below expects.
        const MsgResult answer = realDesktop().messageBox(u"错误：3163\r\n字段太小"_s, buttons, icon, u"运行错误"_s);
        QCOMPARE(answer, result);
        QCOMPARE(text, u"错误：3163\n字段太小"_s);
        QCOMPARE(title, u"运行错误"_s);
        QCOMPARE(seenButtons, shown);
        QCOMPARE(seenIcon, qtIcon);
        QVERIFY(modal);
    }

    void realFileDialog_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("open an existing picture") << false << u"photo.bmp"_s << u"photo.bmp"_s;
        // The name is typed without an extension, and .xls has to be added from the filter.
        QTest::newRow("save without extension") << true << u"名单"_s << u"名单.xls"_s;
        // An empty typed name stands for cancelling, and the empty expected name for no answer.
        QTest::newRow("cancel") << false << QString() << QString();
    }
    void realFileDialog()
    {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, expectedName);

        QTemporaryDir dir;
        // An open dialog accepts only a file that exists, so the picture to be typed is made
        // first.
        QVERIFY(picture(4, 4).save(dir.filePath(u"photo.bmp"_s), "BMP"));
        FileDialogRequest request;
        request.kind = save ? FileDialogRequest::Save : FileDialogRequest::Open;
        request.title = u"选择员工照片"_s;
        request.filter = save ? u"Excel文件(*.xls)|*.xls|"_s : u"bmp位图(*.bmp)|*.bmp|ico图标(*.ico)|*.ico|"_s;
        request.initialDir = dir.path();

        QStringList filters;
        QString title;
        // Works like the timer for the message box: it is queued first and runs within the
        // dialog's own event loop. Rejecting the dialog or pressing Return ends that loop.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            if (typed.isEmpty()) {
                dialog->reject();
                return;
            }
            // fileNameEdit is the object name of the name field in Qt's own file dialog. A native
            // dialog has no such child, so this also shows which of the two was opened.
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(name);
            name->setText(typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<QString> chosen = realDesktop().fileDialog(request);
        QCOMPARE(title, u"选择员工照片"_s);
        // Qt splits the converted string at the double semicolons, so the open rows give two
        // filters and the save row one.
        QCOMPARE(filters, qtFileFilter(request.filter).split(u";;"_s));
        if (expectedName.isEmpty()) {
            QVERIFY(!chosen);
            return;
        }
        QVERIFY(chosen);
        QCOMPARE(*chosen, QDir(dir.path()).filePath(expectedName));
    }

    void lockFileClaim()
    {
        QTemporaryDir dir;
        // The folder sub doesn't exist yet, so claiming the lock has to create it.
        const QString path = dir.filePath(u"sub/halvenor.lock"_s);
        // The claim lasts as long as the returned object; a second one meanwhile gives an empty
        // result.
        auto first = claimLockFile(path);
        QVERIFY(first);
        QVERIFY(!claimLockFile(path)); // held by a running process (this one)

        // A copy that crashed left its lock behind: its process is gone, so the lock is free.
        QByteArray content;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The content of a real lock is kept as the pattern for the abandoned one, so its
            // remaining lines are right for this machine.
            content = file.readAll();
        }
        // Giving up the claim releases the lock; the abandoned file is then written in its place
        // by hand.
        first.reset();
        QProcess gone;
        // A process that ends at once supplies a number that did belong to a process. After
        // waitForFinished it has ended and been collected, so the number names nothing that runs.
        gone.start(u"true"_s, {});
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QList<QByteArray> lines = content.split('\n');
        // The first line of the lock holds the process number. Only that line is changed.
        lines[0] = QByteArray::number(deadPid);
        {
            QFile file(path);
            // The file is closed at the end of the block, so the claim that follows reads the
            // finished content.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lines.join('\n'));
        }
        QVERIFY(claimLockFile(path));
    }

    void realDesktopHoldsInstanceLock()
    {
        Desktop &real = realDesktop();
        // The lock lies below the runtime folder from the environment, so a copy of the program
        // running for the user doesn't disturb the result.
        QVERIFY(instanceLockPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
        QVERIFY(instanceLockPath().endsWith(u"/halvenor.lock"_s));
        // The first question claims the lock for this process and keeps it. The second must
        // recognise the process's own claim and not report it as another copy.
        QVERIFY(!real.anotherInstanceRunning());
        QVERIFY(!real.anotherInstanceRunning()); // the same process asking again (Main after a logout)
        // A separate claim on the same path fails, which proves that the lock is really held and
        // the two answers above were not given without one.
        QVERIFY(!claimLockFile(instanceLockPath()));
    }
};

HV_TEST_MAIN(tst_Widgets)
#include "tst_Widgets.moc"
