/*
 * Lays out and fills a read-only dialog about one department. The constructor only builds the
 * controls, with positions given in twips; the data arrives in Form_Load, which takes the name and
 * head count from the text of gSelNode and then uses that name as the key for two queries, one for
 * the department and one for its employees. strDeptName carries the name between these steps, so
 * it has to be set before either query runs. Form_Load disables the main window and Form_Unload
 * enables it again, so the two belong together.
 */
#include "frmProperty.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/RowReader.h"
#include "core/Value.h"
#include "platform/Fonts.h"
#include "platform/ImageList.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "shell/ChildWindow.h"
#include "shell/MainServices.h"
#include "shell/NodeText.h"
#include "shell/modManage.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextLayout>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 4950;
constexpr int FormHeight = 5400;
using Twips::ButtonWidth;
constexpr int ButtonHeight = Twips::EditorButtonHeight;

/// The colour of the values: dark blue.
const QColor ValueColour(0x00, 0x00, 0xC0);

QLabel *makeLabel(const QString &caption, QWidget *parent, QRect twips)
{
    auto *label = new QLabel(caption, parent);
    Twips::place(label, twips.x(), twips.y(), twips.width(), twips.height());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A value is a label that starts out empty; its text colour comes from the WindowText role, and
// mouse selection lets the user copy it although nothing here can be edited.
QLabel *makeValue(QWidget *parent, QRect twips)
{
    QLabel *label = makeLabel({}, parent, twips);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ValueColour);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

/// text as two lines of width px at most, broken where the text may break; when more follows,
/// the second line ends in "…".
QString inTwoLines(const QString &text, const QFont &font, int width)
{
    // The layout finds the break positions only; nothing is drawn with it. The text is measured in
    // the given font, so font and width must be those of the label that will show the result.
    QTextLayout layout(text, font);
    QStringList lines;
    int used = 0;
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        // used is the index just past the last line laid out. With 50 characters and 15 to a line,
        // the lines cover 0-14 and 15-29 and used ends at 30; as 30 < 50, the second line is
        // rebuilt from characters 15-49 and elided to the width.
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (used < text.size() && !lines.isEmpty())
        lines.last() = QFontMetrics(font).elidedText(lines.last() + text.mid(used), Qt::ElideRight, width);
    return lines.join(u'\n');
}

QFrame *makeLine(QWidget *parent, int left, int top, int width, QColor colour)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    // A frame without a shape draws nothing itself, so the line is simply its background, filled
    // with the Window colour. The height is a fixed single pixel, whatever the twips conversion
    // gives for the width.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setGeometry(Twips::toPx(left), Twips::toPx(top), Twips::toPx(width), 1);
    return line;
}

} // namespace

frmProperty::frmProperty(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmProperty"_s);
    setWindowTitle(u"属性-"_s);
    setFont(Fonts::song(9));
    buildControls();
}

