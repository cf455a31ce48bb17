/*
 * Ties an application bundle's stored fields to the model layer through one static table, which
 * the class object is built from. Each setter passes its value to that field's table entry instead
 * of assigning the member itself. The main executable has no storage: it is worked out on every
 * call from the bundle's URL, its filename and the executable list. Equality follows the base
 * class unless this object is marked as a relic.
 */
#include "core/model/VTRLApplicationBundle.h"

#include "core/model/VTRLModelField.h"

#include <QFileInfo>

// Nested in the class so that its entries can point at private members.
struct VTRLApplicationBundle::Fields
{
    static constexpr VTRLField executableFiles{u"executableFiles", &VTRLApplicationBundle::m_executableFiles};
    // Set, and announced, only when its members change.
    static constexpr VTRLField relatedFiles{u"relatedFiles",
                                            &VTRLApplicationBundle::m_relatedFiles,
                                            {.archived = false, .locked = false},
                                            &VTRLApplicationBundle::setRelatedFiles};
    static constexpr VTRLField iconDownloadURL{
        u"iconDownloadURL", &VTRLApplicationBundle::m_iconDownloadURL, {.archived = false}};
    static constexpr VTRLField displayNames{
        u"displayNames", &VTRLApplicationBundle::m_displayNames, {.archived = false}};
    static constexpr VTRLField isRelic{u"isRelic", &VTRLApplicationBundle::m_isRelic, {.archived = false}};
    static constexpr VTRLDerivedKey<VTRLApplicationBundle> mainExecutable{
        u"mainExecutable", VTRLAnswerOf<&VTRLApplicationBundle::mainExecutable>};
    static constexpr auto table = VTRLFieldTable(&executableFiles, &relatedFiles, &iconDownloadURL,
                                                 &displayNames, &isRelic, &mainExecutable);
};

namespace {
// Initialising this reference calls staticModelClass() during static initialisation, so the class
// object gets built even if no other code asks for it.
[[maybe_unused]] const VTRLModelClass& registered = VTRLApplicationBundle::staticModelClass();
} // namespace

const VTRLModelClass& VTRLApplicationBundle::staticModelClass()
{
    // Built once, on the first call; the argument calls the parent's staticModelClass(), so the
    // parent class exists first whatever the initialisation order of the source files.
    static const VTRLModelClass cls(QStringLiteral("VTRLApplicationBundle"), &VTRLBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLApplicationBundle>, Fields::table);
    return cls;
}

void VTRLApplicationBundle::setExecutableFiles(
    const QList<std::shared_ptr<VTRLExecutableFile>>& executableFiles)
{
    Fields::executableFiles.set(*this, executableFiles);
}

std::shared_ptr<VTRLExecutableFile> VTRLApplicationBundle::mainExecutable() const
{
    const QUrl bundle = url();
    if (bundle.isEmpty())
        return nullptr;
    QUrl expected = bundle;
    // Only the last suffix is cut: "My.Tool.app" gives "My.Tool".
    const QString base = QFileInfo(filename()).completeBaseName();
    // Changing only the path keeps the bundle URL's scheme, which the comparison below includes. A
    // bundle at /Applications/Foo.app with filename Foo.app expects
    // /Applications/Foo.app/Contents/MacOS/Foo.
    expected.setPath(bundle.path() + QStringLiteral("/Contents/MacOS/") + base);
    std::shared_ptr<VTRLExecutableFile> match;
    for (const auto& executable : executableFiles()) {
        if (executable && executable->url() == expected)
            match = executable;
    }
    return match;
}

void VTRLApplicationBundle::setRelatedFiles(const std::optional<RelatedFiles>& relatedFiles)
{
    // Comparing has_value() first makes both dereferences valid. Nullopt and an empty set differ,
    // so a first search that finds nothing is still stored.
    const bool same = relatedFiles.has_value() == m_relatedFiles.has_value() &&
                      (!relatedFiles || VTRLSetsEqual(*relatedFiles, *m_relatedFiles));
    if (same)
        return;
    Fields::relatedFiles.set(*this, relatedFiles);
}

void VTRLApplicationBundle::setIconDownloadURL(const QUrl& url)
{
    Fields::iconDownloadURL.set(*this, url);
}

void VTRLApplicationBundle::setDisplayNames(const QVariantMap& displayNames)
{
    Fields::displayNames.set(*this, displayNames);
}

void VTRLApplicationBundle::setIsRelic(bool isRelic)
{
    Fields::isRelic.set(*this, isRelic);
}

bool VTRLApplicationBundle::isEqualToObject(const VTRLModelObject& other) const
{
    // Only this object's mark is read, so a relic can equal a bundle that is not one. The class
    // check must precede the cast below.
    if (isRelic() && other.isKindOfClass(modelClass())) {
        const QString mine = identifier();
        // A null identifier matches nothing, which keeps relics without one from all being equal.
        return !mine.isNull() && mine == static_cast<const VTRLApplicationBundle&>(other).identifier();
    }
    return VTRLBundle::isEqualToObject(other);
}
