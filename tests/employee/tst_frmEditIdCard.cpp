/*
 * Drives the employee form through simulated clicks and keystrokes and checks what it does with an
 * identity card number on saving and on leaving the number box. A row seeds the database, opens
 * the form, fills its boxes, queues the answers for the coming message boxes and clicks save; it
 * then compares the recorded message texts and the stored employee row. The queue has to be filled
 * before the click, because the save runs through its questions inside that click. The global
 * gCurEmpNo selects the employee that subLoad shows, so it is set before subLoad is called.
 */
#include "support/AppFixture.h"
#include "support/ChildWindowCase.h"
#include "support/EmployeeRows.h"
#include "support/TestMain.h"

#include "data/Connection.h"
#include "text/IdCard.h"
#include "data/Recordset.h"
#include "employee/frmEdit.h"
#include "shell/modManage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Lets MsgResult serve as a column type in a test table; numberOfAnotherEmployee_data keeps the
// queued answer in one.
Q_DECLARE_METATYPE(MsgResult)

namespace {

// Its presence at the end of the recorded messages is how the tests tell a completed save from a
// refused one.
const QString Saved = u"保存成功!"_s;
// Starts with a line break because it is appended directly to the text of a warning, even where
// that text already consists of two lines.
const QString Ask = u"\r\n是否仍然保存?"_s;
// The 17th digit gives the sex, odd for male: here 1. The last digit is the check: the weighted
// sum of the first 17 digits is 194, 194 mod 11 is 7, and remainder 7 maps to 5.
const QString Male1980 = u"440301198005010015"_s; // 1980-5-1, 男
// The 17th digit is 2, even, hence female. The weighted sum is 167, 167 mod 11 is 2, and remainder
// 2 maps to X. The old form drops the century digits 19 and the check character.
const QString Female1949 = u"11010519491231002X"_s; // 1949-12-31, 女; old form 110105491231002

/// Whole years since the birth date as of today, counted as a person counts birthdays.
int yearsSince(const QDate &birth)
{
    const QDate today = QDate::currentDate();
    // Moves the birthday into the current year to see whether it has come. For a birth on
    // 1949-12-31, a day in 2030 before 31 December gives 2030 - 1949 - 1 = 80, and 31 December
    // itself gives 81.
    const bool hadBirthday = QDate(today.year(), birth.month(), birth.day()) <= today;
    return today.year() - birth.year() - (hadBirthday ? 0 : 1);
}

/// A number with a correct check character whose birth date is the given day.
QString bornOn(const QDate &day)
{
    // Six digits of region, eight of date and three of sequence make the 17 characters that the
    // check character is computed from. With the check correct, the date is the only thing left to
    // object to.
    const QString body = u"110105"_s + day.toString(u"yyyyMMdd"_s) + u"001"_s;
    return body + IdCard::checkCharacter(body);
}

} // namespace

// QObject has to stay the first base, as moc requires. Qt Test pairs a test with its table through
// the _data suffix, so both must be renamed together.
class tst_frmEditIdCard : public QObject, public ChildWindowCase<> {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just once per function. The row
    // counts below depend on that: they expect no employees other than those the current row
    // added.
    void init();
    void cleanup();

    void questionBeforeSaving_data();
    void questionBeforeSaving();
    void answerNoWritesNothing_data();
    void answerNoWritesNothing();
    void formChecksComeFirst_data();
    void formChecksComeFirst();
    void numberOfAnotherEmployee_data();
    void numberOfAnotherEmployee();
    void bothQuestionsInOrder();
    void fillsEmptyFieldsOnLeaving_data();
    void fillsEmptyFieldsOnLeaving();
    void filledFieldsSaveWithoutQuestion_data();
    void filledFieldsSaveWithoutQuestion();

private:
    frmEdit *openActive();
    /// A new employee E100 张三 in the first department, 身份证号 typed as given.
    frmEdit *startNew(const QString &idNumber);
    // The number is a QVariant so that a null one can be passed to store NULL, which is different
    // from an empty text.
    void insertEmployee(const QString &number, const QString &name, const QVariant &idNumber);
    // Callers dereference the result at once, so the employee's row has to exist.
    // questionBeforeSaving compares the row count first, and a save that wrote nothing fails
    // there.
    std::optional<QVariant> stored(const QString &number, const QString &column);
    int employeeRows();
    QStringList messageTexts() const;
};

