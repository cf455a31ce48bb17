/*
 * Measures one application on the queue's thread and hands it on. The size comes from the
 * package's own figure or from summing the item and its parts, with cancellation polled during the
 * count. Only after a complete count is the size stored and the handler called.
 */
#include "core/search/VTRLApplicationSizeCalculationOperation.h"

#include "core/files/VTRLFileManager.h"

#include "platform/plist/Bundle.h"

VTRLApplicationSizeCalculationOperation::VTRLApplicationSizeCalculationOperation()
{
    setQueuePriority(VeryLow);
}

VTRLApplicationSizeCalculationOperation::VTRLApplicationSizeCalculationOperation(
    VTRLApplicationBundlePtr application, SizeHandler didCalculateSize)
    : m_application(std::move(application)), m_didCalculateSize(std::move(didCalculateSize))
{
    setQueuePriority(VeryLow);
}

// The application is read through the locking getter, as another thread may be setting it.
// m_calculated is not copied and starts false, so the copy can itself give way.
VTRLApplicationSizeCalculationOperation::VTRLApplicationSizeCalculationOperation(
    const VTRLApplicationSizeCalculationOperation& other)
    : Operation(other), m_application(other.application()), m_didCalculateSize(other.m_didCalculateSize)
{}

std::shared_ptr<platform::Operation> VTRLApplicationSizeCalculationOperation::copy() const
{
    // The copy constructor is protected, so std::make_shared could not call it.
    return std::shared_ptr<VTRLApplicationSizeCalculationOperation>(
        new VTRLApplicationSizeCalculationOperation(*this));
}

VTRLApplicationBundlePtr VTRLApplicationSizeCalculationOperation::application() const
{
    const std::lock_guard lock(m_mutex);
    return m_application;
}

void VTRLApplicationSizeCalculationOperation::setApplication(VTRLApplicationBundlePtr application)
{
    const std::lock_guard lock(m_mutex);
    m_application = std::move(application);
}

quint64 VTRLApplicationSizeCalculationOperation::calculateSizeOfDirectoryAtURL(const QUrl& url) const
{
    return VTRLFileManager::sharedInstance()->sizeOfDirectoryAtURL(url, &cancellationFlag());
}

quint64 VTRLApplicationSizeCalculationOperation::calculateSizeOfApplicationAtURL(const QUrl& url) const
{
    const platform::Bundle bundle = platform::Bundle::atURL(url);
    if (!bundle.isValid() || bundle.kind() == platform::Bundle::Kind::App)
        return calculateSizeOfDirectoryAtURL(url);
    // What a package installed lies all over the system: its own account of it stands
    // for the application.
    const platform::PackageOwner owner = bundle.owner();
    // The cast comes first so that the product is formed in 64 bits: 2048 KiB gives 2097152 bytes.
    if (owner.kind == platform::PackageOwner::Kind::Debian && owner.installedKiB > 0)
        return quint64(owner.installedKiB) * 1024;
    quint64 size = calculateSizeOfDirectoryAtURL(url);
    for (const QString& part : bundle.parts()) {
        // The partial sum returned after a cancellation is dropped by main().
        if (isCancelled())
            break;
        size += calculateSizeOfDirectoryAtURL(QUrl::fromLocalFile(part));
    }
    return size;
}

void VTRLApplicationSizeCalculationOperation::main()
{
    const VTRLApplicationBundlePtr bundle = application();
    if (!bundle)
        return;
    const quint64 size = calculateSizeOfApplicationAtURL(bundle->url());
    // Set before the test below: from here on isPreemptible() is false, while a cancellation that
    // came during the count is still honoured.
    m_calculated = true;
    if (isCancelled())
        return;
    bundle->setFilesize(size);
    if (m_didCalculateSize)
        m_didCalculateSize(bundle);
}
