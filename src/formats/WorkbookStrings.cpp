#include "WorkbookStyles.h"

#include "WorkbookPackage.h"
#include "WorkbookXml.h"

using namespace Qt::StringLiterals;

namespace WorkbookReader::detail {

std::vector<QString> readSharedStrings(Package &package, const QString &part)
{
    // Read as the part unpacks, and grown by the strings actually there: the count the part
    // declares is not trusted.
    std::vector<QString> strings;
    const std::unique_ptr<Package::Stream> stream = part.isEmpty() ? nullptr : package.open(part, false);
    if (!stream)
        return strings;
    PartReader xml(*stream, package);
    qint64 held = 0;
    while (xml.step() != QXmlStreamReader::EndDocument)
        if (xml.isStartElement() && xml.name() == u"si") {
            strings.push_back(richText(xml));
            held += strings.back().size();
            if (held > package.limits().heldCharacters)
                refuseTooMuchText(package.name(), package.limits().heldCharacters);
        }
    return strings;
}

} // namespace WorkbookReader::detail
