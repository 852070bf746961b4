#include "WorkbookParts.h"

#include "WorkbookXml.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

QString resolve(const QString &fromPart, const QString &target)
{
    QString joined;
    if (target.startsWith(u'/')) {
        joined = target.mid(1);
    } else {
        const qsizetype slash = fromPart.lastIndexOf(u'/');
        joined = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    for (const QString &piece : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(piece);
    }
    return out.join(u'/');
}

/// The relationships file of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return (slash >= 0 ? part.left(slash + 1) : QString()) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}
std::vector<Relationship> readRelationships(Package &package, const QString &ofPart)
{
    const QString part = ofPart.isEmpty() ? u"_rels/.rels"_s : relsOf(ofPart);
    const QByteArray bytes = package.read(part, false);
    std::vector<Relationship> out;
    if (bytes.isEmpty())
        return out;
    PartReader xml(bytes, package, part);
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            if (xml.attribute("TargetMode"_L1) == u"External")
                continue;
            const QStringView type = xml.attribute("Type"_L1);
            out.push_back({xml.attribute("Id"_L1).toString(), type.mid(type.lastIndexOf(u'/') + 1).toString(),
                           resolve(ofPart, xml.attribute("Target"_L1).toString())});
        }
    }
    return out;
}

} // namespace WorkbookReader::detail
