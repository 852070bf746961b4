/*
 * Edits the company's record: seven texts and the path of a logo file. Form_Load reopens the
 * shared record set gRecordset2, fills the boxes from it and takes a snapshot of what they show;
 * save writes back through the same record set and so relies on that load. The captions double as
 * column names when LabelBinding fills and stores the boxes. Comparing shownValues with the
 * snapshot decides whether closing has changes to ask about, and a successful save renews the
 * snapshot. Choosing or clearing the logo changes the window alone until a save stores it.
 */
#include "frmCroInfo.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "platform/CommonDialog.h"
#include "platform/Fonts.h"
#include "platform/PictureBox.h"
#include "platform/TreeView.h"
#include "platform/Twips.h"
#include "platform/UnsavedChanges.h"
#include "shell/ChildWindow.h"
#include "shell/LabelBinding.h"
#include "shell/MainServices.h"
#include "shell/Reopen.h"
#include "shell/modManage.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidgetItem>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 4815;
constexpr int FormHeight = 5505;
using Twips::ButtonWidth;
constexpr int ButtonHeight = Twips::EditorButtonHeight;
constexpr int LogoSize = 1455;

const QString LogoFilter = u"bmp位图(*.bmp)|*.bmp|ico图标(*.ico)|*.ico|JPEG图片(*.jpg)|*.jpg|GIF图片(*.gif)|*.gif|"_s;

} // namespace

frmCroInfo::frmCroInfo(QWidget *parent) : FixedDialog(FormWidth, FormHeight, parent)
{
    setObjectName(u"frmCroInfo"_s);
    setWindowTitle(u"设置"_s);
    setFont(Fonts::song(9));
    buildControls();
}

