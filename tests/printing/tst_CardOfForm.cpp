// The card prints exactly the employee form's fields: a field added to or renamed on the form
// without the card following it shows here.
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include "employee/frmEdit.h"
#include "printing/RecordCard.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

class tst_CardOfForm : public QObject {
    Q_OBJECT
private slots:
    void cardHasEveryFieldOfTheForm();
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

    QStringList printed;
    for (const auto &line : cardLines())
        for (const CardField &field : line)
            printed.append(field.caption);
    QStringList shown = card.values.keys();
    shown.sort();
    QStringList sortedPrinted = printed;
    sortedPrinted.sort();
    QCOMPARE(sortedPrinted, shown);
    QCOMPARE(printed.size(), 49);
    QCOMPARE(card.values.value(u"姓名"_s), u"王建国"_s);
    QCOMPARE(card.values.value(u"工龄"_s), u"31"_s);
    QCOMPARE(card.photoPath, u"/照片/王建国.jpg"_s);
}

HV_TEST_MAIN(tst_CardOfForm)
#include "tst_CardOfForm.moc"
