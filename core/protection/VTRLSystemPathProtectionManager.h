#pragma once

#include "core/protection/VTRLProtectedSystemPath.h"

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <mutex>

// The operating system's own folders, which are never offered for removal. They ship as
// the security file "ProtectedSystemPaths.vxsf", a tree of path components rooted at
// "/"; a URL is protected when its path is exactly one node of the tree. Paths are
// system paths: the tree's "/etc" is <system root>/etc on this machine.
//
// Security file: line 1 "Vantrel Security File", line 2 "1", line 3 the root's name,
// then pairs of a marker line and a name line. Marker "+": a child of the previous entry;
// empty: its sibling; a number N >= 1: a child of the ancestor N levels above the
// previous entry's parent. Any other marker, a climb to the root's parent or beyond, or
// nesting deeper than kMaxDepth rejects the file. (A sibling of the root has no parent
// and stays out of the tree with everything placed below it.)
//
// Loaded once (on the search queue); tests may run on any thread at any time and see
// nothing of the file protected until the load has finished.
class VTRLSystemPathProtectionManager
{
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // No path here has more components: PATH_MAX is 4096 bytes, and each component
    // takes at least a name's byte and a separator.
    static constexpr int kMaxDepth = 2048;
    static constexpr const char* kHeader = "Vantrel Security File";
    static constexpr const char* kVersion = "1";

    VTRLSystemPathProtectionManager() = default;
    VTRLSystemPathProtectionManager(const VTRLSystemPathProtectionManager&) = delete;
    VTRLSystemPathProtectionManager& operator=(const VTRLSystemPathProtectionManager&) = delete;

    // The file to load: the one set with setSearchURL(), else "ProtectedSystemPaths.vxsf"
    // of the core framework, else of the main bundle; empty when none has it.
    QUrl searchURL() const;
    // Loads another file instead of the shipped one (tests, diagnostics). Before the load.
    void setSearchURL(const QUrl& url);

    // Reads and parses the file once; answers whether the tree is loaded. A failed load
    // keeps nothing and may be tried again.
    bool loadProtection();

    // True when the URL is a file URL whose path exists and is exactly a node of the tree
    // or belongs to an installed package (platform::PackageOwnership), which holds before
    // the tree is loaded too.
    bool isProtectedSystemPathAtURL(const QUrl& url) const;

    bool loaded() const { return m_loaded.load(std::memory_order_acquire); }
    // The root of the loaded tree; null before a load succeeded.
    VTRLProtectedSystemPath::Pointer rootPath() const;

    // The tree of a security file's bytes; null when the file is rejected.
    static VTRLProtectedSystemPath::Pointer parseSecurityFile(const QByteArray& bytes);

private:
    // True when the clean real path is exactly a node of the loaded tree.
    bool isNodeOfTree(const QString& realPath) const;

    mutable std::mutex m_mutex; // the load, the search URL
    QUrl m_searchURL;
    VTRLProtectedSystemPath::Pointer m_root; // written before m_loaded, never after
    std::atomic<bool> m_loaded{false};
};
