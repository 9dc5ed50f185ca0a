// The "patch.xml" reader over any file. Besides never failing, what it loads
// must survive being saved: saving the loaded cache and loading the saved
// text again gives back exactly the entries that were saved, so a damaged
// cache file can never grow into a wrong one. No declaration of an entity or
// a notation ever reaches the XML parser (such a file loads nothing at all),
// what loads is what the parser reads before its first error, and loading
// never costs memory beyond a small multiple of the file's size.

#include "patch/PatchGen_ReaderXML.h"
#include "patch/PatchHandler.h"
#include "patch/PatchXmlText.h"
#include "support/FuzzInput.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

PatchHandler load(const std::string& path, bool* usable = nullptr)
{
    PatchHandler handler;
    PatchGen_ReaderXML reader;
    const bool opened = reader.open(path.c_str());
    const bool read = reader.read(&handler);
    reader.close();
    FUZZ_CHECK(!handler.isModified());
    if (usable)
        *usable = opened && read;
    return handler;
}

// What the XML parser itself reads of a document up to its first error, as
// the reader hands it over (namespaces not processed).
struct ParsedDocument {
    // A document type holding an entity or notation declaration was read;
    // reading stops there, before anything could expand.
    bool declares = false;
    // The names of the FILE elements whose end tag was read.
    std::set<std::string> completeFiles;
    // The stamp of the last PATCHFILE start tag read outside another one
    // (the reader passes over what a PATCHFILE holds besides its FILEs).
    std::string sname;
    std::string sdate;
};

ParsedDocument parse(const QString& text)
{
    ParsedDocument parsed;
    QXmlStreamReader xml;
    xml.setNamespaceProcessing(false);
    xml.addData(text);
    std::vector<std::pair<QString, std::string>> open;  // element name, FILE's name
    int patchFilesOpen = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty() || !xml.notationDeclarations().isEmpty()) {
                parsed.declares = true;
                return parsed;
            }
            break;
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attrs = xml.attributes();
            if (xml.name() == QLatin1String("PATCHFILE") && patchFilesOpen++ == 0) {
                parsed.sname = patchXmlValueToLocal(attrs.value(QLatin1String("sname")), nullptr);
                parsed.sdate = patchXmlValueToLocal(attrs.value(QLatin1String("sdate")), nullptr);
            }
            open.emplace_back(xml.name().toString(), patchXmlValueToLocal(attrs.value(QLatin1String("name")), nullptr));
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.empty())
                break;
            if (open.back().first == QLatin1String("FILE"))
                parsed.completeFiles.insert(open.back().second);
            if (open.back().first == QLatin1String("PATCHFILE"))
                --patchFilesOpen;
            open.pop_back();
            break;
        default:
            break;
        }
    }
    return parsed;
}

// The process's peak memory so far, in KiB.
long peakMemory()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Whether the writer can store every value of entry, text of codec's
// encoding, so that it reads back as the same bytes; an entry that it
// cannot is left out of the file.
bool writableExactly(const std::string& name, const PatchFileEntry& entry, QTextCodec* handlerCodec)
{
    std::string scratch;
    bool exact = appendPatchXmlValue(scratch, name, PatchXmlPlace::Attribute, handlerCodec);
    exact &= appendPatchXmlValue(scratch, entry.date, PatchXmlPlace::Text, handlerCodec);
    for (const std::string& line : entry.lines)
        exact &= appendPatchXmlValue(scratch, line, PatchXmlPlace::Text, handlerCodec);
    return exact;
}

std::string save(const PatchHandler& handler)
{
    std::ostringstream out;
    handler.writeXML(out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeScratchFile("patch.xml", data, size);
    const long peakBefore = peakMemory();
    bool usable = false;
    const PatchHandler loaded = load(path, &usable);
    FUZZ_CHECK(peakMemory() - peakBefore <= 64 * 1024 + 64 * static_cast<long>(size / 1024 + 1));

    // No declaration of an entity or a notation ever reaches the parser, and
    // what loads is what the parser read before its first error.
    const ParsedDocument parsed =
        parse(patchXmlDocument(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size))));
    if (parsed.declares || !usable) {
        FUZZ_CHECK(loaded.files().empty() && loaded.sname().empty() && loaded.sdate().empty());
    } else {
        FUZZ_CHECK(loaded.sname() == parsed.sname && loaded.sdate() == parsed.sdate);
        for (const auto& file : loaded.files())
            FUZZ_CHECK(parsed.completeFiles.count(file.first) == 1);
    }

    const std::string saved = save(loaded);
    const std::string savedPath = fuzz::writeScratchFile(
        "patch.xml", reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size());
    const PatchHandler reloaded = load(savedPath);

    // Every entry read back is one that was loaded, unchanged.
    for (const auto& file : reloaded.files()) {
        const auto original = loaded.files().find(file.first);
        FUZZ_CHECK(original != loaded.files().end());
        FUZZ_CHECK(original->second.date == file.second.date);
        FUZZ_CHECK(original->second.lines == file.second.lines);
    }
    // Nothing that could be stored exactly was lost on the way.
    for (const auto& file : loaded.files()) {
        if (writableExactly(file.first, file.second, loaded.valueCodec()))
            FUZZ_CHECK(reloaded.hasFile(file.first));
    }
    // And saving again writes the same bytes.
    FUZZ_CHECK(save(reloaded) == saved);
    return 0;
}
