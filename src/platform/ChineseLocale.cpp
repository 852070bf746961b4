#include "ChineseLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

/// Texts of Qt's own that its Chinese translation lacks (the file dialog's types).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (qstrcmp(sourceText, "Folder") == 0)
            return QStringLiteral("文件夹");
        if (qstrcmp(sourceText, "Drive") == 0)
            return QStringLiteral("驱动器");
        if (qstrcmp(sourceText, "File") == 0)
            return QStringLiteral("文件");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

void useChineseLocale()
{
    // Qt reads the system locale from these variables (LC_ALL first); the C library, which the
    // program does not use for text, falls back to its own when zh_CN is not installed.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANG", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN");
}

void installChineseTranslations(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto *qtbase = new QTranslator(&app);
    if (qtbase->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qtbase);
    app.installTranslator(new MissingQtTexts(&app));
}
