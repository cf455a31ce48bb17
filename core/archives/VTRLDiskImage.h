#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class VTRLDiskImageDelegate;

namespace VTRLDiskImageSources {
struct Restore;
struct SourceItem;
} // namespace VTRLDiskImageSources

// Results of the operations that answer a code.
namespace VTRLDiskImageResult {
constexpr int Done = 1;
constexpr int SparseImageNotCreated = -1; // also: a compressed image was not made
constexpr int CopyFailed = -2; // copying into or out of the image, or not the sparse image this object made
constexpr int MountFailed = -3;
constexpr int StillMounted = -4; // also: a mount point this object did not attach is in the way
constexpr int MountedWhileCompressing = -5;
constexpr int Version1CopyFailed = -6;
constexpr int TrashFailed = -7; // the image could not go to the Trash, or the mount point is taken
} // namespace VTRLDiskImageResult

// An archive of removed items of the older kind: a compressed, read-only disk image that
// holds copies of the items and an information file saying what they were.
//
// The disk-image tool (vantrel-hdiutil) attaches an image by extracting its volume into a
// private folder and reports that folder; this object uses the reported folder as its
// mount point from then on, and detaches only what it attached. Before an attach the
// object is not mounted, and mountPointURL() is the folder's nominal place (the volumes
// folder followed by the title). A title that is empty, "." or ".." is refused: such an
// image never mounts.
//
// What an image holds is untrusted. Restoring writes beneath the destination only,
// through platform::ConfinedFolder: names are single components, nothing beneath the
// destination is followed when it is a link, every source resolves beneath the mount
// point, and links are made after every other item.
//
// One thread at a time; every operation waits while the tool runs, at most toolTimeout()
// per run (a run that takes longer is ended and the operation fails). On the main
// thread the wait serves events other than user input, the tool being waited for on
// another thread. Delegate messages are sent on the calling thread.
class VTRLDiskImage
{
public:
    // The information files at the top of an image.
    static constexpr char kVersion1InformationName[] = "VantrelInfo";
    static constexpr char kInformationName[] = ".VantrelArchiveInformation";
    // Sizes the sparse image is made with: at least this, and this much room per byte.
    static constexpr quint64 kMinimumSparseImageSize = 10485760;
    // Link records of copyFilesAtURLs().
    static constexpr char kLinkURLKey[] = "url";
    static constexpr char kLinkTargetURLKey[] = "targetURL";
    static constexpr char kLinkTypeKey[] = "type";
    static constexpr char kAliasType[] = "aliasType";
    static constexpr char kSymlinkType[] = "symlinkType";

    // How long one run of the disk-image tool may take (tests shorten it); zero restores
    // the default. Long enough for a big image to be extracted.
    static constexpr std::chrono::milliseconds kToolTimeout{30 * 60 * 1000};
    static std::chrono::milliseconds toolTimeout();
    static void setToolTimeout(std::chrono::milliseconds timeout);

    // An object with no image, an empty file list and alias map.
    VTRLDiskImage();
    // An object for the image file at url; nothing is read yet.
    explicit VTRLDiskImage(const QUrl& url);
    ~VTRLDiskImage();
    VTRLDiskImage(const VTRLDiskImage&) = delete;
    VTRLDiskImage& operator=(const VTRLDiskImage&) = delete;

    // ---- Locations -----------------------------------------------------------------

    // The disk-image tool: VANTREL_HDIUTIL when set (tests), else vantrel-hdiutil beside
    // the running program, else in the build tree's program folder beside the core.
    QUrl diskUtilityURL() const;
    // The private folder mount points are made in: $XDG_CACHE_HOME (else ~/.cache)
    // followed by "vantrel/Volumes".
    QUrl volumesDirectoryURL() const;
    // The folder the tool reported at attach, while this object has one attached;
    // before that the volumes folder followed by the title; empty for a refused title.
    QUrl mountPointURL() const;
    // The image's URL without its extension, with the extension "sparseimage".
    QUrl sparseImageURL() const;
    // Where a compressed image is made before it replaces the image file: the file's
    // name with ".dmg" added, in a private temporary folder of this object.
    QUrl temporaryURL() const;

