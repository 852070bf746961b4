#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class Connection;

/// The rules of the department hierarchy in table 隶属部门: what a save checks and in which order,
/// the level a department gets below its parent, how a rename and a move carry the departments
/// below, and what a delete takes along. No widgets: the editor hands over what its fields hold.
class DepartmentRules {
public:
    /// The deepest level a department may have.
    static constexpr int MaxLevel = 5;
    /// Entry 0 of the parent list: no parent.
    static const QString NoParent;

    explicit DepartmentRules(Connection &connection) : m_connection(connection) {}

    /// The level shown for a department under a parent of this stored level.
    static int levelBelow(qint16 parentLevel) { return parentLevel + 1; }

    /// A save as the editor asks for it.
    struct Edit {
        bool adding = false;
        /// The department being changed; none while adding (or when the editor stands on no row).
        std::optional<int> id;
        /// The trimmed name the department had when it was selected.
        QString oldName;
        QString name;     ///< as typed
        bool topLevel = true; ///< "无上层" chosen
        QString parent;   ///< the chosen entry's text, when not top level
        QString level;    ///< the level field as shown
        QString duties;   ///< as typed
    };

    /// What a save will do, or why it may not.
    struct Plan {
        enum class Focus { None, Name, Parent };
        /// Empty when the save may go on; otherwise the message, in the order the checks run.
        QString refusal;
        Focus focus = Focus::None;
        /// The refused name is cleared from the name field.
        bool clearName = false;
        /// The department gets another name: the editor asks first.
        bool renames = false;

        bool adding = false;
        int id = -1;
        QString name;     ///< trimmed
        QString parent;   ///< trimmed; empty for a top-level department
        QString level;    ///< stored as this text
        QString duties;   ///< trimmed
        QString oldName;  ///< the stored name, that the direct sub-departments still name
        /// The direct sub-departments (depth 1) and the others below, with their depth.
        QHash<int, int> below;
        /// The departments below whose level follows a move, with their new level.
        QHash<int, int> newLevels;
    };

    /// Runs the checks of a save against the departments as stored at the time of the call (the
    /// name against every other stored name and "无上层", the level from the parent's stored level)
    /// and plans its writes. Raises
    /// "no current record" when a change names no department.
    Plan plan(const Edit &edit) const;
    /// Writes a plan that passed its checks: the department, then the departments below that
    /// follow a rename or a move; all in one transaction.
    void save(const Plan &plan) const;
    /// Deletes a department with its own employees; its direct sub-departments become top-level
    /// ones, theirs keep their parent and level. All in one transaction.
    void remove(int id) const;
    /// The employees of the department with this id, as the delete would take them.
    int headCount(int id) const;
    /// The names of its direct sub-departments, in the tree's order (level, then id).
    QStringList subDepartments(int id) const;
    /// The question a delete asks: the people it takes and the sub-departments it lifts to
    /// the top level.
    QString deleteQuestion(int id) const;

private:
    Connection &m_connection;
};
