/*
 * Drives the company window through its real widgets and checks both what it shows and what the
 * database holds afterwards. Each test starts from a fresh OrgFixture, puts in a company row if it
 * needs one, then opens the main window and, through it, the company window. Clicks and keys do
 * the work, the fake desktop supplies the answers for message boxes and file dialogs, and the
 * fixture's own connection reads the stored row back. Answers have to be queued before the click
 * that uses them, and a company row has to be inserted before the main window opens.
 */
#include "OrgFixture.h"
#include "support/CloseWays.h"
#include "support/FixedDialogCheck.h"
#include "support/TestMain.h"

#include "main/frmInfo.h"
#include "organisation/frmCroInfo.h"
#include "platform/PictureBox.h"
#include "platform/Twips.h"
#include "shell/modManage.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace {

// The column order fixes how the expected lines read: eight values joined by bars, with a database
// NULL printed as the word NULL and an empty string as nothing.
const QString SelectCompany = u"select 公司名称, 法人代表, 电话, 传真, 邮编, 地址, 网址, 商标 from 公司信息"_s;
// Caption and pattern alternate, with a bar after the last pattern too. The test compares the
// whole text, so that closing bar counts.
const QString LogoFilter = u"bmp位图(*.bmp)|*.bmp|ico图标(*.ico)|*.ico|JPEG图片(*.jpg)|*.jpg|GIF图片(*.gif)|*.gif|"_s;

// Texts come in txtInfo order, which is the order of the first seven columns in SelectCompany; the
// logo has no box.
QStringList fieldTexts(const frmCroInfo *c)
{
    QStringList texts;
    for (const QLineEdit *box : c->txtInfo)
        texts << box->text();
    return texts;
}

} // namespace

class tst_frmCroInfo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensFromTheMainWindow_data();
    void opensFromTheMainWindow();
    void windowAndControls();
    void firstSaveAddsTheRow();
    void emptyNameShowsCompany();
    void textsCutToTheColumnAndShownBack();
    void loadsTheRowAndSavesItUnchanged();
    void logo_data();
    void logo();
    void fileThatIsNoPictureIsReported();
    void closingAsksForChanges_data();
    void closingAsksForChanges();

private:
    FakeDesktop &desk() { return m_app->desktop; }
    frmCroInfo *openCompany();
    QString writePicture(const QString &name, QSize size = {40, 20});
    void insertCompany(const QString &logo);

    // Holds the database, the desktop and the directory for one test; init replaces it, so nothing
    // carries over to the next test.
    std::unique_ptr<OrgFixture> m_app;
    // Null until a test opens the main window; openCompany takes that as its cue to open one.
    frmInfo *m_main = nullptr;
};

void tst_frmCroInfo::init()
{
    m_app = std::make_unique<OrgFixture>();
    // One department and no company row: tests that need a row call insertCompany, and
    // firstSaveAddsTheRow relies on there being none.
    m_app->seed({{1, u"销售部"_s, u""_s, 1}});
}

void tst_frmCroInfo::cleanup()
{
    // Cleared before the fixture goes, or the next openCompany would take the old pointer for an
    // open window and trigger a button on it.
    m_main = nullptr;
    m_app.reset();
}

frmCroInfo *tst_frmCroInfo::openCompany()
{
    // Opening waits until here so that rows a test has inserted are already there when the main
    // window starts.
    if (!m_main) {
        m_main = m_app->openMain();
        // Drops whatever was recorded while the main window opened, so that message checks see
        // only what the company window causes.
        desk().clear();
    }
    m_main->tbrButton(1)->trigger();
    return OrgFixture::find<frmCroInfo>();
}

QString tst_frmCroInfo::writePicture(const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is saved.
    image.fill(Qt::red);
    const QString path = m_app->dir.path() + u'/' + name;
    // The format is given explicitly, so the content is BMP whatever extension the name has.
    image.save(path, "BMP");
    return path;
}

void tst_frmCroInfo::insertCompany(const QString &logo)
{
    // The row is awkward on purpose: the name has blanks around it, and 电话 and 网址 are NULL. Tests
    // use this to check trimming and to tell NULL from an empty string.
    m_app->own.execute(u"insert into 公司信息 values ('  某某公司 ', '王总', NULL, '010-2', '100000', '北京', NULL, ?)"_s,
                       {logo});
}

void tst_frmCroInfo::opensFromTheMainWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("menu 企业信息") << u"menu"_s;
    QTest::newRow("toolbar 企业") << u"toolbar"_s;
    QTest::newRow("company pop-up 企业属性") << u"popup"_s;
}