    // Something is at the mount point this object attached.
    bool mounted() const;
    bool diskImageExists() const;
    bool sparseImageExists() const;

    // ---- Steps ---------------------------------------------------------------------

    // Creates each missing folder on the target's path, then copies the item there with
    // the file manager (replacing what is there). False when either fails.
    bool copyFileAtURL(const QUrl& source, const QUrl& toURLWithIntermediateDirectories);
    // The folder followed by the URL's path inside the mount point (the mount point's own
    // components dropped); empty when the URL does not lie inside the mount point.
    QUrl fileURL(const QUrl& url, const QUrl& mappedToDirectoryURL) const;
    // Copies one item of the mounted image out: into the folder when one is given, else
    // to its former place beneath the system root. Folders that exist are merged into.
    // Alias places that lay directly inside a copied folder are added to *aliases (may
    // be null). A link of the image is copied as a link and replaces a file or link in
    // its place. False when the item cannot be reached, a copy fails, or an item of
    // another kind is in its place (a real folder for a file or link, a file or link
    // for a folder), which stays as it was.
    bool extractFileAtURL(const QUrl& url, const QUrl& toDirectoryAtURL, QSet<QUrl>* aliases);
    // Copies items into the image mounted at the folder, each at the folder followed by
    // its path; aliases and symbolic links are not copied but recorded in *links (keys
    // kLinkURLKey, kLinkTargetURLKey, kLinkTypeKey). False at the first failure.
    bool copyFilesAtURLs(const QList<QUrl>& urls, const QUrl& toSparseImageURL, QList<QVariantMap>* links);
    // The URL is one of the URLs, or lies inside one of them that is a folder.
    bool isLinkURL(const QUrl& url, const QList<QUrl>& inContentURLs) const;

    // Reads the information file of the mounted image (nothing when not mounted).
    void loadArchiveInformation();
    // Writes the information of an image being made (version 3) into the sparse image
    // this object mounted; only the dictionary is updated while nothing is mounted.
    void writeArchiveInformation();
    // Lists the archived items from the information (see fileList()).
    void loadFileList();

    // ---- Making archives (the disk-image tool of this system cannot; each answers its
    // failure code there) --------------------------------------------------------------

    // Creates the sparse image for `size` bytes of items: 1 or SparseImageNotCreated.
    int createSparseImageWithSize(quint64 size);
    // Mounts the sparse image: 1 or MountFailed.
    int mountSparseImage();
    // Replaces the image file with its compressed form: 1, MountedWhileCompressing, or
    // SparseImageNotCreated when no compressed image was made.
    int compress();
    // Unmounts the sparse image and moves it to the image's URL: 1 or StillMounted.
    int ejectSparseImage();
    // Fills the mounted sparse image this object made: 1 or CopyFailed.
    int copyContentURLsToSparseImage(const QList<QUrl>& urls);
    // Makes a new archive image of the items: creates the sparse image, then moves the
    // old image to the Trash, mounts and fills the new one. Answers the first failed
    // step's code; until the sparse image exists nothing is touched (TrashFailed while
    // something is at the mount point, SparseImageNotCreated for a file already at the
    // sparse image's place or when no image can be made, as on this system).
    int createWithContentURLs(const QList<QUrl>& urls,
                              const std::optional<QVariantMap>& customArchiveInformation);
    int createWithContentURLs(const QList<QUrl>& urls);

    // ---- Restoring -----------------------------------------------------------------

    // Restores items of the mounted image (URLs inside the mount point) to their former
    // places beneath the system root: 1, Version1CopyFailed or CopyFailed.
    int extractContentURLs(const QList<QUrl>& urls);
    // Restores every archived item beneath the destination, under its former path:
    // 1 (also when there is nothing to restore), Version1CopyFailed or CopyFailed.
    int convert(const QUrl& destination);

    // ---- Opening and closing -------------------------------------------------------

    // Attaches the image file: 1 or MountFailed.
    int mountDiskImage();
    // Detaches what this object attached; always 1 (unmount() judges the result).
    int unmountDiskImage();
    // Unmounts, then attaches the image (or mounts the sparse image) and reads its
    // information and file list: 1, MountFailed, or unmount()'s code.
    int mount();
    // Writes the information of an image being made, then detaches or ejects what this
    // object mounted: 1, StillMounted (also for a mount point it did not attach, which
    // is left alone), or the failed step's code.
    int unmount();
    // Unmounts and moves the image file to the Trash: 1 or TrashFailed.
    int moveToTrash();

