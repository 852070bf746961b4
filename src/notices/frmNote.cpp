#include "frmNote.h"

#include "core/RuntimeError.h"
#include "platform/DataGrid.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/TextBox.h"
#include "platform/Twips.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/modManage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Sizes of the window, in twips.
constexpr int FormWidth = 5910;
constexpr int FormHeight = 5970;
constexpr int BarHeight = 300;
constexpr int ButtonLeft = 60;
constexpr int ButtonStep = 1155;
using Twips::ButtonWidth;
constexpr int PictureWidth = 345;
constexpr int StatusLeft = 2 * PictureWidth;
constexpr int GridTop = 2400;
constexpr int GridGap = 30;          // between the grid and the action bar
constexpr int StatusMargin = 1500;   // the position label is the outer width less this
constexpr int NextOffset = 700;      // cmdNext stands this far right of the label's width
constexpr int LastOffset = 340;      // cmdLast stands this far right of cmdNext

constexpr int IdField = 0;
constexpr int NoteField = 2;

const QString ShowNotes = u"select * from [Note]"_s;

/// The column each bound box shows and writes.
QString columnOf(int index)
{
    return index == IdField ? u"ID"_s : u"Note"_s;
}

/// A notice keeps its line breaks as CR LF; the box shows each as one line break.
QString shownText(const QString &stored)
{
    return QString(stored).replace(u"\r\n"_s, u"\n"_s);
}

QString storedText(const QString &shown)
{
    return QString(shown).replace(u"\r\n"_s, u"\n"_s).replace(u"\n"_s, u"\r\n"_s);
}

enum class Arrow { First, Previous, Next, Last };

/// The picture of a navigation button: a triangle pointing the way, with a bar at the end for
/// the first and the last notice.
QIcon arrowIcon(Arrow arrow, const QColor &colour)
{
    const int side = 16;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const bool right = arrow == Arrow::Next || arrow == Arrow::Last;
    const bool bar = arrow == Arrow::First || arrow == Arrow::Last;
    const qreal tipX = right ? 11.5 : 4.5;
    const qreal baseX = right ? 5.0 : 11.0;
    QPainterPath triangle;
    triangle.moveTo(baseX, 3.5);
    triangle.lineTo(tipX, 8.0);
    triangle.lineTo(baseX, 12.5);
    triangle.closeSubpath();
    painter.drawPath(triangle);
    if (bar)
        painter.drawRect(QRectF(right ? 12.0 : 2.5, 3.5, 1.5, 9.0));
    return QIcon(pixmap);
}

} // namespace

frmNote::frmNote(QWidget *parent) : Form(parent)
{
    setObjectName(u"frmNote"_s);
    setWindowTitle(u"Note"_s);
    setFont(Fonts::song(9));
    adoPrimaryRS = new Recordset(this);
    adoPrimaryRS->setObjectName(u"adoPrimaryRS"_s);
    connect(adoPrimaryRS, &Recordset::moveComplete, this, &frmNote::adoPrimaryRS_MoveComplete);
    // WillChangeRecord: a notice is not checked before it changes.
    buildControls();
    subToggleButtons(true);
    setOuterSizeTwips(FormWidth, FormHeight);
}

