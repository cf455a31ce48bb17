#pragma once

#include "core/model/VTRLBundle.h"
#include "core/model/VTRLExecutableFile.h"
#include "core/model/VTRLRelatedFile.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

// An application bundle with its executables and related files. While it is marked as
// a relic (an application that is no longer installed) it equals another application
// bundle with the same identifier, wherever that lies; its hash stays that of its URL.
//
// executableFiles, iconDownloadURL, displayNames and isRelic are locked fields;
// relatedFiles is not locked, and its observers are told on the setting thread.
class VTRLApplicationBundle : public VTRLBundle
{
public:
    using RelatedFiles = VTRLObjectSet<VTRLRelatedFile>;

    VTRLApplicationBundle() = default;

    static const VTRLModelClass& staticModelClass();
    const VTRLModelClass& modelClass() const override { return staticModelClass(); }

    // The executables of the application; empty when none are known.
    QList<std::shared_ptr<VTRLExecutableFile>> executableFiles() const
    {
        return loadAtomic(m_executableFiles);
    }
    void setExecutableFiles(const QList<std::shared_ptr<VTRLExecutableFile>>& executableFiles);

    // The executable named like the bundle (Foo.app/Contents/MacOS/Foo); the last such
    // entry of executableFiles(), null when none matches.
    std::shared_ptr<VTRLExecutableFile> mainExecutable() const;

    // The top-level related files of the last related-files search; nullopt before one.
    const std::optional<RelatedFiles>& relatedFiles() const { return m_relatedFiles; }
    // Stores a copy and announces "relatedFiles", unless the new set has the same
    // members as the stored one (then nothing happens).
    void setRelatedFiles(const std::optional<RelatedFiles>& relatedFiles);

    // Where the community service keeps the application's icon; empty when unknown.
    QUrl iconDownloadURL() const { return loadAtomic(m_iconDownloadURL); }
    void setIconDownloadURL(const QUrl& url);
    // Localized names of the application by language code; empty when unknown.
    QVariantMap displayNames() const { return loadAtomic(m_displayNames); }
    void setDisplayNames(const QVariantMap& displayNames);
    // The record stands for an application that is no longer installed.
    bool isRelic() const { return loadAtomic(m_isRelic); }
    void setIsRelic(bool isRelic);

    // value() answers the field names and "mainExecutable"; "relatedFiles" is null before
    // a search. Archives hold the keys of VTRLBundle, then "executableFiles"; related
    // files, the icon address, the display names and the relic mark are not archived.

protected:
    // As a relic: equal to an object of this class (or a subclass) with the same
    // identifier. Otherwise the rule of VTRLPath.
    bool isEqualToObject(const VTRLModelObject& other) const override;

private:
    struct Fields; // the field table

    QList<std::shared_ptr<VTRLExecutableFile>> m_executableFiles;
    std::optional<RelatedFiles> m_relatedFiles;
    QUrl m_iconDownloadURL;
    QVariantMap m_displayNames;
    bool m_isRelic = false;
};

using VTRLApplicationBundlePtr = std::shared_ptr<VTRLApplicationBundle>;