void tst_frmEditIdCard::init()
{
    startCase();
    // Needs the connection, so it follows startCase. The tests rely on this department twice:
    // startNew selects index 0 of the department list, and insertEmployee writes department id 1.
    m_db->execute(u"insert into 隶属部门 (id, 隶属部门, 上层部门, 部门职责, 层次) values (1, '销售部', '', '', 1)"_s);
}

void tst_frmEditIdCard::cleanup()
{
    endCase();
}

frmEdit *tst_frmEditIdCard::openActive()
{
    auto *f = new frmEdit;
    f->showForm();
    f->activateWindow();
    // Focus checks and typing into the number box depend on the window being active. This can only
    // warn, since QVERIFY contains a bare return and does not compile in a function that returns a
    // pointer.
    if (!QTest::qWaitForWindowActive(f))
        qWarning("the form did not become active");
    return f;
}

frmEdit *tst_frmEditIdCard::startNew(const QString &idNumber)
{
    frmEdit *f = openActive();
    // Button 0 begins a new record and button 1, clicked by the tests, saves it. Among the text
    // boxes, 21 is the employee number, 18 the name and 0 the identity card number.
    QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
    f->cboManage->setCurrentIndex(0);
    f->TxtPersonal[21]->setText(u"E100"_s);
    f->TxtPersonal[18]->setText(u"张三"_s);
    f->TxtPersonal[0]->setText(idNumber);
    return f;
}

void tst_frmEditIdCard::insertEmployee(const QString &number, const QString &name, const QVariant &idNumber)
{
    // Values are bound, not pasted into the statement, so surrounding blanks and NULL arrive in
    // the table just as the row specifies them.
    m_db->execute(u"insert into 员工详细资料 (员工编号, 姓名, 隶属部门, 身份证号, 离职类别, 状态, 照片路径) "
                  u"values (?, ?, 1, ?, '', '', '')"_s,
                  {number, name, idNumber});
}

std::optional<QVariant> tst_frmEditIdCard::stored(const QString &number, const QString &column)
{
    return storedEmployeeValue(*m_db, number, column);
}

int tst_frmEditIdCard::employeeRows()
{
    // The leading colons are required: inside the class the member hides the free function of the
    // same name, and an unqualified call would find only the member, which takes no argument.
    return ::employeeRows(*m_db);
}

QStringList tst_frmEditIdCard::messageTexts() const
{
    // Texts keep the order in which the boxes appeared. Comparing the whole list therefore also
    // catches an extra, missing or misplaced message.
    QStringList texts;
    for (const MessageRecord &m : m_app->desktop.messages)
        texts << m.text;
    return texts;
}

// ---------------------------------------------------------------------------------------------