frmNote::~frmNote()
{
    qApp->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Controls

void frmNote::buildControls()
{
    // The ID box and its label lie within the note box's area, behind it.
    lblLabels[IdField] = new QLabel(u"ID:"_s, this);
    Twips::place(lblLabels[IdField], 960, 240, 420, 285);
    txtFields[IdField] = new TextBox(TextBox::Lines::Single, this);
    Twips::place(txtFields[IdField], 1440, 240, 1500, 285);

    lblLabels[NoteField] = new QLabel(u"内容:"_s, this);
    lblLabels[NoteField]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Twips::place(lblLabels[NoteField], 120, 180, 600, 255);
    txtFields[NoteField] = new TextBox(TextBox::Lines::Multi, this);
    Twips::place(txtFields[NoteField], 780, 120, 4995, 2160);
    txtFields[NoteField]->raise();

    for (const int index : {IdField, NoteField}) {
        txtFields[index]->setObjectName(u"txtFields"_s + QString::number(index));
        lblLabels[index]->setObjectName(u"lblLabels"_s + QString::number(index));
        lblLabels[index]->setBuddy(txtFields[index]);
        txtFields[index]->setAccessibleName(lblLabels[index]->text().chopped(1));
        connect(txtFields[index], &TextBox::edited, this, [this, index] { txtFields_Change(index); });
    }

    grdDataGrid = new DataGrid(this);
    grdDataGrid->setObjectName(u"grdDataGrid"_s);
    grdDataGrid->setAccessibleName(u"公告"_s);
    Twips::place(grdDataGrid, 0, GridTop, FormWidth, 2500);

    // The action bar: 更新 and 取消 take the places of 添加 and 编辑.
    picButtons = new QWidget(this);
    picButtons->setObjectName(u"picButtons"_s);
    cmdAdd = addButton(picButtons, u"cmdAdd"_s, u"添加(&A)"_s, 0);
    cmdEdit = addButton(picButtons, u"cmdEdit"_s, u"编辑(&E)"_s, 1);
    cmdDelete = addButton(picButtons, u"cmdDelete"_s, u"删除(&D)"_s, 2);
    cmdRefresh = addButton(picButtons, u"cmdRefresh"_s, u"刷新(&R)"_s, 3);
    cmdClose = addButton(picButtons, u"cmdClose"_s, u"关闭(&C)"_s, 4);
    cmdUpdate = addButton(picButtons, u"cmdUpdate"_s, u"更新(&U)"_s, 0);
    cmdCancel = addButton(picButtons, u"cmdCancel"_s, u"取消(&C)"_s, 1);
    connect(cmdAdd, &QPushButton::clicked, this, &frmNote::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmNote::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmNote::cmdDelete_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmNote::cmdRefresh_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmNote::cmdClose_Click);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmNote::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNote::cmdCancel_Click);

    // The navigation bar, below the action bar.
    picStatBox = new QWidget(this);
    picStatBox->setObjectName(u"picStatBox"_s);
    cmdFirst = addPictureButton(u"cmdFirst"_s, u"第一条"_s, 0);
    cmdPrevious = addPictureButton(u"cmdPrevious"_s, u"上一条"_s, PictureWidth);
    lblStatus = new QLabel(picStatBox);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblStatus->setAutoFillBackground(true);
    QPalette white = lblStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    lblStatus->setPalette(white);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblStatus->setIndent(Twips::toPx(60));
    Twips::place(lblStatus, StatusLeft, 0, FormWidth - StatusMargin, BarHeight);
    cmdNext = addPictureButton(u"cmdNext"_s, u"下一条"_s, FormWidth - StatusMargin + NextOffset);
    cmdLast = addPictureButton(u"cmdLast"_s, u"最后一条"_s, FormWidth - StatusMargin + NextOffset + LastOffset);
    const QColor ink = palette().color(QPalette::ButtonText);
    cmdFirst->setIcon(arrowIcon(Arrow::First, ink));
    cmdPrevious->setIcon(arrowIcon(Arrow::Previous, ink));
    cmdNext->setIcon(arrowIcon(Arrow::Next, ink));
    cmdLast->setIcon(arrowIcon(Arrow::Last, ink));
    connect(cmdFirst, &QPushButton::clicked, this, &frmNote::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmNote::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmNote::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &frmNote::cmdLast_Click);

    setTabOrder(txtFields[NoteField], txtFields[IdField]);
    setTabOrder(txtFields[IdField], grdDataGrid);
}

QPushButton *frmNote::addButton(QWidget *bar, const QString &name, const QString &caption, int place)
{
    auto *button = new QPushButton(caption, bar);
    button->setObjectName(name);
    button->setAutoDefault(false);
    Twips::place(button, ButtonLeft + place * ButtonStep, 0, ButtonWidth, BarHeight);
    return button;
}

QPushButton *frmNote::addPictureButton(const QString &name, const QString &caption, int left)
{
    auto *button = new QPushButton(picStatBox);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setAccessibleName(caption);
    button->setToolTip(caption);
    Twips::place(button, left, 0, PictureWidth, BarHeight);
    button->setIconSize(QSize(Twips::toPx(240), Twips::toPx(240)));
    return button;
}