    // ---- Fields ----------------------------------------------------------------------

    QUrl url() const { return m_url; }
    QString title() const { return m_title; }
    quint64 version() const { return m_version; }
    QDateTime date() const { return m_date; }
    // The archived items: without information, the URLs of the items at the top of the
    // image; for version 1, the item's path in the image followed by its former path (both
    // strings), item by item; otherwise the URLs of the information's file list whose
    // copies are in the image.
    QVariantList fileList() const { return m_fileList; }
    // Alias places (as the information stores them, beneath "/Volumes/<title>") to the
    // aliases' targets.
    QMap<QUrl, QUrl> aliasMap() const { return m_aliasMap; }
    // The information read or last written; nullopt when there is none.
    std::optional<QVariantMap> archiveInformationDictionary() const { return m_archiveInformationDictionary; }
    // The value of "customArchiveInformation" in the information; nullopt when absent.
    std::optional<QVariantMap> customArchiveInformation() const;
    bool isSparseImage() const { return m_sparseImage; }
    bool sparseImageCreated() const { return m_sparseImageCreated; }

    // The delegate is not owned; null when none is set or it is gone.
    void setDelegate(const std::shared_ptr<VTRLDiskImageDelegate>& delegate) { m_delegate = delegate; }
    std::shared_ptr<VTRLDiskImageDelegate> delegate() const { return m_delegate.lock(); }

private:
    using Restore = VTRLDiskImageSources::Restore;
    using SourceItem = VTRLDiskImageSources::SourceItem;

    // The title can name a folder: not empty, ".", ".." and without "/".
    bool hasUsableTitle() const;
    // Runs the tool with the arguments to its end (or its time-out); answers what it
    // printed up to the first NUL byte, empty when it printed none (a bounded read; what
    // it writes on its error channel goes to the null device).
    QByteArray runDiskUtility(const QStringList& arguments) const;
    // Takes the mount point the tool reported, when it is a folder directly inside the
    // volumes folder.
    void adoptMountPoint(const QByteArray& report);
    // True once the condition holds, checked again a few times a little apart.
    static bool waitFor(const std::function<bool()>& condition);
    void notify(void (VTRLDiskImageDelegate::*message)(VTRLDiskImage*));
    bool nominalMountPointTaken() const;

    // Restoring (VTRLDiskImage_Restoring.cpp).
    int convertVersion1(Restore& restore);
    int convertLaterVersion(Restore& restore);
    // Copies one item out into the target folder (beneath the restore's destination); a
    // folder that is there already is merged, item by item.
    bool extractItem(Restore& restore, const SourceItem& item, const QList<QByteArray>& targetFolder,
                     QSet<QUrl>* aliases);
    // Adds the alias places that lay directly inside the folder (its components beneath
    // the mount point).
    void collectAliasPlaces(const QList<QByteArray>& folder, QSet<QUrl>* aliases) const;
    // Makes the aliases of the places, each at its former place beneath the restore's
    // destination, when its target exists: 1, or CopyFailed at the first that fails.
    int makeAliases(Restore& restore, QSet<QUrl>* aliases);
    // The components of a URL beneath the attached mount point.
    std::optional<QList<QByteArray>> componentsInImage(const QUrl& url) const;

    QUrl m_url;
    QString m_title;
    bool m_sparseImage = false;
    bool m_sparseImageCreated = false;
    std::optional<QVariantMap> m_archiveInformationDictionary;
    quint64 m_version = 0;
    QDateTime m_date;
    QVariantList m_fileList;
    QMap<QUrl, QUrl> m_aliasMap;
    std::weak_ptr<VTRLDiskImageDelegate> m_delegate;
    std::optional<QVariantMap> m_customArchiveInformation;

    QString m_attachedMountPoint; // empty while this object has nothing attached
    mutable std::unique_ptr<QTemporaryDir> m_temporaryFolder;
};
