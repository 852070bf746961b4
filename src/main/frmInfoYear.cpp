// The main window: the retiree office's year (reminders, certifications, deaths) reached from
// its menus and the grid's context menu.
#include "frmInfo.h"
#include "frmInfoShared.h"

#include "employee/frmEdit.h"
#include "platform/DataGrid.h"
#include "platform/TreeView.h"
#include "shell/Rights.h"
#include "shell/modManage.h"
#include "yearly/frmCertify.h"
#include "exchange/frmCertifyImport.h"
#include "yearly/frmDeath.h"
#include "yearly/frmRemind.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;
using frmInfoShared::openWindow;

// Needs mnuArchives, mnuManage and mnuLog to exist already. An entry's place in mnuYear is the
// index mnuYear_Click switches on, so the two must be changed together: entry 2, 去世登记, ends in
// case 2.
void frmInfo::createYearEntries()
{
    mnuArchives->addSeparator();
    mnuYear[0] = mnuArchives->addAction(u"提醒..."_s);
    mnuYear[1] = mnuArchives->addAction(u"资格认证..."_s);
    mnuYear[2] = mnuArchives->addAction(u"去世登记..."_s);
    // Built by hand with this window as parent because insertAction, which puts it just before
    // mnuLog, takes a finished action.
    mnuYear[3] = new QAction(u"导入资格认证..."_s, this);
    mnuManage->insertAction(mnuLog, mnuYear[3]);
    Rights::apply(mnuYear[3], SuperUse::Import);
    for (int i = 0; i < int(mnuYear.size()); ++i)
        connect(mnuYear[std::size_t(i)], &QAction::triggered, this, [this, i] { mnuYear_Click(i); });
    // The selected rows' certification and death, from the grid's context menu too.
    dgdmain->addAction(mnuYear[1]);
    dgdmain->addAction(mnuYear[2]);
    // With this policy Qt builds the pop-up from the grid's own actions. They are the same objects
    // as in the menu, so disabling one affects both places.
    dgdmain->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void frmInfo::mnuYear_Click(int index)
{
    try {
        switch (index) {
        case 0:
            // One reminders window; it only reads, so this window stays usable beside it.
            openWindow<frmRemind>()->showForm();
            break;
        case 1:
            if (const QStringList numbers = selectedEmployeeNumbers(); !numbers.isEmpty())
                (new frmCertify(numbers))->showForm(true);
            break;
        case 2:
            if (const QStringList numbers = selectedEmployeeNumbers(); !numbers.isEmpty())
                registerDeath(numbers);
            break;
        case 3:
            if (!Rights::mayUse(SuperUse::Import))
                return; // the entry is disabled
            // The comma expression shows the window first and then tests it, so the browse step is
            // skipped when the window did not stay loaded.
            if (auto *window = new frmCertifyImport; (window->showForm(), window->isLoaded()))
                window->cmdBrowse_Click(); // the file dialog at once, as the employees' import does
            break;
        default:
            break;
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

// Gives nothing unless a node with a C key is selected and that key has an entry in m_deptNames.
// The label falls back to the department's name when the filter brings no scope text.
std::optional<TreeScope> frmInfo::treeScope()
{
    if (!gSelNode || !TreeView::key(gSelNode).startsWith(u'C'))
        return std::nullopt;
    const QString name = m_deptNames.value(TreeView::key(gSelNode));
    if (name.isNull())
        return std::nullopt;
    const ListFilter filter = departmentFilter(gSelNode, name);
    return TreeScope{filter.clause, filter.params, filter.scope.isEmpty() ? name : filter.scope};
}

void frmInfo::openEmployee(const QString &number)
{
    try {
        gCurEmpNo = number.trimmed();
        frmEdit *form = openWindow<frmEdit>();
        form->showForm();
        if (form->isLoaded())
            form->subLoad();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

// Returns true once changedDeaths has fired, however often. The handler writes to a local by
// reference, so showForm(true) must not return before the window has finished.
bool frmInfo::registerDeath(const QStringList &numbers)
{
    bool changed = false;
    auto *window = new frmDeath(numbers);
    connect(window, &frmDeath::changedDeaths, this, [&changed] { changed = true; });
    window->showForm(true);
    return changed;
}

void frmInfo::showContractList()
{
    // This selection comes first because it sets up the query bar; the second box and the empty
    // search text must be in place before cmdFind_Click runs.
    cboFind[0]->setCurrentIndex(1); // sets up the query bar for the contracts
    cboFind[1]->setCurrentIndex(0);
    txtFind->clear();
    cmdFind_Click();
    activateWindow();
    raise();
}

void frmInfo::showRemindersAtLogin()
{
    // Covers a failure in shownAtLogin, which is skipped silently; mnuYear_Click reports its own
    // errors.
    skipOnError([this] {
        if (frmRemind::shownAtLogin(gUserName))
            mnuYear_Click(0);
    });
}