void frmNote::subToggleButtons(bool browsing)
{
    for (QPushButton *button : {cmdAdd, cmdEdit, cmdDelete, cmdClose, cmdRefresh})
        button->setVisible(browsing);
    cmdUpdate->setVisible(!browsing);
    cmdCancel->setVisible(!browsing);
    for (QPushButton *button : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        button->setEnabled(browsing);
    // A click in the grid would write the pending notice and move on, past 取消.
    grdDataGrid->setEnabled(browsing);
}

// ---------------------------------------------------------------------------------------------
// Load, layout, unload

void frmNote::Form_Load()
{
    keepAboveMainWindow(this);
    centre(mainWindow() ? mainWindow()->window() : nullptr);
    try {
        if (m_connection.isOpen())
            m_connection.close();
        m_connection.setCursorLocation(CursorLocation::Client);
        m_connection.open(gConnString);
        adoPrimaryRS->open(ShowNotes, m_connection, CursorType::Static, LockType::Optimistic);
    } catch (const std::exception &error) {
        // The window still opens, empty; its buttons report what they cannot do.
        ReportError(error);
    }
    grdDataGrid->setDataSource(adoPrimaryRS);
    sizeGridColumns();
    showCurrentRecord();
    txtFields[NoteField]->setFocus();
    // Keys reach the window before the control that has the focus.
    qApp->installEventFilter(this);
}

void frmNote::sizeGridColumns()
{
    // The number and the day as wide as they need, the notice the rest of the designed width.
    if (grdDataGrid->model()->columnCount() != 3)
        return;
    const QFontMetrics metrics = grdDataGrid->fontMetrics();
    const int id = metrics.horizontalAdvance(u"00000"_s) + Twips::toPx(180);
    const int day = metrics.horizontalAdvance(u"0000-00-00"_s) + Twips::toPx(180);
    const int frames = Twips::toPx(300); // the window's edges and the grid's own
    const int note = Twips::toPx(FormWidth) - frames - id - day - grdDataGrid->verticalScrollBar()->sizeHint().width();
    grdDataGrid->setColumnWidth(0, id);
    grdDataGrid->setColumnWidth(1, qMax(note, id));
    grdDataGrid->setColumnWidth(2, day);
}

void frmNote::Form_Activate()
{
    // The outer size counts the desktop's frame, which is known once the window is up; later
    // activations keep the size the user gave it.
    if (!m_framed) {
        m_framed = true;
        setOuterSizeTwips(FormWidth, FormHeight);
        centre(mainWindow() ? mainWindow()->window() : nullptr);
    }
}

void frmNote::Form_Resize()
{
    // The two bars are docked at the bottom, the full inner width.
    const int bar = Twips::toPx(BarHeight);
    picStatBox->setGeometry(0, height() - bar, width(), bar);
    picButtons->setGeometry(0, height() - 2 * bar, width(), bar);

    // A size that comes out negative (a very small window) leaves that control as it was.
    const int gridHeight = height() - grdDataGrid->y() - Twips::toPx(GridGap) - picButtons->height()
                           - picStatBox->height();
    grdDataGrid->resize(width(), gridHeight >= 0 ? gridHeight : grdDataGrid->height());
    const int statusWidth = frameGeometry().width() - Twips::toPx(StatusMargin);
    if (statusWidth >= 0)
        lblStatus->resize(statusWidth, lblStatus->height());
    cmdNext->move(lblStatus->width() + Twips::toPx(NextOffset), cmdNext->y());
    cmdLast->move(cmdNext->x() + Twips::toPx(LastOffset), cmdLast->y());
}

void frmNote::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // Typing in the boxes changes the current notice at once; closing would drop that change.
    const bool changed = m_typed && adoPrimaryRS->isOpen() && adoPrimaryRS->editMode() != EditMode::None;
    cancel = !mayCloseWithChanges(changed, [this] {
        bool saved = false;
        reportFailure([&] {
            adoPrimaryRS->updateBatch();
            saved = true;
        });
        return saved;
    });
}

void frmNote::Form_Unload(bool &)
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    // The window lets go of Data.mdb: a restore may replace the file once the window is gone.
    grdDataGrid->setDataSource(nullptr);
    skipOnError([this] { adoPrimaryRS->close(); });
    skipOnError([this] { m_connection.close(); });
}

// ---------------------------------------------------------------------------------------------
// The bound boxes

void frmNote::showCurrentRecord()
{
    m_typed = false;
    const bool current = adoPrimaryRS->isOpen() && adoPrimaryRS->absolutePosition() > 0;
    for (const int index : {IdField, NoteField}) {
        QString text;
        if (current)
            skipOnError([&] { text = shownText(adoPrimaryRS->field(columnOf(index)).text()); });
        txtFields[index]->setText(text);
        txtFields[index]->setReadOnly(!current);
    }
}

void frmNote::txtFields_Change(int index)
{
    reportFailure([&] {
        const QString text = txtFields[index]->text();
        adoPrimaryRS->field(columnOf(index)) = index == NoteField ? storedText(text) : text;
        m_typed = true;
    });
}

void frmNote::adoPrimaryRS_MoveComplete()
{
    showPosition();
    showCurrentRecord();
}

void frmNote::showPosition()
{
    const int position = adoPrimaryRS->isOpen() ? adoPrimaryRS->absolutePosition() : PosUnknown;
    lblStatus->setText(u"Record: "_s + (position > 0 ? QString::number(position) : QString()));
}

// ---------------------------------------------------------------------------------------------
// Buttons