void frmProperty::buildControls()
{
    stbProperty = new QTabWidget(this);
    // Made without a parent because addTab hands the page over to the tab widget, which then owns
    // it.
    fraBottom = new QWidget;
    stbProperty->addTab(fraBottom, u" 属性"_s);
    // The dialog's inner area as the title bar leaves it; the controls keep to it.
    const int W = FormWidth - 90, H = FormHeight - 420;
    // The tab widget ends 90 twips above the buttons: its bottom is at H - 180 - ButtonHeight, and
    // buttonsTop below is H - 90 - ButtonHeight. Change the two together.
    Twips::place(stbProperty, 60, 60, W - 120, H - 240 - ButtonHeight);
    const int pw = W - 120 - 90;

    imgPic = new QLabel(fraBottom);
    Twips::place(imgPic, 120, 120, 315, 315);
    imgPic->setScaledContents(true);

    // The two text columns of the page. With W = 4860, pw is 4650 and valueWidth is 4650 - 1560 -
    // 120 = 2970.
    const int caption = 600, value = 1560, valueWidth = pw - value - 120, row = 300;
    Label1 = makeLabel(u"部门名称:"_s, fraBottom, {caption, 180, 900, row});
    lblProperty[0] = makeValue(fraBottom, {value, 180, valueWidth, row});
    Line1 = makeLine(fraBottom, 120, 600, pw - 240, QColor(0x80, 0x80, 0x80));
    Line2 = makeLine(fraBottom, 120, 615, pw - 240, Qt::white);

    lblTxt[0] = makeLabel(u"部门职责:"_s, fraBottom, {caption, 750, 900, row});
    // The duties get two rows, 750 to 1350, which just clears the next caption at 1380; inTwoLines
    // keeps the text within that height.
    lblProperty[1] = makeValue(fraBottom, {value, 750, valueWidth, 2 * row});
    lblProperty[1]->setWordWrap(true);
    lblTxt[1] = makeLabel(u"上层部门:"_s, fraBottom, {caption, 1380, 900, row});
    lblProperty[2] = makeValue(fraBottom, {value, 1380, valueWidth, row});
    lblTxt[2] = makeLabel(u"人员数量:"_s, fraBottom, {caption, 1740, 900, row});
    lblProperty[3] = makeValue(fraBottom, {value, 1740, valueWidth, row});
    Line4 = makeLine(fraBottom, 120, 2130, pw - 240, QColor(0x80, 0x80, 0x80));
    Line7 = makeLine(fraBottom, 120, 2145, pw - 240, Qt::white);

    lblTxt[3] = makeLabel(u"员工信息:"_s, fraBottom, {120, 2280, 1200, row});
    lvwProperty = new QTreeWidget(fraBottom);
    lvwProperty->setObjectName(u"lvwProperty"_s);
    lvwProperty->setAccessibleName(u"员工信息"_s);
    lvwProperty->setRootIsDecorated(false);
    lvwProperty->setUniformRowHeights(true);
    lvwProperty->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwProperty->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwProperty->setIconSize(QSize(16, 16));
    lvwProperty->setHeaderLabels({u"员工编号"_s, u"姓名"_s, u"职务"_s});
    lvwProperty->header()->setStretchLastSection(false);
    // The columns take 4000 of the list's 4410 twips, which leaves some room for the frame and a
    // vertical scroll bar.
    lvwProperty->setColumnWidth(0, Twips::toPx(1200));
    lvwProperty->setColumnWidth(1, Twips::toPx(1200));
    lvwProperty->setColumnWidth(2, Twips::toPx(1600));
    const int listTop = 2580;
    // The usable page height: the tab widget's height less 420 twips for the tab bar and borders.
    // The list fills what remains below listTop, less a margin of 60.
    const int ph = H - 240 - ButtonHeight - 420;
    Twips::place(lvwProperty, 120, listTop, pw - 240, ph - listTop - 60);
    lblTxt[3]->setBuddy(lvwProperty);

    cmdEdit = new QPushButton(u"编辑..."_s, this);
    cmdExit = new QPushButton(u"关闭(&C)"_s, this);
    setCloseButton(cmdExit);
    const int buttonsTop = H - 90 - ButtonHeight;
    Twips::place(cmdExit, W - 60 - ButtonWidth, buttonsTop, ButtonWidth, ButtonHeight);
    Twips::place(cmdEdit, W - 60 - 2 * ButtonWidth - 120, buttonsTop, ButtonWidth, ButtonHeight);
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

void frmProperty::Form_Load()
{
    enableMainWindow(false, this);
    setTabPicture(stbProperty, 1);
    MainServices *main = mainWindow();

    // The name and the head count from the node text; the shortest parenthesised ending is the
    // count, so a name that itself ends in parentheses keeps them.
    skipOnError([this] {
        // For "销售部(12)" countStart gives 3: the name is the first 3 characters, and the count is
        // the 7 - 3 - 2 = 2 characters from index 4, "12". A negative start leaves only this step,
        // so strDeptName stays as it was and the rest of Form_Load still runs.
        const QString text = TreeView::text(gSelNode);
        const qsizetype start = NodeText::countStart(text);
        if (start < 0)
            return;
        strDeptName = text.left(start);
        lblProperty[0]->setText(strDeptName);
        lblProperty[3]->setText(text.mid(start + 1, text.size() - start - 2));
        setWindowTitle(u"属性-"_s + strDeptName);
    });

    keepAboveMainWindow(this);
    centre();
    // The window is shown before the database is read, so its name and count can appear even when
    // a query below fails.
    show();

    // Declared outside the step that opens it, so that the separate closing step can reach it
    // however the first one ended, including the early return when no department matches.
    Recordset rs;
    skipOnError([this, main, &rs] {
        rs.open(u"select 隶属部门, 上层部门, 部门职责, 层次 from 隶属部门 where 隶属部门 = ?"_s, *gConnection,
                CursorType::Dynamic, LockType::Pessimistic, {strDeptName});
        if (rs.eof())
            return;
        const QString duties = rs.field(u"部门职责"_s).text();
        // Two lines of the duties; the whole text, when it needs more, in the tooltip.
        const QString shown = duties.trimmed().isEmpty() ? u"无介绍"_s : duties;
        const QString fitted = inTwoLines(shown, lblProperty[1]->font(), lblProperty[1]->contentsRect().width());
        lblProperty[1]->setText(fitted);
        // The ending "…" serves as the sign that text was cut. Duties that end in "…" themselves
        // also get a tooltip, which then just repeats them.
        lblProperty[1]->setToolTip(fitted.endsWith(u'…') ? shown : QString());
        const QString parent = rs.field(u"上层部门"_s).text();
        lblProperty[2]->setText(parent.trimmed().isEmpty() ? u"无上层"_s : parent);
        // The picture index is the stored level plus one, so a department of level 1 gets picture
        // 2. Without a main window there is no image list and the picture stays empty.
        if (main)
            imgPic->setPixmap(main->iltPic().pixmap(Value::toInt16(rs.field(u"层次"_s).value()) + 1, imgPic->width()));
    });
    skipOnError([&rs] { rs.close(); });
    skipOnError([this, main] {
        // The match is on the department's own name, so employees of departments below it are not
        // listed. Column 1 of the result is that same name and is not shown, hence the jump from
        // text(0) to text(2).
        RowReader rows(*gConnection, u"select 员工编号, 隶属部门, 姓名, 职务 from v员工详细资料 where 隶属部门 = ?"_s,
                       {strDeptName});
        const QIcon icon = main ? main->iltPic().icon(6) : QIcon();
        while (rows.next()) {
            auto *item = new QTreeWidgetItem(lvwProperty);
            item->setText(0, rows.text(0).trimmed());
            item->setIcon(0, icon);
            item->setText(1, rows.text(2));
            item->setText(2, rows.text(3));
        }
    });
}

void frmProperty::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

// The editor is opened by the main window's own menu handler. Errors are caught here because this
// runs from a button's signal, and Qt does not support exceptions passing through its event loop.
void frmProperty::cmdEdit_Click()
{
    try {
        if (MainServices *main = mainWindow())
            main->mnuPopMenuA_Click(0);
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

// Only asks for the unload; enabling the main window again is left to Form_Unload.
void frmProperty::cmdExit_Click()
{
    unload();
}