void tst_frmEditIdCard::questionBeforeSaving_data()
{
    QTest::addColumn<QString>("idNumber");
    QTest::addColumn<QString>("birth"); // 出生日期 as typed
    QTest::addColumn<QString>("sex");   // 性别 as typed
    QTest::addColumn<QString>("question"); // empty: none is asked

    // Computed at run time so that the row stays just one day past the limit whenever the suite is
    // run.
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // The correct check digit for this body is 5, as in Male1980; only that last digit differs.
    QTest::newRow("wrong check digit") << u"440301198005010016"_s << QString() << QString()
                                       << u"身份证号校验位不正确,号码中可能有输错的数字。"_s + Ask;
    QTest::newRow("17 characters") << u"44030119800501001"_s << QString() << QString()
                                   << u"身份证号应为18位(旧号码为15位),现在是17位。"_s + Ask;
    QTest::newRow("19 characters") << u"4403011980050100150"_s << QString() << QString()
                                   << u"身份证号应为18位(旧号码为15位),现在是19位。"_s + Ask;
    // The letter O stands where a zero belongs. The length is still 18, so the complaint is about
    // the characters and not the count.
    QTest::newRow("letter in the body") << u"4403011980O5010015"_s << QString() << QString()
                                        << u"身份证号只能由数字组成,18位号码的最后一位可以是X。"_s + Ask;
    // 30 February, with a check digit that is correct: the weighted sum 102 leaves 3 modulo 11,
    // which maps to 9. Only the date can trigger the question.
    QTest::newRow("19000230") << u"110105190002300019"_s << QString() << QString()
                              << u"身份证号中的出生日期19000230不存在。"_s + Ask;
    QTest::newRow("born tomorrow") << bornOn(tomorrow) << QString() << QString()
                                   << u"身份证号中的出生日期"_s + tomorrow.toString(u"yyyyMMdd"_s) + u"晚于今天。"_s + Ask;
    QTest::newRow("another birth date") << Male1980 << u"1980-5-2"_s << u"男"_s
                                        << u"身份证号中的出生日期是1980-5-1,与出生日期1980-5-2不符。"_s + Ask;
    QTest::newRow("the other sex") << Male1980 << u"1980-5-1"_s << u"女"_s
                                   << u"身份证号表明性别为男,与性别女不符。"_s + Ask;
    // Two-digit year 49 is read as 1949, and the even sequence 002 means female. Both mismatches
    // go into a single question, one per line, with the closing sentence appended once.
    QTest::newRow("old form, other date and sex")
        << u"110105491231002"_s << u"1949-12-30"_s << u"男"_s
        << u"身份证号中的出生日期是1949-12-31,与出生日期1949-12-30不符。\r\n身份证号表明性别为女,与性别男不符。"_s + Ask;
    // Must pass silently, so dates have to be compared as dates and not as text, and blanks around
    // the sex must not count as a difference.
    QTest::newRow("agrees, date written otherwise") << Male1980 << u"1980-05-01"_s << u" 男"_s << QString();
    QTest::newRow("agrees, lower-case x") << u"11010519491231002x"_s << u"1949/12/31"_s << u"女"_s << QString();
    QTest::newRow("valid, nothing to compare") << Male1980 << QString() << QString() << QString();
    // A number of blanks counts as none given, so the date and sex beside it have nothing to
    // disagree with.
    QTest::newRow("blank number") << u"   "_s << u"1980-5-2"_s << u"女"_s << QString();
}

void tst_frmEditIdCard::questionBeforeSaving()
{
    QFETCH(QString, idNumber);
    QFETCH(QString, birth);
    QFETCH(QString, sex);
    QFETCH(QString, question);

    frmEdit *f = startNew(idNumber);
    f->txtDate[0]->setText(birth);
    f->cboPersonal[0]->setEditText(sex);
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    if (question.isEmpty()) {
        QCOMPARE(messageTexts(), QStringList{Saved});
    } else {
        // The inner parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the macro arguments at the comma.
        QCOMPARE(messageTexts(), (QStringList{question, Saved}));
        const MessageRecord &asked = desk().messages.first();
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QCOMPARE(asked.icon, MsgIcon::Information);
        QCOMPARE(asked.title, u"Halvenor"_s);
    }
    // 是 saves the record as the form holds it: the number as typed, the fields as they were.
    QCOMPARE(employeeRows(), 1);
    // Blank input is expected as NULL. Otherwise the text is cut to 18 characters: the
    // 19-character 4403011980050100150 is stored as 440301198005010015, while shorter numbers stay
    // whole.
    const QVariant number = *stored(u"E100"_s, u"身份证号"_s);
    if (idNumber.trimmed().isEmpty())
        QVERIFY(number.isNull());
    else
        QCOMPARE(number.toString(), idNumber.left(18));
    // In the row with a valid number and no sex this expects the sex to stay empty: a number put
    // in by setText, without the box being entered and left, fills nothing.
    QCOMPARE(stored(u"E100"_s, u"性别"_s)->toString(), sex);
    QVERIFY(!f->blnAdding);
}