void tst_frmCroInfo::opensFromTheMainWindow()
{
    QFETCH(QString, entry);
    // Opens the main window itself, since openCompany would already go through the toolbar, one of
    // the three entries under test.
    m_main = m_app->openMain();
    if (entry == u"menu")
        m_main->mnuEdit[0]->trigger();
    else if (entry == u"toolbar")
        m_main->tbrButton(1)->trigger();
    else
        m_main->mnuPopMenuB[0]->trigger();
    frmCroInfo *c = OrgFixture::find<frmCroInfo>();
    QVERIFY(c && c->isVisible());
    // The main window is disabled for as long as the company window is open and must come back
    // once that is unloaded.
    QVERIFY(!m_main->isEnabled());
    QTest::mouseClick(c->cmdEdit[1], Qt::LeftButton);
    QVERIFY(c->isUnloaded());
    QVERIFY(m_main->isEnabled());
}

void tst_frmCroInfo::windowAndControls()
{
    frmCroInfo *c = openCompany();
    QVERIFY(c);
    QCOMPARE(c->windowTitle(), u"设置"_s);
    // The helper returns a text and the test wants it empty, so a failure prints what is wrong
    // with the window.
    QCOMPARE(fixedDialogFault(c, 4815, 5505), QString());
    QCOMPARE(c->stbBottom->tabText(0), u" 公司信息"_s);
    QVERIFY(!c->stbBottom->tabIcon(0).isNull());
    QStringList captions;
    // Stops at seven because lblinfo[7] is the hint beside the logo, not the caption of a box.
    for (int i = 0; i < 7; ++i)
        captions << c->lblinfo[i]->text();
    QCOMPARE(captions, (QStringList{u"公司名称"_s, u"法人代表"_s, u"电话"_s, u"传真"_s, u"邮编"_s, u"地址"_s, u"网址"_s}));
    // Labels aligned in one column, boxes in another, rows one below the other.
    for (int i = 1; i < 7; ++i) {
        // Labels are compared by their right edge and boxes by their left, so captions of
        // different length may have different widths.
        QCOMPARE(c->lblinfo[i]->geometry().right(), c->lblinfo[0]->geometry().right());
        QCOMPARE(c->txtInfo[i]->x(), c->txtInfo[0]->x());
        // QRect::bottom() is y + height - 1. A box at y 10 that is 20 high has bottom 29, so the
        // next may start at 30: touching passes, overlapping fails.
        QVERIFY(c->txtInfo[i]->y() > c->txtInfo[i - 1]->geometry().bottom());
    }
    QCOMPARE(c->lblinfo[7]->text(), u"\u3000\u3000公司商标图片请处理成正方形,否则图片会被强制拉伸成为方形!"_s);
    QCOMPARE(c->fraCroInfo->title(), u"商标"_s);
    // At 15 twips to the pixel, 1455 twips are 97 pixels; going through Twips::toPx keeps the
    // check in step with the program's own conversion.
    QCOMPARE(c->imgBasic->size(), QSize(Twips::toPx(1455), Twips::toPx(1455)));
    QVERIFY(c->imgBasic->hasScaledContents());
    QCOMPARE(c->cmdInfo[0]->text(), u"添加..."_s);
    QCOMPARE(c->cmdInfo[1]->text(), u"清除"_s);
    QCOMPARE(c->cmdEdit[0]->text(), u"确定(&O)"_s);
    QCOMPARE(c->cmdEdit[1]->text(), u"关闭(&C)"_s);
    // Nothing cut off: every control lies inside the area its parent shows.
    for (QWidget *child : {static_cast<QWidget *>(c->stbBottom), static_cast<QWidget *>(c->cmdEdit[0]),
                           static_cast<QWidget *>(c->cmdEdit[1])})
        QVERIFY(c->rect().contains(child->geometry()));
    QWidget *page = c->stbBottom->widget(0);
    // geometry() is relative to the parent, so each group is held against its own parent's area.
    // txtInfo[6] can stand for all the boxes because the loop above showed it to be the lowest.
    for (QWidget *child : {static_cast<QWidget *>(c->fraCroInfo), static_cast<QWidget *>(c->txtInfo[6])})
        QVERIFY(page->rect().contains(child->geometry()));
    for (QWidget *child : {static_cast<QWidget *>(c->imgBasic), static_cast<QWidget *>(c->lblinfo[7]),
                           static_cast<QWidget *>(c->cmdInfo[0]), static_cast<QWidget *>(c->cmdInfo[1])})
        QVERIFY(c->fraCroInfo->contentsRect().contains(child->geometry()));
    QVERIFY(c->fraCroInfo->y() > c->txtInfo[6]->geometry().bottom());
}

