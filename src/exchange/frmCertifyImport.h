#pragma once

#include "CertificationImport.h"

#include "shell/FixedDialog.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 导入资格认证: the certifications of a workbook (身份证号 or 员工编号, 认证日期, 认证方式),
// previewed row by row (新增, 已认证 or 拒绝 with its reason), then written in one transaction.
// Refused rows go to a workbook beside the source; each import leaves its log beside those of
// the employees' import.
class frmCertifyImport : public FixedDialog {
    Q_OBJECT
public:
    explicit frmCertifyImport(QWidget *parent = nullptr);
    ~frmCertifyImport() override;

    void cmdBrowse_Click();
    /// Reads and checks the workbook at path and shows the preview.
    void loadFile(const QString &path);
    void cmdIn_Click();

    QLineEdit *txtFile = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QTableWidget *grdPreview = nullptr;
    QLabel *lblCount = nullptr;
    QPushButton *cmdIn = nullptr;
    QPushButton *cmdCancel = nullptr;

    const CertificationImport *import() const { return m_import.get(); }

protected:
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

private:
    void showPreview();

    std::unique_ptr<CertificationImport> m_import;
    QString m_path;
};
