#pragma once

#include "core/model/VTRLLanguage.h"
#include "core/search/VTRLPathSearchController.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

class VTRLBundle;

// Finds the localization folders ("packs", <code>.lproj) that may be removed from the
// applications in the user's and the local Applications folders and publishes them by
// language: one VTRLLanguage per code with the packs of every application that has it,
// their total size and a selection preset from the user's marks. Signed applications and
// applications on protected system paths offer nothing; an application always keeps
// English, its base and development localizations and at least one other
// (VTRLLanguageAuxiliaries::deletableLocalizationsOfBundleAtURL).
//
// It also keeps the list of the system's languages with a mark for each language
// preselected for removal (the exclusion preferences show and edit it), stored in the
// configuration file "DefaultSystemLanguageCodes" at every change. While that file does
// not exist, every language but the user's own is marked; a code is the user's own when
// it or its bare language ("de" of "de_DE") is among the preferred languages, which come
// in both forms, so a difference of form never preselects the user's language.
//
// Published languages are copies that leave out packs in excluded or blacklisted folders
// (their size stays that of all their packs). invalidate() forgets the results without
// telling the delegates (the pane empties its own list) and leaves the run state alone.
//
// Threads: the scans run on the search manager's serial queue (the whole search looks at
// its applications on several threads at once and merges them in the order of its walk,
// so its answer is the one a single thread gives); the marks are changed on
// the main thread and read by the scans under a lock of their own; handlers and
// notices come on the main thread.
class VTRLLanguagesSearchController : public VTRLPathSearchController
{
    Q_OBJECT
    // The entries as maps {"languageCode", "name", "marked"}, sorted by code.
    Q_PROPERTY(QVariantList preferedLanguages READ preferedLanguagesList NOTIFY preferedLanguagesChanged)
public:
    static constexpr const char* kConfigurationName = "DefaultSystemLanguageCodes";

    // One language of the system with its mark.
    struct LanguageEntry
    {
        QString languageCode;
        QString name;
        bool marked = false;
    };
    // The languages found in given applications; nullopt when none has a pack.
    using LanguagesHandler = std::function<void(const std::optional<VTRLObjectSet<VTRLLanguage>>& languages)>;

    // Loads the entries and their marks.
    VTRLLanguagesSearchController(std::shared_ptr<platform::OperationQueue> operationQueue,
                                  std::shared_ptr<VTRLIconCache> iconCache, QObject* parent = nullptr);
    // Saves the marks.
    ~VTRLLanguagesSearchController() override;

    // Builds the entries: every code of the system but "en" and "english", marked as the
    // stored file says, else by the default marks (see above). Saves nothing. The names
    // are looked up when the entries are first asked for, in the locales of this call.
    void loadPreferedLanguages();
    // Marks every language but the user's own and saves.
    void resetPreferedLanguages();
    // Clears every mark and saves (an empty list: nothing is preselected, also after a
    // restart).
    void unmarkAllPreferedLanguages();
    // Writes the codes of the marked entries to "DefaultSystemLanguageCodes".
    void savePreferedLanguages() const;

    QList<LanguageEntry> preferedLanguages() const;
    QVariantList preferedLanguagesList() const;
    // Changes one mark (the preferences' check box) and saves at once; an unknown code
    // changes nothing. Main thread.
    void setLanguageMarked(const QString& code, bool marked);
    // The mark of the entry with exactly this code; false when there is none. Any thread.
    bool isPreferedLanguage(const QString& code) const;

    // The Applications folders of the user and of the local domain, whether they exist or not.
    static QList<QUrl> searchDirectoryURLs();
    // The bundle's resources folder; empty when the URL is no bundle.
    static QUrl resourceURLForBundleAtURL(const QUrl& url);

    // The same evaluation for just these applications, on the serial queue; the handler
    // is called on the main thread with the languages (not published), without the packs
    // the whole search leaves out as excluded or blacklisted.
    // A scan that is cancelled (stopSearch()) before its handler ran calls none.
    void languagesOfApplicationBundlesAtURLs(const QList<QUrl>& urls, LanguagesHandler handler);

    void search() override;
    // A language is published when its filtered copy keeps a pack; the copy is published.
    bool shouldPublishResult(const VTRLModelObjectPtr& result) override;
    VTRLModelObjectPtr prepareResult(const VTRLModelObjectPtr& result) override;
    // A copy without the packs that are excluded or blacklisted; its size stays.
    std::shared_ptr<VTRLLanguage> languageCopyWithFilteredURLs(const VTRLLanguage& language) const;
    // Whether a pack may be offered: neither excluded nor blacklisted, itself or a folder
    // it lies in (its application among them).
    static bool isOfferablePackAtURL(const QUrl& url);
    // Forgets the raw and published results without telling the delegates.
    void invalidate() override;
    // The published language holding the pack; null when none does.
    std::shared_ptr<VTRLLanguage> languageForPack(const VTRLPathPtr& pack) const;
    // Takes the deleted packs out of their languages; a language left without packs is
    // withdrawn. Sizes are not changed.
    void notePathsWereDeleted(const QList<VTRLModelObjectPtr>& packs) override;

signals:
    void preferedLanguagesChanged();
    void languageMarkChanged(const QString& code, bool marked);

private:
    // Whether the code is one of the user's own languages (the default marks).
    static bool isUsersOwnLanguage(const QString& code, const QStringList& preferred);
    // Sets every mark by `mark(code)`, announces the changes, saves when asked.
    void setMarks(const std::function<bool(const QString& code)>& mark, bool save);
    // The removable packs of one application by code, each made with the application's
    // icon and name; empty for an application that offers nothing.
    QMap<QString, std::shared_ptr<VTRLBundle>> packsOfApplication(const QUrl& application,
                                                                  bool nameFallback) const;

    // The codes of the marked entries.
    QStringList markedCodes() const;

    // A search needs the codes and marks only; naming the hundreds of the system's
    // languages waits until an entry's name is wanted (preferedLanguages()).
    // Shared by the readers of marks (a search's threads, for every pack).
    mutable std::shared_mutex m_entriesLock;
    mutable QList<LanguageEntry> m_entries; // sorted by code
    QHash<QString, qsizetype> m_byCode;     // code -> index in m_entries
    mutable bool m_named = false;           // the entries have their names
    QList<QByteArray> m_nameLocales;        // the locales the names are looked up in
    quint64 m_generation = 0;               // counts the loads
};