void tst_frmEditIdCard::answerNoWritesNothing_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("new employee") << true;
    QTest::newRow("changed employee") << false;
}

void tst_frmEditIdCard::answerNoWritesNothing()
{
    QFETCH(bool, adding);
    // In the adding case this employee is a bystander that must stay untouched; in the other it is
    // the record being edited. The expected row count is 1 in both.
    insertEmployee(u"E001"_s, u"李四"_s, Male1980);

    frmEdit *f = nullptr;
    if (adding) {
        f = startNew(u"440301198005010016"_s);
    } else {
        gCurEmpNo = u"E001"_s;
        f = openActive();
        f->subLoad();
        f->TxtPersonal[18]->setText(u"李四光"_s);
        f->TxtPersonal[0]->setText(u"440301198005010016"_s);
    }
    // Establishes that another tab is in front before the save, so that finding index 0 afterwards
    // proves the refusal brought the number's tab forward.
    QCOMPARE(f->stbEdit->currentIndex(), 1);
    desk().answers = {MsgResult::No};
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(messageTexts(), QStringList{u"身份证号校验位不正确,号码中可能有输错的数字。"_s + Ask});
    QCOMPARE(f->stbEdit->currentIndex(), 0);
    // Focus sits on the inner editor widget, not on the TxtPersonal object itself, hence editor().
    QCOMPARE(QApplication::focusWidget(), f->TxtPersonal[0]->editor());
    QCOMPARE(employeeRows(), 1);
    QCOMPARE(stored(u"E001"_s, u"姓名"_s)->toString(), u"李四"_s);
    QCOMPARE(stored(u"E001"_s, u"身份证号"_s)->toString(), Male1980);
    // A refusal must not end the editing state: an addition is still an addition, with button 2
    // enabled and no current employee, and a change still refers to E001.
    QCOMPARE(f->blnAdding, adding);
    QCOMPARE(f->cmdEdit[2]->isEnabled(), adding);
    QCOMPARE(gCurEmpNo, adding ? QString() : u"E001"_s);
    // The box keeps what was typed, and the same save answered 是 goes through.
    QCOMPARE(f->TxtPersonal[0]->text(), u"440301198005010016"_s);
    // The answers are set anew for the second save, which meets the same question because the
    // number is unchanged.
    desk().answers = {MsgResult::Yes};
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    QCOMPARE(desk().lastMessage().text, Saved);
    const QString number = adding ? u"E100"_s : u"E001"_s;
    QCOMPARE(stored(number, u"身份证号"_s)->toString(), u"440301198005010016"_s);
}

void tst_frmEditIdCard::formChecksComeFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    // Both rows carry a number with a wrong check digit, so a missing name or a taken employee
    // number has to stop the save before the number is questioned.
    QTest::newRow("no name") << QString() << u"E100"_s << u"员工姓名不能为空,请重新输入!"_s;
    QTest::newRow("number taken") << u"张三"_s << u"E001"_s << u"此员工编号已在存在,请输入新的编号!"_s;
}

void tst_frmEditIdCard::formChecksComeFirst()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(QString, message);
    insertEmployee(u"E001"_s, u"李四"_s, Male1980);

    frmEdit *f = startNew(Male1980); // a bad check digit and another employee's number alike
    f->TxtPersonal[0]->setText(u"440301198005010016"_s);
    f->TxtPersonal[18]->setText(name);
    f->TxtPersonal[21]->setText(number);
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    // One message with only an OK button: the save ended at the form check. No answers are queued
    // since no question is expected.
    QCOMPARE(messageTexts(), QStringList{message});
    QCOMPARE(desk().lastMessage().buttons, MsgButtons::Ok);
    QCOMPARE(employeeRows(), 1);
}