void tst_frmCroInfo::firstSaveAddsTheRow()
{
    frmCroInfo *c = openCompany();
    QCOMPARE(fieldTexts(c), QStringList(7, QString()));
    c->txtInfo[0]->setText(u"  华夏公司  "_s);
    c->txtInfo[2]->setText(u" 010-1234 "_s);
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    QVERIFY(desk().messages.isEmpty());
    QVERIFY(c->isVisible());
    // Blanks around the typed texts are gone, and the six columns left blank print as nothing
    // between the bars.
    QCOMPARE(m_app->rows(SelectCompany), QStringList{u"华夏公司||010-1234|||||"_s});
    // quote() prints NULL and '' differently: in a newly added row, blank fields are stored as
    // empty strings, not as NULL.
    QCOMPARE(m_app->rows(u"select quote(法人代表), quote(商标) from 公司信息"_s), QStringList{u"''|''"_s});
    QCOMPARE(fieldTexts(c), (QStringList{u"华夏公司"_s, u""_s, u"010-1234"_s, u""_s, u""_s, u""_s, u""_s}));
    // Node A is the root of the main window's tree; it takes the new name at the save, while the
    // company window is still open.
    QCOMPARE(TreeView::text(m_main->tvwManage().findNode(u"A"_s)), u"华夏公司"_s);

    // A second save changes the one row.
    c->txtInfo[1]->setText(u"李总"_s);
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    // A single line in the result proves that the second save updated the row instead of inserting
    // another.
    QCOMPARE(m_app->rows(SelectCompany), QStringList{u"华夏公司|李总|010-1234|||||"_s});
}

void tst_frmCroInfo::emptyNameShowsCompany()
{
    insertCompany({});
    frmCroInfo *c = openCompany();
    QCOMPARE(TreeView::text(m_main->tvwManage().findNode(u"A"_s)), u"某某公司"_s);
    c->txtInfo[0]->setText(u"   "_s);
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    QCOMPARE(m_app->rows(u"select quote(公司名称) from 公司信息"_s), QStringList{u"''"_s});
    // An empty name is accepted and stored as '', but the root then falls back to the plain word
    // 公司 so that it still has a caption.
    QCOMPARE(TreeView::text(m_main->tvwManage().findNode(u"A"_s)), u"公司"_s);
}

void tst_frmCroInfo::textsCutToTheColumnAndShownBack()
{
    frmCroInfo *c = openCompany();
    const QString long60 = QString(60, u'长');
    c->txtInfo[0]->setText(long60);          // 公司名称 VARCHAR(50)
    c->txtInfo[4]->setText(u" 1234567890123 "_s); // 邮编 VARCHAR(10)
    // A character outside the basic plane counts once and is not split at the cut.
    c->txtInfo[1]->setText(QString(19, u'甲') + u"\U00020000😀"_s); // 法人代表 VARCHAR(20)
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    QVERIFY(desk().messages.isEmpty());
    // SQLite does not enforce the length in VARCHAR(50), so the cut has to come from the program:
    // 60 characters become 50, without a message.
    QCOMPARE(c->txtInfo[0]->text(), QString(50, u'长'));
    // Trimming comes before cutting. Cut to ten first, " 1234567890123 " would keep its leading
    // blank and lose the digit 0.
    QCOMPARE(c->txtInfo[4]->text(), u"1234567890"_s);
    // 19 plain characters and one surrogate pair make 20 characters but 21 UTF-16 units. A cut at
    // 20 units would leave half a pair; here the pair stays and the emoji, character 21, goes.
    QCOMPARE(c->txtInfo[1]->text(), QString(19, u'甲') + u"\U00020000"_s);
    QCOMPARE(m_app->rows(u"select 公司名称, 邮编, 法人代表 from 公司信息"_s),
             QStringList{QString(50, u'长') + u"|1234567890|"_s + QString(19, u'甲') + u"\U00020000"_s});
    QCOMPARE(TreeView::text(m_main->tvwManage().findNode(u"A"_s)), QString(50, u'长'));
}