template <class Step>
void frmNote::reportFailure(Step &&step)
{
    try {
        step();
    } catch (const std::exception &error) {
        MsgBox(errorOf(error).description(), MsgButtons::Ok, MsgIcon::None);
    }
}

void frmNote::cmdAdd_Click()
{
    reportFailure([this] {
        if (!(adoPrimaryRS->bof() && adoPrimaryRS->eof()))
            m_bookmark = adoPrimaryRS->bookmark();
        adoPrimaryRS->addNew();
        lblStatus->setText(u"添加记录"_s);
        blnAdding = true;
        subToggleButtons(false);
        txtFields[NoteField]->setFocus();
    });
}

void frmNote::cmdEdit_Click()
{
    reportFailure([this] {
        lblStatus->setText(u"编辑记录"_s);
        blnEditing = true;
        subToggleButtons(false);
        txtFields[NoteField]->setFocus();
    });
}

void frmNote::cmdUpdate_Click()
{
    reportFailure([this] {
        adoPrimaryRS->updateBatch();
        if (blnAdding)
            adoPrimaryRS->moveLast();
        blnAdding = false;
        blnEditing = false;
        subToggleButtons(true);
        // Back to the position instead of 编辑记录; the boxes show the notice as stored.
        showPosition();
        showCurrentRecord();
    });
}

void frmNote::cmdCancel_Click()
{
    subToggleButtons(true);
    blnAdding = false;
    blnEditing = false;
    skipOnError([this] { adoPrimaryRS->cancelUpdate(); });
    skipOnError([this] {
        if (m_bookmark)
            adoPrimaryRS->setBookmark(*m_bookmark);
        else
            adoPrimaryRS->moveFirst();
    });
    showCurrentRecord();
}

void frmNote::cmdDelete_Click()
{
    reportFailure([this] {
        adoPrimaryRS->deleteCurrent();
        adoPrimaryRS->moveNext();
        // Past the end: the new last notice, if any is left.
        if (adoPrimaryRS->eof() && adoPrimaryRS->recordCount() > 0)
            adoPrimaryRS->moveLast();
    });
}

void frmNote::cmdRefresh_Click()
{
    reportFailure([this] {
        grdDataGrid->setDataSource(nullptr);
        try {
            adoPrimaryRS->requery();
        } catch (...) {
            grdDataGrid->setDataSource(adoPrimaryRS);
            throw;
        }
        grdDataGrid->setDataSource(adoPrimaryRS);
    });
}

void frmNote::cmdClose_Click()
{
    unload();
}

void frmNote::cmdFirst_Click()
{
    reportFailure([this] { adoPrimaryRS->moveFirst(); });
}

void frmNote::cmdLast_Click()
{
    reportFailure([this] { adoPrimaryRS->moveLast(); });
}

void frmNote::cmdNext_Click()
{
    reportFailure([this] {
        if (!adoPrimaryRS->eof())
            adoPrimaryRS->moveNext();
        if (adoPrimaryRS->eof() && adoPrimaryRS->recordCount() > 0) {
            desktop().beep();
            adoPrimaryRS->moveLast();
        }
    });
}

void frmNote::cmdPrevious_Click()
{
    reportFailure([this] {
        if (!adoPrimaryRS->bof())
            adoPrimaryRS->movePrevious();
        if (adoPrimaryRS->bof() && adoPrimaryRS->recordCount() > 0) {
            desktop().beep();
            adoPrimaryRS->moveFirst();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Keys

bool frmNote::Form_KeyDown(int keyCode, Qt::KeyboardModifiers shift)
{
    if (blnAdding || blnEditing)
        return false;
    // Ctrl alone: neither Shift nor Alt with it.
    const bool ctrlAlone = (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
    switch (keyCode) {
    case Qt::Key_Escape:
        cmdClose_Click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        ctrlAlone ? cmdFirst_Click() : cmdPrevious_Click();
        return true;
    case Qt::Key_Home:
        cmdFirst_Click();
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        ctrlAlone ? cmdLast_Click() : cmdNext_Click();
        return true;
    case Qt::Key_End:
        cmdLast_Click();
        return true;
    default:
        return false;
    }
}

bool frmNote::eventFilter(QObject *watched, QEvent *event)
{
    // A key is first sent to the control with the focus (or to the window when none has it);
    // the same event handed on to a parent is not seen again.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && isLoaded()) {
        auto *target = static_cast<QWidget *>(watched);
        QWidget *first = focusWidget() ? focusWidget() : this;
        if (target == first && target->window() == this) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool acted = Form_KeyDown(key->key(), key->modifiers());
            // The control still gets the key, except the grid, which would move a second time.
            if (acted && target == grdDataGrid)
                return true;
        }
    }
    return Form::eventFilter(watched, event);
}