void tst_frmEditIdCard::numberOfAnotherEmployee_data()
{
    QTest::addColumn<QString>("storedNumber"); // 身份证号 of E001 张三
    QTest::addColumn<QString>("shown");        // the employee the form shows
    QTest::addColumn<bool>("adding");          // then 添加 and a new employee E100
    QTest::addColumn<QString>("typed");
    QTest::addColumn<MsgResult>("answer");
    QTest::addColumn<bool>("asked");

    const MsgResult yes = MsgResult::Yes;
    const MsgResult no = MsgResult::No;
    QTest::newRow("the same number, 是") << Male1980 << QString() << true << Male1980 << yes << true;
    QTest::newRow("the same number, 否") << Male1980 << QString() << true << Male1980 << no << true;
    // Matching must bridge the two forms: 110105491231002 with 19 inserted after the sixth digit,
    // plus the check character X, is Female1949. The next row tries the opposite direction, with a
    // lower-case x.
    QTest::newRow("stored in the old form") << u"110105491231002"_s << QString() << true << Female1949 << yes << true;
    QTest::newRow("typed in the old form") << u"11010519491231002x"_s << QString() << true << u"110105491231002"_s
                                           << no << true;
    QTest::newRow("stored with blanks") << u" 440301198005010015 "_s << QString() << true << Male1980 << yes << true;
    // Having shown E001 earlier must not exempt its number: once an addition is started, E001 is
    // another employee again.
    QTest::newRow("added after E001 was shown") << Male1980 << u"E001"_s << true << Male1980 << no << true;
    QTest::newRow("another employee changed") << Male1980 << u"E002"_s << false << Male1980 << no << true;
    // Also a valid number, 023 in place of 001 with check digit 3, so neither question has a
    // cause. The queued refusal would block the save if one were asked.
    QTest::newRow("a different number") << Male1980 << QString() << true << u"440301198005010023"_s << no << false;
    // The employee's own row has to be left out of the search, or saving an unchanged record would
    // report itself as a duplicate.
    QTest::newRow("E001 keeps its own number") << Male1980 << u"E001"_s << false << Male1980 << no << false;
}

void tst_frmEditIdCard::numberOfAnotherEmployee()
{
    QFETCH(QString, storedNumber);
    QFETCH(QString, shown);
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(MsgResult, answer);
    QFETCH(bool, asked);
    insertEmployee(u"E001"_s, u"张三"_s, storedNumber);
    // E002 has NULL as its number, which also lets the refusal branch below confirm that nothing
    // was written to it.
    insertEmployee(u"E002"_s, u"王五"_s, QVariant());

    gCurEmpNo = shown;
    frmEdit *f = openActive();
    f->subLoad();
    if (adding) {
        QTest::mouseClick(f->cmdEdit[0], Qt::LeftButton);
        f->cboManage->setCurrentIndex(0);
        f->TxtPersonal[21]->setText(u"E100"_s);
        f->TxtPersonal[18]->setText(u"赵六"_s);
    }
    f->TxtPersonal[0]->setText(typed);
    desk().answers = {answer};
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    // Without a question the queued answer has no say, so the save is expected even in rows whose
    // answer is no.
    const bool saved = !asked || answer == MsgResult::Yes;
    QStringList expected;
    if (asked)
        expected << u"员工编号为E001的员工张三已登记了同一个身份证号。"_s + Ask;
    if (saved)
        expected << Saved;
    QCOMPARE(messageTexts(), expected);
    if (saved) {
        QCOMPARE(stored(adding ? u"E100"_s : shown, u"身份证号"_s)->toString(), typed);
    } else {
        QCOMPARE(QApplication::focusWidget(), f->TxtPersonal[0]->editor());
        QCOMPARE(employeeRows(), 2);
        QVERIFY(stored(u"E002"_s, u"身份证号"_s)->isNull());
    }
    // Holds in all rows, including the one that saves E001 itself, because there the typed number
    // equals the stored one.
    QCOMPARE(stored(u"E001"_s, u"身份证号"_s)->toString(), storedNumber);
}