void tst_frmCroInfo::loadsTheRowAndSavesItUnchanged()
{
    const QString logo = writePicture(u"logo.bmp"_s);
    insertCompany(logo);
    // Takes the blanks off the stored name, because a save trims it and the comparison with the
    // earlier state would fail.
    m_app->own.execute(u"update 公司信息 set 公司名称 = '某某公司'"_s);
    const QStringList before = m_app->rows(u"select quote(公司名称), quote(法人代表), quote(电话), quote(传真), "
                                           "quote(邮编), quote(地址), quote(网址), quote(商标) from 公司信息"_s);
    frmCroInfo *c = openCompany();
    // The two NULL columns show as empty boxes, just as an empty string would, so the save has to
    // remember which of them were NULL.
    QCOMPARE(fieldTexts(c), (QStringList{u"某某公司"_s, u"王总"_s, u""_s, u"010-2"_s, u"100000"_s, u"北京"_s, u""_s}));
    QCOMPARE(c->strLogoPath, logo);
    QVERIFY(c->imgBasic->hasPicture());
    QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    // NULLs stay NULL: a record saved unchanged is stored as it was.
    QCOMPARE(m_app->rows(u"select quote(公司名称), quote(法人代表), quote(电话), quote(传真), "
                         "quote(邮编), quote(地址), quote(网址), quote(商标) from 公司信息"_s),
             before);
    QCOMPARE(m_app->rows(u"select count(*) from 公司信息"_s), QStringList{u"1"_s});
}

void tst_frmCroInfo::logo_data()
{
    QTest::addColumn<QString>("steps"); // a: choose a file, n: cancel the dialog, c: clear; then s: 确定 or x: 关闭
    QTest::addColumn<QString>("stored"); // old, new or empty
    // Whether the window shows a picture at the end; looked at only if it is still loaded, so it
    // has no effect in the rows that close it.
    QTest::addColumn<bool>("picture");

    QTest::newRow("choose, save") << u"as"_s << u"new"_s << true;
    QTest::newRow("cancel the dialog, save") << u"ns"_s << u"old"_s << true;
    // Cancelling the second dialog must keep the file chosen in the first, not go back to the
    // stored one.
    QTest::newRow("choose, then cancel the dialog, save") << u"ans"_s << u"new"_s << true;
    QTest::newRow("clear, close") << u"cx"_s << u"old"_s << false;
    QTest::newRow("clear, save") << u"cs"_s << u"empty"_s << false;
    QTest::newRow("choose, close") << u"ax"_s << u"old"_s << true;
}

void tst_frmCroInfo::logo()
{
    QFETCH(QString, steps);
    QFETCH(QString, stored);
    QFETCH(bool, picture);
    const QString oldLogo = writePicture(u"old.bmp"_s);
    const QString newLogo = writePicture(u"new.bmp"_s, {30, 60});
    insertCompany(oldLogo);
    frmCroInfo *c = openCompany();
    for (const QChar step : steps) {
        if (step == u'a' || step == u'n') {
            // An empty optional stands for a cancelled dialog, a path for a chosen file.
            desk().fileAnswers = {step == u'a' ? std::optional<QString>(newLogo) : std::nullopt};
            QTest::mouseClick(c->cmdInfo[0], Qt::LeftButton);
            // Takes the newest request, since the steps "ans" open the dialog twice.
            const FileDialogRequest &request = desk().fileRequests.constLast();
            QCOMPARE(request.kind, FileDialogRequest::Open);
            QCOMPARE(request.filter, LogoFilter);
            // The dialog proposes no file name, even though a logo is stored.
            QCOMPARE(request.fileName, QString());
        } else if (step == u'c') {
            QTest::mouseClick(c->cmdInfo[1], Qt::LeftButton);
            QVERIFY(!c->imgBasic->hasPicture());
            // Clearing affects just the window at first; the row "clear, close" shows that the
            // stored path survives until a save.
            QCOMPARE(c->strLogoPath, QString());
        } else if (step == u's') {
            QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
        } else {
            // A changed logo is not saved: 否 to the question.
            desk().answers = {MsgResult::No};
            QTest::mouseClick(c->cmdEdit[1], Qt::LeftButton);
            QVERIFY(c->isUnloaded());
        }
    }
    if (c->isLoaded())
        QCOMPARE(c->imgBasic->hasPicture(), picture);
    const QString expected = stored == u"new" ? newLogo : stored == u"old" ? oldLogo : QString();
    QCOMPARE(m_app->rows(u"select 商标 from 公司信息"_s), QStringList{expected});
    // Passes with no message at all as well; what it rules out is any text other than the question
    // about saving, such as a load error.
    for (const QString &message : messageTexts(desk()))
        QCOMPARE(message, u"数据已修改,是否保存?"_s);
}

