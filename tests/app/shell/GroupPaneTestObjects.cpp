#include "tests/app/shell/GroupPaneTestObjects.h"

#include "app/shell/model/VTRLPaneControllerClasses.h"

#include "platform/plist/Bundle.h"

#include <QUrl>

namespace {

// Raised in both RecordedMember constructors and lowered in the destructor, which ItemMember
// shares. A new constructor must raise it too, or the count falls short.
int g_live = 0;

QString itemText(const QVariant& item)
{
    if (item.metaType() == QMetaType::fromType<QUrl>())
        return item.toUrl().toLocalFile();
    return item.toString();
}

} // namespace

QStringList& RecordedMember::log()
{
    static QStringList entries;
    return entries;
}

int RecordedMember::liveCount()
{
    return g_live;
}

RecordedMember::RecordedMember(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : m_description(description)
{
    ++g_live;
    // While this constructor runs, virtual calls stop at RecordedMember, so an override in
    // ItemMember would not be reached from here.
    initWithContainer(container);
    log().append(QStringLiteral("made ") + description->identifier());
}

RecordedMember::RecordedMember(QWidget* container, const VTRLPaneDescriptionPtr& description,
                               const QVariant& item)
    : m_description(description)
{
    ++g_live;
    initWithContainer(container);
    log().append(QStringLiteral("made %1 with %2").arg(description->identifier(), itemText(item)));
}

RecordedMember::~RecordedMember()
{
    --g_live;
}

void RecordedMember::willBeClosed()
{
    // Logged on the call and not in the destructor, so tests can tell a member that was closed
    // from one that was merely destroyed.
    log().append(QStringLiteral("closed ") + m_description->identifier());
}

QWidget* RecordedMember::buildView()
{
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(250, 240, 220));
    view->setPalette(palette);
    return view;
}

ItemMember::ItemMember(QWidget* container, const VTRLPaneDescriptionPtr& description)
    : RecordedMember(container, description)
{}

ItemMember::ItemMember(QWidget* container, const VTRLPaneDescriptionPtr& description, const QVariant& item)
    : RecordedMember(container, description, item), m_item(item)
{}

void ItemMember::updateItem(const QVariant& item)
{
    m_item = item;
    log().append(QStringLiteral("update %1 %2").arg(m_description->identifier(), itemText(item)));
}

namespace GroupPaneFixtures {

AppBundleScope::AppBundleScope()
{
    platform::Bundle::setMainBundlePath(QStringLiteral(VANTREL_APP_BUNDLE));
}

AppBundleScope::~AppBundleScope()
{
    platform::Bundle::setMainBundlePath(QString());
}

void registerMemberClasses()
{
    // One class name per member: descriptions of one registered class are equal.
    for (const char* name : {"FirstMember", "SecondMember"})
        VTRLPaneControllerClasses::registerClass<ItemMember>(QString::fromLatin1(name));
    for (const char* name : {"ThirdMember", "FourthMember", "OtherMember"})
        VTRLPaneControllerClasses::registerClass<RecordedMember>(QString::fromLatin1(name));
    RecordedMember::log().clear();
}

void unregisterMemberClasses()
{
    // Must name the same five classes as registerMemberClasses(); one left out here would stay
    // registered for later tests.
    for (const char* name : {"FirstMember", "SecondMember", "ThirdMember", "FourthMember", "OtherMember"})
        VTRLPaneControllerClasses::unregisterClass(QString::fromLatin1(name));
}

VTRLPaneDescriptionPtr member(const QString& identifier, const QString& title, const QString& className,
                              const QString& icon)
{
    auto description = std::make_shared<VTRLPaneDescription>();
    description->setIdentifier(identifier);
    description->setTitle(title);
    description->setIconName(icon);
    description->setControllerClassName(className);
    return description;
}

VTRLPaneDescriptionGroupPtr group(const QString& identifier, const QString& title,
                                  const QList<VTRLPaneDescriptionPtr>& members, const QString& className)
{
    auto description = std::make_shared<VTRLPaneDescriptionGroup>();
    description->setIdentifier(identifier);
    description->setTitle(title);
    description->setControllerClassName(className);
    description->setPaneDescriptions(members);
    return description;
}

} // namespace GroupPaneFixtures
