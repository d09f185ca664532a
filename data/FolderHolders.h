#pragma once
// Which Sostavo program holds tables of a folder right now. While a program of this user on this
// computer holds the family of any table of a folder (a run, a preview's checks, an undo, a
// recovery: TableFamilyHold.h), it keeps a mark in the temporary folder, "sostavo-in-uso-<user>/
// <folder's hash>-<process>.lock", a QLockFile that names the process and the program. So a refusal can say
// that the other program is another Sostavo window, not the invoicing program. A program that died
// leaves a stale mark, which the next look takes away.
#include <QString>
#include <memory>
#include <optional>

namespace sostavo
{

// The folder of this user's marks of live Sostavo programs (also the windows', WindowLook.h).
QString liveMarksFolder();

// The mark of this process on folder, kept while any copy lives. Never throws: where the mark cannot
// be made there is none, and refusals name no Sostavo program.
std::shared_ptr<const void> markFolderHeld(const QString& folder);

struct FolderHolder {
    qint64 pid = 0;
    QString
        program; // its program file's name, lower case, without ".exe": "sostavo" (the window), "sostavo-run"
};
// Another live process that holds tables of folder, if one has its mark there.
std::optional<FolderHolder> otherHolderOf(const QString& folder);

} // namespace sostavo