void frmCroInfo::buildControls()
{
    stbBottom = new QTabWidget(this);
    auto *page = new QWidget;
    stbBottom->addTab(page, u" 公司信息"_s);

    // These texts are column names as well as captions: rewording one here would break the load
    // and the save of its box.
    const QString captions[7] = {u"公司名称"_s, u"法人代表"_s, u"电话"_s, u"传真"_s, u"邮编"_s, u"地址"_s, u"网址"_s};
    for (int i = 0; i < 7; ++i) {
        lblinfo[i] = new QLabel(captions[i], page);
        lblinfo[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        txtInfo[i] = new QLineEdit(page);
        txtInfo[i]->setAccessibleName(captions[i]);
        lblinfo[i]->setBuddy(txtInfo[i]);
    }

    fraCroInfo = new QGroupBox(u"商标"_s, page);
    imgBasic = new PictureBox(fraCroInfo);
    imgBasic->setFrameStyle(QFrame::Box | QFrame::Plain);
    imgBasic->setStretch(true);
    imgBasic->setAccessibleName(u"商标"_s);
    lblinfo[7] = new QLabel(u"　　公司商标图片请处理成正方形,否则图片会被强制拉伸成为方形!"_s, fraCroInfo);
    lblinfo[7]->setWordWrap(true);
    lblinfo[7]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString buttons[2] = {u"添加..."_s, u"清除"_s};
    for (int i = 0; i < 2; ++i) {
        cmdInfo[i] = new QPushButton(buttons[i], fraCroInfo);
        connect(cmdInfo[i], &QPushButton::clicked, this, [this, i] { cmdInfo_Click(i); });
    }

    const QString edits[2] = {u"确定(&O)"_s, u"关闭(&C)"_s};
    for (int i = 0; i < 2; ++i) {
        cmdEdit[i] = new QPushButton(edits[i], this);
        connect(cmdEdit[i], &QPushButton::clicked, this, [this, i] { cmdEdit_Click(i); });
    }
    setCloseButton(cmdEdit[1]);
    placeControls();
}

void frmCroInfo::placeControls()
{
    // Laid out in the inner area the window has (the frame takes its share of the outer size).
    const int W = Twips::fromPx(width());
    const int H = Twips::fromPx(height());
    const int buttonsTop = H - 60 - ButtonHeight;
    // Placed from the right edge: 关闭 (i = 1) ends 60 twips before it, 确定 (i = 0) stands one button
    // width and a gap of 120 further left.
    for (int i = 0; i < 2; ++i)
        Twips::place(cmdEdit[i], W - 60 - (2 - i) * ButtonWidth - (1 - i) * 120, buttonsTop, ButtonWidth, ButtonHeight);
    Twips::place(stbBottom, 45, 30, W - 90, buttonsTop - 60 - 30);
    const int pw = Twips::fromPx(stbBottom->width()) - 60;
    const int ph = Twips::fromPx(stbBottom->height() - stbBottom->tabBar()->sizeHint().height()) - 60;

    // The logo frame at the bottom of the page, the seven rows above it.
    fraCroInfo->ensurePolished();
    // The group box's top margin holds its title and depends on style and font, hence the polish
    // before it is measured.
    const int titleTop = Twips::fromPx(fraCroInfo->contentsMargins().top()) + 15;
    const int frameHeight = titleTop + LogoSize + 60;
    const int frameTop = ph - 45 - frameHeight;
    Twips::place(fraCroInfo, 90, frameTop, pw - 180, frameHeight);
    const int boxLeft = 1080, boxHeight = 285;
    // Rows stand 375 apart, or closer when the page is low, so that the seventh still ends 45
    // above the logo frame. With frameTop 2400 the pitch is (2400 - 390) / 6 = 335; the last row
    // starts at 60 + 6 * 335 = 2070 and ends at 2355.
    const int pitch = qMin(375, (frameTop - 45 - 60 - boxHeight) / 6);
    for (int i = 0; i < 7; ++i) {
        const int top = 60 + i * pitch;
        Twips::place(lblinfo[i], 90, top, boxLeft - 150, boxHeight);
        Twips::place(txtInfo[i], boxLeft, top, pw - boxLeft - 120, boxHeight);
    }

    Twips::place(imgBasic, 120, titleTop, LogoSize, LogoSize);
    const int noteLeft = 120 + LogoSize + 150;
    const int noteWidth = pw - 180 - noteLeft - 105;
    Twips::place(lblinfo[7], noteLeft, titleTop, noteWidth, LogoSize - ButtonHeight - 90);
    const int buttonWidth = (noteWidth - 90) / 2;
    for (int i = 0; i < 2; ++i)
        Twips::place(cmdInfo[i], noteLeft + i * (buttonWidth + 90), titleTop + LogoSize - ButtonHeight,
                     buttonWidth, ButtonHeight);
}

void frmCroInfo::Form_Resize()
{
    placeControls();
}

void frmCroInfo::Form_Load()
{
    enableMainWindow(false, this);
    setTabPicture(stbBottom, 9);
    skipOnError([] { reopen(*gRecordset2, u"select * from 公司信息"_s); });
    // An empty table leaves the boxes blank; save then adds the row.
    skipOnError([this] {
        Recordset &rs = *gRecordset2;
        if (rs.eof())
            return;
        QList<LabelBinding::Pair> pairs;
        for (int i = 0; i < 7; ++i)
            pairs.append({lblinfo[i], txtInfo[i]});
        LabelBinding::fill(rs, pairs);
        // The path is taken before the picture is loaded, so a file that cannot be shown keeps its
        // stored path and the next save does not wipe it.
        strLogoPath = rs.field(u"商标"_s).text();
        skipOnError([this] { imgBasic->loadPicture(strLogoPath); });
    });
    // Taken even when the load failed or found no row, so that an untouched window has no changes
    // to ask about.
    m_savedValues = shownValues();
    keepAboveMainWindow(this);
    centre();
}

QStringList frmCroInfo::shownValues() const
{
    QStringList values;
    for (const QLineEdit *box : txtInfo)
        values << box->text();
    values << strLogoPath;
    return values;
}

void frmCroInfo::Form_QueryUnload(bool &cancel, UnloadMode)
{
    // Closing is cancelled unless the check allows it; the callback lets that check save first and
    // learn whether the save succeeded.
    cancel = !mayCloseWithChanges(shownValues() != m_savedValues, [this] { return saveReported(); });
}

void frmCroInfo::Form_Unload(bool &)
{
    enableMainWindow(true, this);
}

void frmCroInfo::cmdEdit_Click(int index)
{
    if (index == 1) {
        unload();
        return;
    }
    saveReported();
}

bool frmCroInfo::saveReported()
{
    try {
        save();
        // Renewed only after save has returned: a failed save leaves the old snapshot, and the
        // window still counts as changed.
        m_savedValues = shownValues();
        return true;
    } catch (const std::exception &error) {
        // The record set is shared and stays open, so a half-written row must not wait in it for a
        // later update.
        dropPendingChange(*gRecordset2);
        ReportError(error);
        return false;
    }
}

void frmCroInfo::save()
{
    Recordset &rs = *gRecordset2;
    if (rs.recordCount() == 0)
        rs.addNew();
    QList<LabelBinding::Pair> pairs;
    for (int i = 0; i < 7; ++i)
        pairs.append({lblinfo[i], txtInfo[i]});
    LabelBinding::store(rs, pairs);
    LabelBinding::fill(rs, pairs); // a value cut to its column shows as stored
    Field logo = rs.field(u"商标"_s);
    // An existing row whose logo is NULL keeps the NULL while no path is chosen, so saving other
    // fields does not turn it into an empty text. A new row, or one that had a path, is written
    // even when the path is empty.
    if (!(strLogoPath.isEmpty() && logo.isNull() && rs.editMode() != EditMode::Adding))
        logo = QVariant(strLogoPath);
    rs.update();
    rs.moveFirst();

    // The root of the main window's tree carries the company name. It is read back from the saved
    // row, so it shows the name as stored, and 公司 stands in for a blank one.
    if (MainServices *main = mainWindow()) {
        const QString name = rs.field(LabelBinding::columnOf(lblinfo[0])).text().trimmed();
        if (QTreeWidgetItem *root = main->tvwManage().findNode(u"A"_s))
            TreeView::setText(root, name.isEmpty() ? u"公司"_s : name);
    }
}

void frmCroInfo::cmdInfo_Click(int index)
{
    try {
        if (index == 0) {
            MainServices *main = mainWindow();
            CommonDialog own;
            // The main window's dialog is shared, so title, filter and file name left by an
            // earlier use are reset before it opens.
            CommonDialog &dialog = main ? main->cdgMain() : own;
            dialog.DialogTitle.clear();
            dialog.Filter = LogoFilter;
            dialog.FilterIndex = 1;
            dialog.FileName.clear();
            if (!dialog.showOpen())
                return;
            const QString path = dialog.FileName;
            imgBasic->loadPicture(path); // a file that is no picture leaves the logo as it was
            strLogoPath = path;
        } else {
            strLogoPath.clear();
            imgBasic->clearPicture();
        }
    } catch (const std::exception &error) {
        ReportError(error);
    }
}