void tst_frmEditIdCard::bothQuestionsInOrder()
{
    // A number that is not valid is still the same text another employee holds.
    insertEmployee(u"E001"_s, u"张三"_s, u"4403011980050100"_s);
    // Sixteen characters, so validity is questioned first; yes leads on to the duplicate question,
    // and no to that one still cancels the save. The match is on plain text, as no birth date can
    // be relied on here.
    frmEdit *f = startNew(u"4403011980050100"_s);
    desk().answers = {MsgResult::Yes, MsgResult::No};
    QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);

    QCOMPARE(messageTexts(), (QStringList{u"身份证号应为18位(旧号码为15位),现在是16位。"_s + Ask,
                                          u"员工编号为E001的员工张三已登记了同一个身份证号。"_s + Ask}));
    QCOMPARE(employeeRows(), 1);
    QCOMPARE(QApplication::focusWidget(), f->TxtPersonal[0]->editor());
}

void tst_frmEditIdCard::fillsEmptyFieldsOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("birthBefore");
    QTest::addColumn<QString>("sexBefore");
    QTest::addColumn<QString>("ageBefore");
    QTest::addColumn<QString>("birthAfter");
    QTest::addColumn<QString>("sexAfter");
    QTest::addColumn<QString>("ageAfter");

    // Ages depend on the day of the run, so they are computed here and not written as constants.
    const QString age1980 = QString::number(yearsSince(QDate(1980, 5, 1)));
    const QString age1949 = QString::number(yearsSince(QDate(1949, 12, 31)));
    QTest::newRow("all empty") << Male1980 << QString() << QString() << QString() << u"1980-5-1"_s << u"男"_s
                               << age1980;
    QTest::newRow("old form") << u"110105491231002"_s << QString() << QString() << QString() << u"1949-12-31"_s
                              << u"女"_s << age1949;
    QTest::newRow("blanks count as empty") << u"11010519491231002x"_s << u"  "_s << u" "_s << u" "_s
                                           << u"1949-12-31"_s << u"女"_s << age1949;
    // The date agrees with the number, so its spelling is left alone and the age is still filled
    // in.
    QTest::newRow("date already filled alike") << Male1980 << u"1980-05-01"_s << QString() << QString()
                                               << u"1980-05-01"_s << u"男"_s << age1980;
    // A date that contradicts the number is kept and suppresses the age, while the empty sex is
    // filled all the same.
    QTest::newRow("other date kept, no age") << Male1980 << u"1981-1-1"_s << QString() << QString()
                                             << u"1981-1-1"_s << u"男"_s << QString();
    QTest::newRow("sex and age kept") << Male1980 << QString() << u"女"_s << u"30"_s << u"1980-5-1"_s << u"女"_s
                                      << u"30"_s;
    QTest::newRow("not valid: nothing") << u"440301198005010016"_s << QString() << QString() << QString()
                                        << QString() << QString() << QString();
    QTest::newRow("empty: nothing") << QString() << QString() << QString() << QString() << QString() << QString()
                                    << QString();
}

