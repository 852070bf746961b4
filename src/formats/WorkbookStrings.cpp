#include "WorkbookStyles.h"

#include "WorkbookXml.h"

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

std::vector<QString> readSharedStrings(Package &package, const QString &part)
{
    std::vector<QString> strings;
    const QByteArray bytes = part.isEmpty() ? QByteArray() : package.read(part, false);
    if (bytes.isEmpty())
        return strings;
    PartReader xml(bytes, package, part);
    while (xml.step() != QXmlStreamReader::EndDocument) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"sst") {
            bool ok = false;
            const qsizetype count = xml.attribute("uniqueCount"_L1).toLongLong(&ok);
            if (ok && count > 0 && count < bytes.size())
                strings.reserve(std::size_t(count));
        } else if (xml.name() == u"si") {
            strings.push_back(richText(xml));
        }
    }
    return strings;
}

} // namespace WorkbookReader::detail
