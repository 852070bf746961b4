#pragma once

#include "shell/FixedDialog.h"

#include <QString>

#include <array>

class PictureBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The company information: the first row of 公司信息 on gRecordset2. The captions of
// lblinfo(0..6) name the columns of txtInfo(0..6); the logo is kept as the path of its file.
class frmCroInfo : public FixedDialog {
    Q_OBJECT
public:
    explicit frmCroInfo(QWidget *parent = nullptr);

    /// 0 确定 (saves; the window stays open), 1 关闭.
    void cmdEdit_Click(int index);
    /// 0 chooses the logo file, 1 clears the logo.
    void cmdInfo_Click(int index);

    QTabWidget *stbBottom;
    std::array<QLineEdit *, 7> txtInfo{};
    /// 0..6 the column captions, 7 the note on square pictures.
    std::array<QLabel *, 8> lblinfo{};
    QGroupBox *fraCroInfo;
    PictureBox *imgBasic;
    std::array<QPushButton *, 2> cmdInfo{};
    std::array<QPushButton *, 2> cmdEdit{};

    QString strLogoPath;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool &cancel, UnloadMode mode) override;
    void Form_Unload(bool &cancel) override;
    void Form_Resize() override;

private:
    void buildControls();
    void placeControls();
    void save();
    /// Saves and reports a failure; true when saved.
    bool saveReported();
    /// The seven texts and the logo path as last loaded or saved.
    QStringList shownValues() const;
    QStringList m_savedValues;
};