void tst_frmEditIdCard::fillsEmptyFieldsOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, birthBefore);
    QFETCH(QString, sexBefore);
    QFETCH(QString, ageBefore);
    QFETCH(QString, birthAfter);
    QFETCH(QString, sexAfter);
    QFETCH(QString, ageAfter);

    frmEdit *f = openActive();
    f->txtDate[0]->setText(birthBefore);
    f->cboPersonal[0]->setEditText(sexBefore);
    f->txtCorp[0]->setText(ageBefore);
    // The box's tab must be in front first, since a widget on a hidden page cannot take the focus.
    f->stbEdit->setCurrentIndex(0);
    QWidget *box = f->TxtPersonal[0]->editor();
    box->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, typed);
    // Unchanged until the box is left.
    QCOMPARE(f->txtDate[0]->text(), birthBefore);
    // Tab moves the focus away, and that is the event which triggers the filling. The check after
    // it makes sure the focus really left.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != box);

    QCOMPARE(f->txtDate[0]->text(), birthAfter);
    QCOMPARE(f->cboPersonal[0]->currentText().trimmed(), sexAfter);
    QCOMPARE(f->txtCorp[0]->text().trimmed(), ageAfter);
    QCOMPARE(f->TxtPersonal[0]->text(), typed);
    // Filling is silent even for the number with a wrong check digit; objections are raised on
    // saving.
    QVERIFY(desk().messages.isEmpty());
}

void tst_frmEditIdCard::filledFieldsSaveWithoutQuestion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // click 保存, Alt+S, or Enter answered 是
    QTest::addColumn<QString>("storedNumber");
    QTest::addColumn<QStringList>("messages");
    const QStringList saved{Saved};
    const QStringList askedThenSaved{u"数据已修改,是否保存?"_s, Saved};
    QTest::newRow("click") << u"11010519491231002x"_s << u"click"_s << u"11010519491231002x"_s << saved;
    QTest::newRow("Alt+S in the box") << u"11010519491231002x"_s << u"alt"_s << u"11010519491231002x"_s << saved;
    QTest::newRow("Enter in the box, 是") << u"11010519491231002x"_s << u"enter"_s << u"11010519491231002x"_s
                                         << askedThenSaved;
    // Blanks around the number: the number checked is the number stored, its check character kept.
    QTest::newRow("blanks around, click") << u" 11010519491231002X "_s << u"click"_s << u"11010519491231002X"_s
                                          << saved;
    // Blanks have to go before the cut to 18 characters. Cutting first would keep the leading
    // blank and 17 digits, and lose the X.
    QTest::newRow("blanks around, Alt+S") << u" 11010519491231002X "_s << u"alt"_s << u"11010519491231002X"_s
                                          << saved;
}

void tst_frmEditIdCard::filledFieldsSaveWithoutQuestion()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, storedNumber);
    QFETCH(QStringList, messages);
    // Typed, then saved while the focus may still be in the box: the fields that leaving the box
    // fills are filled before the save, and the record is stored with them.
    frmEdit *f = startNew(QString());
    f->stbEdit->setCurrentIndex(0);
    QWidget *box = f->TxtPersonal[0]->editor();
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(box, typed);
    if (how == u"click")
        QTest::mouseClick(f->cmdEdit[1], Qt::LeftButton);
    else if (how == u"alt")
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier); // the button clicks a moment later
    else
        QTest::keyClick(box, Qt::Key_Return); // 关闭 asks; the first answer, 是, saves

    // Polls instead of comparing once, because Alt+S triggers the button's click only after a
    // short delay and the list would still be empty.
    QTRY_COMPARE(messageTexts(), messages);
    QCOMPARE(stored(u"E100"_s, u"身份证号"_s)->toString(), storedNumber);
    // The number was typed into an otherwise unfilled record, so the date, sex and age found here
    // can only come from the filling having run before the save.
    QCOMPARE(stored(u"E100"_s, u"出生日期"_s)->toDate(), QDate(1949, 12, 31));
    QCOMPARE(stored(u"E100"_s, u"性别"_s)->toString(), u"女"_s);
    QCOMPARE(stored(u"E100"_s, u"年龄"_s)->toInt(), yearsSince(QDate(1949, 12, 31)));
}

// Supplies the program's entry point. The .moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
HV_TEST_MAIN(tst_frmEditIdCard)
#include "tst_frmEditIdCard.moc"
