// The card prints exactly the employee form's fields: a field added to or renamed on the form
// without the card following it shows here.
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "employee/frmEdit.h"
#include "printing/CardSource.h"
#include "printing/RecordCard.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

// Checks the card's values from both of their sources: the record an open form hands over, and the
// record readCards builds from database rows. Each test connects an AppFixture of its own before
// it touches the form or gConnection.
class tst_CardOfForm : public QObject {
    Q_OBJECT
private slots:
    void cardHasEveryFieldOfTheForm();
    void ageAsOfToday_data();
    void ageAsOfToday();
};

void tst_CardOfForm::cardHasEveryFieldOfTheForm()
{
    AppFixture fixture;
    fixture.connect();
    auto *form = new frmEdit;
    form->showForm();
    form->TxtPersonal[18]->setText(u"王建国"_s);
    form->txtCorp[2]->setText(u"31"_s);
    form->strPhotoPath = u"/照片/王建国.jpg"_s;
    const CardRecord card = form->shownCard();

    // A caption laid out twice stays twice in this list, so it cannot match a record that holds it
    // once.
    QStringList printed;
    for (const auto &line : cardLines())
        for (const CardField &field : line)
            printed.append(field.caption);
    QStringList shown = card.values.keys();
    shown.sort();
    QStringList sortedPrinted = printed;
    sortedPrinted.sort();
    QCOMPARE(sortedPrinted, shown);
    // Two lists that had lost the same field would still be equal above; the fixed count catches
    // that. It has to change whenever a field joins or leaves both sides.
    QCOMPARE(printed.size(), 49);
    QCOMPARE(card.values.value(u"姓名"_s), u"王建国"_s);
    QCOMPARE(card.values.value(u"工龄"_s), u"31"_s);
    QCOMPARE(card.photoPath, u"/照片/王建国.jpg"_s);
}

void tst_CardOfForm::ageAsOfToday_data()
{
    QTest::addColumn<QDate>("birth");
    QTest::addColumn<QString>("age");
    // Birth dates are counted back from today, so the expected ages hold on whatever day the test
    // runs. A birthday that falls tomorrow has not been reached yet, hence 79 and not 80.
    const QDate today = QDate::currentDate();
    QTest::newRow("eighty years ago today") << today.addYears(-80) << u"80"_s;
    QTest::newRow("eighty years ago tomorrow") << today.addYears(-80).addDays(1) << u"79"_s;
    QTest::newRow("no birth date: the stored age") << QDate() << u"12"_s;
}

void tst_CardOfForm::ageAsOfToday()
{
    // The card prints 年龄 as 出生日期 gives it on the day it is printed, whatever is stored.
    QFETCH(QDate, birth);
    QFETCH(QString, age);
    AppFixture fixture;
    fixture.connect();
    // The department goes in first because the employee row takes its id from it with min(id).
    gConnection->execute(u"insert into 隶属部门 (隶属部门, 上层部门, 部门职责, 层次) values ('总经办', '', '', 1)"_s);
    // The stored age 12 differs from 80 and 79, so printing it in place of the computed age fails
    // the first two rows. An invalid birth date is bound as null, and only then is 12 expected.
    gConnection->execute(u"insert into 员工详细资料 (员工编号, 隶属部门, 姓名, 出生日期, 年龄) "
                         "values ('E80', (select min(id) from 隶属部门), '某人', ?, 12)"_s,
                         {birth.isValid() ? QVariant(birth) : QVariant()});
    const QList<CardRecord> cards = readCards(*gConnection, {u"E80"_s});
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards[0].values.value(u"年龄"_s), age);
}

HV_TEST_MAIN(tst_CardOfForm)
#include "tst_CardOfForm.moc"