void tst_frmCroInfo::fileThatIsNoPictureIsReported()
{
    const QString logo = writePicture(u"logo.bmp"_s);
    insertCompany(logo);
    // The name ends in .bmp, so it fits the dialog's filter; only the content gives the file away.
    const QString text = m_app->dir.path() + u"/note.bmp"_s;
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing writes the buffered text to disk before the program tries to load the file.
    file.close();
    frmCroInfo *c = openCompany();
    desk().fileAnswers = {text};
    QTest::mouseClick(c->cmdInfo[0], Qt::LeftButton);
    QCOMPARE(desk().messages.size(), 1);
    QCOMPARE(desk().lastMessage().text, u"错误：481\r\n无效图片"_s);
    QCOMPARE(desk().lastMessage().icon, MsgIcon::Exclamation);
    QCOMPARE(desk().lastMessage().title, u"运行错误"_s);
    // A failed load leaves the previous path and picture in place, so a later save would not lose
    // the stored logo.
    QCOMPARE(c->strLogoPath, logo);
    QVERIFY(c->imgBasic->hasPicture());
}

void tst_frmCroInfo::closingAsksForChanges_data()
{
    QTest::addColumn<QString>("change"); ///< none, name, logo
    QTest::addColumn<QString>("how");    ///< 关闭, Enter, Esc, close box
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    // True when the row differs from the start, whether the save came from the closing question or
    // from an earlier click on 确定.
    QTest::addColumn<bool>("saved");
    using R = MsgResult;
    // The stored name has blanks around it, yet no question is expected in these rows: that
    // padding alone must not count as a change.
    for (const QString &how : {u"关闭"_s, u"Enter"_s, u"Esc"_s, u"close box"_s})
        QTest::addRow("unchanged, %s", qPrintable(how)) << u"none"_s << how << QList<R>{} << false << true << false;
    QTest::newRow("name typed, Enter, 否: closed, nothing written")
        << u"name"_s << u"Enter"_s << QList<R>{R::No} << true << true << false;
    QTest::newRow("name typed, Esc, 是: saved, closed")
        << u"name"_s << u"Esc"_s << QList<R>{R::Yes} << true << true << true;
    QTest::newRow("name typed, close box, 取消: stays")
        << u"name"_s << u"close box"_s << QList<R>{R::Cancel} << true << false << false;
    QTest::newRow("logo cleared, 关闭, 是: saved, closed")
        << u"logo"_s << u"关闭"_s << QList<R>{R::Yes} << true << true << true;
    QTest::newRow("name typed and saved, then 关闭: no question")
        << u"saved"_s << u"关闭"_s << QList<R>{} << false << true << true;
}

void tst_frmCroInfo::closingAsksForChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, how);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    insertCompany(u"C:/logo.bmp"_s);
    const QStringList before = m_app->rows(SelectCompany);
    frmCroInfo *c = openCompany();
    if (change == u"name"_s || change == u"saved"_s)
        c->txtInfo[0]->setText(u"新名称"_s);
    if (change == u"saved"_s)
        QTest::mouseClick(c->cmdEdit[0], Qt::LeftButton);
    if (change == u"logo"_s)
        QTest::mouseClick(c->cmdInfo[1], Qt::LeftButton);
    // Forgets messages from the opening and from the save in the "saved" case, so that only the
    // question asked on closing is counted.
    desk().clear();
    desk().answers = answers;
    closeTheWay(c, how, c->cmdEdit[1], c->txtInfo[0]);
    QCOMPARE(messageTexts(desk()), asked ? QStringList{u"数据已修改,是否保存?"_s} : QStringList{});
    if (asked)
        QCOMPARE(desk().lastMessage().buttons, MsgButtons::YesNoCancel);
    QCOMPARE(c->isUnloaded(), closed);
    // The main window stays disabled after 取消, because the company window is still open.
    QCOMPARE(m_main->isEnabled(), closed);
    const QString root = TreeView::text(m_main->tvwManage().findNode(u"A"_s));
    if (!saved) {
        QCOMPARE(m_app->rows(SelectCompany), before);
        QCOMPARE(root, u"某某公司"_s);
    } else if (change == u"logo"_s) {
        // Saving a cleared logo also trims the name, keeps both NULLs and stores the logo as an
        // empty string.
        QCOMPARE(m_app->rows(SelectCompany), QStringList{u"某某公司|王总|NULL|010-2|100000|北京|NULL|"_s});
    } else {
        QCOMPARE(m_app->rows(SelectCompany), QStringList{u"新名称|王总|NULL|010-2|100000|北京|NULL|C:/logo.bmp"_s});
        QCOMPARE(root, u"新名称"_s);
    }
}

// The Q_OBJECT class is defined in a .cpp, so the generated moc code is included below, after the
// class it refers to.
HV_TEST_MAIN(tst_frmCroInfo)
#include "tst_frmCroInfo.moc"
