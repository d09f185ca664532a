#pragma once
// The three sections of a run, in the order a run makes them: what every part of the program that
// speaks of sections (the run, the history, the printed summary, the window, the command line)
// reads from one table rather than spelling each section out.
#include "run/RunChoices.h"
#include "run/RunView.h"

#include <QString>
#include <array>
#include <memory>

namespace sostavo
{

class TableStore;
class TDMTutto;

enum class SectionId { Articles, PriceLists, Customers };

struct SectionInfo {
    SectionId id;
    const char* key;                                  // in the journal: "articles", "priceLists", "customers"
    const char* name;                                 // in a sentence: "anagrafica articoli"
    const char* title;                                // as a heading: "Anagrafica articoli"
    const char* shortName;                            // on the command line's summary lines: "articoli"
    const char* status;                               // the status line while the section runs
    std::unique_ptr<TableStore> TDMTutto::*mainTable; // the table whose records the summary counts
    RunProgress::Summary summary;
    bool RunChoices::*ticked; // the choice that runs it

    QString keyText() const { return QString::fromLatin1(key); }
    QString nameText() const { return QString::fromUtf8(name); }
    QString titleText() const { return QString::fromUtf8(title); }
};

extern const std::array<SectionInfo, 3> RunSections;

// The section of a journal key; nullptr for any other text.
const SectionInfo* sectionByKey(const QString& key);
inline const SectionInfo& sectionInfo(SectionId id)
{
    return RunSections[static_cast<std::size_t>(id)];
}

} // namespace sostavo
