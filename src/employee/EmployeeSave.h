#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/StoredPhoto.h"

#include <optional>
#include <vector>

class Connection;

/// How the text a control shows is written to its column.
enum class WriteRule {
    Department, ///< the department's id as decimal text; empty when none is chosen
    Text,       ///< as typed (身份证号 without blanks around it), cut to the column's defined size; NULL when blank
    Date,       ///< as typed, converted on write; NULL when blank
    Number,     ///< without blanks around it, converted on write; NULL when blank
    Photo,      ///< the picture's path; empty text, never NULL
    AsTyped,    ///< as typed, not cut; empty text, never NULL
};

/// One bound column and the text the form shows for it.
struct EmployeeField {
    QString column;
    WriteRule rule = WriteRule::Text;
    QString text;
};

/// The bound columns of one employee as the form shows them, in the order they are written.
using EmployeeFields = std::vector<EmployeeField>;
/// What each column showed at the last load or save, by column name.
using ShownFields = QHash<QString, QString>;

/// Saving one employee record: the checks, in order, and the write of what changed. Works on plain
/// values and a connection; the questions and messages are the window's.
class EmployeeSave {
public:
    /// A check that stops the save before anything is looked up.
    struct Refusal {
        QString text;   ///< the message
        QString column; ///< the column whose control takes the focus
    };

    /// fields: what the form shows now. shown: what it showed after the last load or save (not
    /// used while adding: a new row gets every column). currentNumber: the number the record was
    /// loaded by, the one being changed.
    EmployeeSave(Connection &connection, EmployeeFields fields, ShownFields shown, bool adding, QString currentNumber);

    static ShownFields shownOf(const EmployeeFields &fields);

    /// The department, the number and the name, in this order; nullopt when all are there.
    std::optional<Refusal> check() const;

    /// The number the record is stored and found under: the number it was loaded by while its
    /// box is untouched, else the typed number without blanks around it, cut to its column.
    QString number();
    /// Another employee holds number() (ASCII letter case aside); an employee whose own number
    /// changes only in letter case does not count.
    bool numberTaken();

    /// What is wrong with 身份证号 or where it disagrees with 出生日期 or 性别, one text each;
    /// empty for a blank or agreeing number.
    QStringList idCardDoubts() const;
    /// The employee other than the one being saved that holds the same 身份证号, as
    /// "员工编号为…的员工…"; empty when there is none or the number is blank.
    QString idCardHolder() const;

    /// The columns whose text differs from what was shown, in write order (every one while adding).
    QStringList changedColumns() const;
    bool hasChanges() const { return m_photo || !changedColumns().isEmpty(); }

    /// The picture to store with the record (a null one removes the stored picture); without
    /// this call the stored picture stays as it is. Written by write(), in its transaction.
    void setPhoto(StoredPhoto photo) { m_photo = std::move(photo); }
    bool changesPhoto() const { return m_photo.has_value(); }

    /// The picture stored for the employee; a null one when there is none.
    static StoredPhoto storedPhoto(Connection &connection, const QString &number);

    /// Writes the changed columns in one transaction: a new row while adding, else the row loaded
    /// under currentNumber (raises "record deleted" when it is gone). A value that does not
    /// convert raises and nothing is stored. Returns number().
    QString write();

    /// Deletes the employee in one transaction; the department id the record had, nullopt
    /// (nothing deleted) when there is no such employee. With expected (storedRow at the load),
    /// raises ErrRowChanged and deletes nothing when the stored row differs from it.
    static std::optional<qint16> remove(Connection &connection, const QString &number,
                                        const std::optional<QVariantList> &expected = {});

    /// The employee's stored row, every column of 员工详细资料 in table order; empty when there
    /// is no such employee. Taken when the form loads the record, so that a save can tell that
    /// another user changed it since.
    static QVariantList storedRow(Connection &connection, const QString &number);
    /// The row the record had when it was loaded: write() refuses with ErrRowChanged, writing
    /// nothing, when the stored row differs from it.
    void expectStored(QVariantList row) { m_expected = std::move(row); }
    /// Employees of the department with this name, through the view.
    static int headCount(Connection &connection, const QString &department);
    /// The department's name as stored now; nullopt when there is no department with this id.
    static std::optional<QString> departmentName(Connection &connection, qint16 id);

private:
    const EmployeeField *find(const QString &column) const;
    QString textOf(const QString &column) const;
    bool unchanged(const EmployeeField &field) const;
    void writePhoto(const QString &key);

    Connection &m_connection;
    EmployeeFields m_fields;
    ShownFields m_shown;
    bool m_adding;
    QString m_currentNumber;
    std::optional<QString> m_number;
    std::optional<QVariantList> m_expected;
    std::optional<StoredPhoto> m_photo;
};
