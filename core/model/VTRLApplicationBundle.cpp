#include "model/VTRLApplicationBundle.h"

#include "model/VTRLModelArchiving.h"

#include <QFileInfo>

namespace {
[[maybe_unused]] const VTRLModelClass& registered = VTRLApplicationBundle::staticModelClass();
const QString kExecutableFiles = QStringLiteral("executableFiles");
const QString kRelatedFiles = QStringLiteral("relatedFiles");
const QString kIconDownloadURL = QStringLiteral("iconDownloadURL");
const QString kDisplayNames = QStringLiteral("displayNames");
const QString kIsRelic = QStringLiteral("isRelic");
} // namespace

const VTRLModelClass& VTRLApplicationBundle::staticModelClass()
{
    static const VTRLModelClass cls(QStringLiteral("VTRLApplicationBundle"), &VTRLBundle::staticModelClass(),
                                    &VTRLModelClass::make<VTRLApplicationBundle>);
    return cls;
}

void VTRLApplicationBundle::setExecutableFiles(const QList<std::shared_ptr<VTRLExecutableFile>>& executableFiles)
{
    storeAtomic(m_executableFiles, executableFiles);
    didChangeValueForKey(kExecutableFiles);
}

std::shared_ptr<VTRLExecutableFile> VTRLApplicationBundle::mainExecutable() const
{
    const QUrl bundle = url();
    if (bundle.isEmpty())
        return nullptr;
    QUrl expected = bundle;
    const QString base = QFileInfo(filename()).completeBaseName();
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
    const bool same = relatedFiles.has_value() == m_relatedFiles.has_value() &&
                      (!relatedFiles || VTRLSetsEqual(*relatedFiles, *m_relatedFiles));
    if (same)
        return;
    m_relatedFiles = relatedFiles;
    didChangeValueForKey(kRelatedFiles);
}

void VTRLApplicationBundle::setIconDownloadURL(const QUrl& url)
{
    storeAtomic(m_iconDownloadURL, url);
    didChangeValueForKey(kIconDownloadURL);
}

void VTRLApplicationBundle::setDisplayNames(const QVariantMap& displayNames)
{
    storeAtomic(m_displayNames, displayNames);
    didChangeValueForKey(kDisplayNames);
}

void VTRLApplicationBundle::setIsRelic(bool isRelic)
{
    storeAtomic(m_isRelic, isRelic);
    didChangeValueForKey(kIsRelic);
}

bool VTRLApplicationBundle::isEqualToObject(const VTRLModelObject& other) const
{
    if (isRelic() && other.isKindOfClass(modelClass())) {
        const QString mine = identifier();
        return !mine.isNull() && mine == static_cast<const VTRLApplicationBundle&>(other).identifier();
    }
    return VTRLBundle::isEqualToObject(other);
}

QVariant VTRLApplicationBundle::value(const QString& key) const
{
    if (key == kExecutableFiles)
        return variants(executableFiles());
    if (key == kRelatedFiles) {
        if (!m_relatedFiles)
            return {};
        return variants(VTRLSortedMembers(*m_relatedFiles));
    }
    if (key == QLatin1String("mainExecutable"))
        return variant(mainExecutable());
    if (key == kIconDownloadURL)
        return nullable(iconDownloadURL());
    if (key == kDisplayNames)
        return displayNames();
    if (key == kIsRelic)
        return isRelic();
    return VTRLBundle::value(key);
}

void VTRLApplicationBundle::encodeWithCoder(platform::KeyedArchiver& coder) const
{
    VTRLBundle::encodeWithCoder(coder);
    coder.encodeObject(VTRLModelArchiving::modelArray(executableFiles()), kExecutableFiles);
}

void VTRLApplicationBundle::initWithCoder(platform::KeyedUnarchiver& coder)
{
    VTRLBundle::initWithCoder(coder);
    setExecutableFiles(VTRLModelArchiving::decodeArray<VTRLExecutableFile>(coder, kExecutableFiles));
}

void VTRLApplicationBundle::copyFieldsTo(VTRLModelObject& copy) const
{
    VTRLBundle::copyFieldsTo(copy);
    auto& c = static_cast<VTRLApplicationBundle&>(copy);
    c.setExecutableFiles(executableFiles());
    c.setRelatedFiles(m_relatedFiles);
    c.setIsRelic(isRelic());
    c.setIconDownloadURL(iconDownloadURL());
    c.setDisplayNames(displayNames());
}
