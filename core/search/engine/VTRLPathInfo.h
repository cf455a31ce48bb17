#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class VTRLDuplicateFilesSearchContext;

// The fingerprints by which the duplicate-files search tells whether two items (plain
// files, VTRLFileInfo, or packages, VTRLPackageInfo) may hold the same contents, from
// the cheapest to the dearest: an identifier, a preliminary hash over the first bytes
// and a full hash over everything. Each is computed on first request and kept; nullopt
// means "none": the item could not be read, and it never joins a group.
//
// Items with equal full hashes are not yet taken for identical: hasSameContentsAs()
// compares them byte for byte before one joins another's group, so an MD5 collision
// never makes two different items look like copies of each other.
//
// Two infos are equal when their URLs are. An info belongs to one run of the search and
// is used on its thread only; it reads the run's cancel flag through the context.
class VTRLPathInfo
{
public:
    // The fingerprints, as the evaluator's stage maps name them.
    enum class Fingerprint
    {
        Identifier,
        PreliminaryMD5Hash,
        MD5Hash,
    };

    VTRLPathInfo(const QUrl& url, std::shared_ptr<VTRLDuplicateFilesSearchContext> context);
    // The item at a local path (its URL is made when first asked for: most items of a run
    // never are).
    VTRLPathInfo(const QString& path, std::shared_ptr<VTRLDuplicateFilesSearchContext> context);
    virtual ~VTRLPathInfo();
    VTRLPathInfo(const VTRLPathInfo&) = delete;
    VTRLPathInfo& operator=(const VTRLPathInfo&) = delete;

    QUrl url() const;
    QString path() const { return m_path; }
    const std::shared_ptr<VTRLDuplicateFilesSearchContext>& context() const { return m_context; }

    virtual std::optional<QString> identifier() = 0;
    virtual std::optional<QString> preliminaryMD5Hash() = 0;
    virtual std::optional<QString> MD5Hash() = 0;
    // One of the three by name.
    std::optional<QString> fingerprint(Fingerprint which);

    // Whether the item holds exactly the bytes of `other` (an info of the same kind),
    // read side by side; false when either cannot be read to its end, when they are of
    // different kinds, or when the run was cancelled meanwhile.
    virtual bool hasSameContentsAs(const VTRLPathInfo& other) const = 0;

    bool isEqual(const VTRLPathInfo& other) const { return m_path == other.m_path; }

    // Whether the evaluator already put this info into the stage map of a fingerprint
    // (each info enters each map once).
    bool isMapped(Fingerprint which) const { return m_mapped[index(which)]; }
    void setMapped(Fingerprint which) { m_mapped[index(which)] = true; }

protected:
    // The run was cancelled.
    bool isCancelled() const;

private:
    static int index(Fingerprint which) { return int(which); }

    QString m_path;
    mutable QUrl m_url;
    std::shared_ptr<VTRLDuplicateFilesSearchContext> m_context;
    bool m_mapped[3] = {false, false, false};
};

using VTRLPathInfoPtr = std::shared_ptr<VTRLPathInfo>;
