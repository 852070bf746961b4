#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class Workbook;

/// A worksheet of a workbook. Rows and columns count from 1; writing a cell replaces what it held.
class Worksheet {
public:
    /// The most characters (UTF-16 units, as spreadsheet programs count) a cell holds.
    static constexpr qsizetype MaxText = 32767;
    /// Whether setText takes the text.
    static bool fits(const QString &text);
    /// The longest beginning of text that fits a cell, never ending inside a character.
    static QString fitted(const QString &text);

    // A worksheet belongs to its workbook and is only handed out by reference.
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    /// Text as it stands (a leading "=" stays text, never a formula). An empty text leaves the
    /// cell empty. Raises for more than 32767 characters, the most a cell holds.
    void setText(int row, int column, const QString &text);
    /// Text cut to what a cell holds (fitted()), the cell filled yellow so that the cut shows.
    void setCutText(int row, int column, const QString &text);
    void setNumber(int row, int column, double number);
    /// A date cell shown as yyyy-mm-dd; a date before 1900, which a workbook cannot hold as a
    /// date, is written as that text.
    void setDate(int row, int column, const QDate &date);
    /// A date-and-time cell shown as yyyy-mm-dd hh:mm:ss (before 1900: that text).
    void setDateTime(int row, int column, const QDateTime &dateTime);
    void setBoolean(int row, int column, bool value);
    /// A value as the database gives it: NULL leaves the cell empty; numbers become number
    /// cells, dates date cells, truth values boolean cells, everything else text.
    void setValue(int row, int column, const QVariant &value);

private:
    friend class Workbook;
    explicit Worksheet(Workbook &book) : m_book(book) {}
    lxw_worksheet *sheet() const;
    Workbook &m_book;
};

/// A new workbook with one worksheet, written as an .xlsx file when saved.
///
/// In RowsInOrder mode the rows are written to disk as they are filled, so memory stays small
/// however many rows there are; a row, once left for a later one, cannot be written again
/// (raises). AnyOrder keeps every cell in memory until the save.
class Workbook {
public:
    enum class Rows { AnyOrder, InOrder };

    /// Raises when the workbook cannot be created (no room for its scratch files).
    explicit Workbook(Rows rows = Rows::AnyOrder);
    /// Quits a workbook that was neither saved nor quit: nothing is written.
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    /// Worksheets(index): only the first exists.
    Worksheet &worksheet(int index = 1);

    /// Writes the workbook as fileName. The file appears complete or not at all: it is written
    /// beside the target under a temporary name and then moved over it, so a failed save leaves
    /// an existing file as it was. The workbook is closed afterwards, whether the save worked
    /// or not.
    void saveAs(const QString &fileName);
    /// Ends the workbook without saving anything. Does nothing when already closed.
    void quit();
    bool isOpen() const { return m_book != nullptr; }

private:
    friend class Worksheet;
    /// The cell (row, column), from 1, in the library's counting from 0; raises when outside
    /// the sheet, or, with rows in order, on a row already left.
    void checkCell(int row, int column);
    void closeBook();

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_dateFormat = nullptr;
    lxw_format *m_dateTimeFormat = nullptr;
    lxw_format *m_cutFormat = nullptr;
    Rows m_rows;
    int m_lastRow = 0;
    QString m_scratchPath;
    std::unique_ptr<Worksheet> m_worksheet;
};
